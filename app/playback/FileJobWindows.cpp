/*
 * Runs the modal windows around a save or conversion job: one follows a running job, the others
 * ask for the target format and its settings. Run() takes ownership of the job, starts the poll
 * timer and blocks in exec(); the timer slot reads the progress and, once the job is done, swaps
 * Cancel for Close and shows the result. Cancel, Esc and closing the window reach the job through
 * reject() or closeEvent(). The Ask functions build a dialog on the stack, preset it and read the
 * choice only after it was accepted.
 */
#include "FileJobWindows.h"

#include "KelvraProgress.h"
#include "KelvraSkin.h"
#include "PlaybackPanel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

// `saving` picks texts and object names; the polling and the buttons work the same way for a save
// and a conversion. job_ stays null until Run(), so the close handlers test it first.
TFileJobProgressForm::TFileJobProgressForm(const QString& caption, const char* name, bool saving,
                                           QWidget* parent)
    : QDialog(parent), saving_(saving) {
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    TextLabel = new QLabel(
        saving ? QStringLiteral("Saving file please wait...") : QStringLiteral("Please wait..."), this);
    TextLabel->setObjectName(saving ? QStringLiteral("SaveTextLabel")
                                    : QStringLiteral("ConversionTextLabel"));
    QFont bold = TextLabel->font();
    bold.setBold(true);
    TextLabel->setFont(bold);
    FileNameLabel = new QLabel(this);
    FileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
    FileNameLabel->setMinimumWidth(360);
    FileNameLabel->setWordWrap(true);
    ProgressBar = new TKelvraProgress(this);
    ProgressBar->setObjectName(saving ? QStringLiteral("SaveProgressBar")
                                      : QStringLiteral("ConversionProgressBar"));
    KelvraSkin::styleBlockProgress(*ProgressBar);
    ProgressBar->setBackColor(Qt::white);
    ProgressBar->setAccessibleName(QStringLiteral("Progress"));
    ProgressBar->setFixedHeight(20);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // Cancel is the way out while the job runs. ProgressTimerTimer() swaps the two buttons when
    // the job is done, so the user sees one at a time.
    CloseButton->hide();
    CloseButton->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(CloseButton);
    for (QWidget* widget : std::initializer_list<QWidget*>{TextLabel, FileNameLabel, ProgressBar})
        layout->addWidget(widget);
    layout->addLayout(buttons);
    ProgressTimer = new QTimer(this);
    ProgressTimer->setObjectName(QStringLiteral("ProgressTimer"));
    ProgressTimer->setInterval(100);
    connect(ProgressTimer, &QTimer::timeout, this, &TFileJobProgressForm::ProgressTimerTimer);
    // Cancel stops the job and ends the window, as its Cancel kind does.
    connect(CancelButton, &QPushButton::clicked, this, &TFileJobProgressForm::reject);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

TFileJobProgressForm::~TFileJobProgressForm() = default;

// Blocks in a nested event loop, which also delivers the timer's ticks. The first tick comes after
// 100 ms, so even a job that has already finished shows its window briefly. The window keeps the
// job after the return, until the next Run() or its own end.
ConversionOutcome TFileJobProgressForm::Run(std::unique_ptr<ConversionJob> job, const QString& output,
                                            bool closeWhenDone) {
    job_ = std::move(job);
    closeWhenDone_ = closeWhenDone;
    FileNameLabel->setText(QStringLiteral("File name: ") + output);
    TextLabel->setText(saving_ ? QStringLiteral("Saving file please wait...")
                               : QStringLiteral("Converting file please wait..."));
    ProgressBar->setProgress(0);
    ProgressTimer->start();
    exec();
    ProgressTimer->stop();
    // Cancelling ends the window without waiting, so the job may still be running here. Wait()
    // comes first so that the caller gets control back after the job has ended; the result is then
    // 159 whatever the job itself reports.
    if (job_->Cancelled()) {
        job_->Wait();
        return {159, {}};
    }
    job_->Wait();
    return job_->Outcome();
}

void TFileJobProgressForm::ProgressTimerTimer() {
    if (!job_->Done()) {
        ProgressBar->setProgress(job_->Progress());
        return;
    }
    ProgressTimer->stop();
    CancelButton->hide();
    CancelButton->setEnabled(false);
    CloseButton->show();
    CloseButton->setEnabled(true);
    const ConversionOutcome& outcome = job_->Outcome();
    // A failure leaves the window open even when closeWhenDone_ is set, so the user can read the
    // text and has to press Close. Outcome 159 stands for a cancel and brings up no message.
    if (outcome.message != 0) {
        ProgressBar->setProgress(0);
        TextLabel->setText(QStringLiteral("Error Occurred!"));
        if (outcome.message != 159)
            ShowUserMessage(UserMessage::Error(outcome.message, outcome.args));
        return;
    }
    ProgressBar->setProgress(100);
    TextLabel->setText(QStringLiteral("Done"));
    if (closeWhenDone_)
        accept();
}

// For a visible dialog QDialog::closeEvent() goes on to call reject(), which may cancel again
// while the job is still stopping. With the timer stopped, no later tick changes a window that is
// going away.
void TFileJobProgressForm::closeEvent(QCloseEvent* event) {
    if (job_ && !job_->Done()) {
        job_->Cancel();
        ProgressTimer->stop();
    }
    QDialog::closeEvent(event);
}

void TFileJobProgressForm::reject() {
    // Esc and the window's close button end a running job as Cancel does.
    if (job_ && !job_->Done()) {
        // Reached only while the job is unfinished. If it finished between the last tick and the
        // click, it is not cancelled and Run() returns its real outcome.
        job_->Cancel();
        ProgressTimer->stop();
    }
    QDialog::reject();
}

TConvertIntoWhatForm::TConvertIntoWhatForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConvertIntoWhatForm"));
    setWindowTitle(QStringLiteral("Conversion type.."));
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(
        QStringLiteral("Following conversions are available, Please press OK to begin the conversion."),
        this);
    message->setObjectName(QStringLiteral("MessageLabel"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* group = new QGroupBox(QStringLiteral("Convert Into :"), this);
    auto* options = new QVBoxLayout(group);
    // The radio buttons share one parent, so Qt keeps at most one checked. They start disabled,
    // and AskConversionType() enables those on offer.
    const auto radio = [&](const QString& caption, const char* name) {
        auto* button = new QRadioButton(caption, group);
        button->setObjectName(QLatin1String(name));
        button->setEnabled(false);
        options->addWidget(button);
        return button;
    };
    WMAToWaveCheckBox = radio(QStringLiteral("WAVE format "), "WMAToWaveCheckBox");
    WaveToMp3CheckBox = radio(QStringLiteral("MP3 format"), "WaveToMp3CheckBox");
    WaveToWMACheckBox = radio(QStringLiteral("WMA format"), "WaveToWMACheckBox");
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Opens no window when none of the three bits is set. The order of the presets matters: with MP3
// and WMA offered, 2 | 8 = 10, WMA is checked first and MP3 then takes the check from it. With 4 |
// 8 = 12, WAVE wins over WMA in the same way.
int AskConversionType(int offered, QWidget* parent) {
    if ((offered & (2 | 4)) == 0 && (offered & 8) == 0)
        return 1;
    TConvertIntoWhatForm form(parent);
    if (offered & 8) {
        form.WaveToWMACheckBox->setEnabled(true);
        form.WaveToWMACheckBox->setChecked(true);
    }
    if (offered & 2) {
        form.WaveToMp3CheckBox->setEnabled(true);
        form.WaveToMp3CheckBox->setChecked(true);
    } else if (offered & 4) {
        form.WMAToWaveCheckBox->setEnabled(true);
        form.WMAToWaveCheckBox->setChecked(true);
    }
    if (form.exec() != QDialog::Accepted)
        return 1;
    if (form.WaveToMp3CheckBox->isChecked())
        return 2;
    if (form.WaveToWMACheckBox->isChecked())
        return 8;
    if (form.WMAToWaveCheckBox->isChecked())
        return 4;
    return 1;
}

// One form serves both questions: AskMp3Bitrate() hides the encoder row, while AskWmaFormat()
// relabels BitrateCombo and fills it with formats.
TAskBitrateForm::TAskBitrateForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AskBitrateForm"));
    setWindowTitle(QStringLiteral("Conversion options"));
    auto* layout = new QVBoxLayout(this);
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    layout->addWidget(MessageLabel);
    auto* form = new QFormLayout;
    encoderLabel = new QLabel(QStringLiteral("Encoder:"), this);
    EncoderNameCombo = new QComboBox(this);
    EncoderNameCombo->setObjectName(QStringLiteral("EncoderNameCombo"));
    BitrateComboLabel = new QLabel(QStringLiteral("Bitrate:"), this);
    BitrateCombo = new QComboBox(this);
    BitrateCombo->setObjectName(QStringLiteral("BitrateCombo"));
    form->addRow(encoderLabel, EncoderNameCombo);
    form->addRow(BitrateComboLabel, BitrateCombo);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool AskMp3Bitrate(const QList<int>& rates, int& kbps, QWidget* parent) {
    kbps = 0;
    TAskBitrateForm form(parent);
    for (const int rate : rates)
        form.BitrateCombo->addItem(QString::number(rate) + QStringLiteral(" Kbps"), rate);
    // Integer division picks the middle entry: five rates give index 2, and so do four. With an
    // empty list the combo stays at index -1, and the test after exec() returns false even on OK.
    form.BitrateCombo->setCurrentIndex(static_cast<int>(rates.size() / 2));
    form.BitrateComboLabel->setText(QStringLiteral("Bitrate:"));
    form.MessageLabel->setText(QStringLiteral("Please choose a bitrate for Mp3 file."));
    form.encoderLabel->hide();
    form.EncoderNameCombo->hide();
    if (form.exec() != QDialog::Accepted || form.BitrateCombo->currentIndex() < 0)
        return false;
    kbps = form.BitrateCombo->currentData().toInt();
    return true;
}

bool AskWmaFormat(const QStringList& encoders, const std::function<QStringList(const QString&)>& formatsOf,
                  QString& encoder, int& formatIndex, QWidget* parent) {
    formatIndex = 0;
    encoder.clear();
    TAskBitrateForm form(parent);
    form.EncoderNameCombo->addItems(encoders);
    form.BitrateComboLabel->setText(QStringLiteral("Output Format:"));
    form.MessageLabel->setText(QStringLiteral("Please choose an Encoder and format for WMA conversion."));
    // Lists the formats of the encoder now shown. Clearing first keeps formatIndex a position in
    // that one encoder's list. An encoder without formats leaves the index at -1, so OK returns
    // false.
    const auto refill = [&] {
        form.BitrateCombo->clear();
        form.BitrateCombo->addItems(formatsOf(form.EncoderNameCombo->currentText()));
        form.BitrateCombo->setCurrentIndex(0);
    };
    QObject::connect(form.EncoderNameCombo, &QComboBox::currentIndexChanged, &form, refill);
    form.EncoderNameCombo->setCurrentIndex(0);
    // addItems() selected the first encoder before the signal was connected, so setCurrentIndex(0)
    // changes nothing and sends no signal. Without this call the format list would start empty.
    refill();
    if (form.exec() != QDialog::Accepted || form.BitrateCombo->currentIndex() < 0)
        return false;
    encoder = form.EncoderNameCombo->currentText();
    formatIndex = form.BitrateCombo->currentIndex();
    return true;
}
