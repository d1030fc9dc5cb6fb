/*
 * Builds the record dialog's widgets in code, runs it modally and moves values between the
 * settings store, the controls and the caller's TInstantRecord. The constructor builds the
 * controls once; Execute then checks a radio from the record, fills the encoder lists, applies the
 * stored settings and reselects the saved encoder before exec(), whose show event runs FormShow.
 * The controls hold the state, and a few members add the source index, the saved encoder and the
 * format position to keep when the lists are refilled. Start validates the stop time, saves and
 * accepts, after which Execute reads the controls into the record. Radio, check box and encoder
 * handlers hang on change signals, so setting those controls from code runs them too.
 */
#include "InstantRecSettingForm.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Lower bound of the grab length. LoadSettings, GrabLength, the spin-down button and the edit's
// exit handler all hold to it, so a smaller number is neither saved nor returned.
constexpr int kMinimumGrabMinutes = 5;
// Limit on whole hours until the automatic stop. The checks divide seconds by 3600 and drop the
// remainder, so 1000 h 59 min 59 s still passes and 1001 h does not.
constexpr qint64 kMostStopHours = 1000;
constexpr int kRecordSourceHelpContext = 30;
// The order here is the order in which ChangeQualityButtonClick steps through the presets. Each
// name must also be known to QualityPresetFormat, or the parameter label would keep the text of
// the previous preset.
const QStringList kQualityCycle = {QStringLiteral("CD"), QStringLiteral("AM Radio"),
                                   QStringLiteral("FM Radio")};

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression. Widgets made this way have no parent yet; adding them to a layout that belongs
// to a group box or the dialog gives them their owner.
template <typename T> T* Named(T* widget, const char* name, const QString& accessibleName) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// Bits and rate of a quality preset, "16 Bits, 44100 Hz"; empty for another name.
QString PresetParameterText(const QString& quality) {
    // Only bits and rate are shown and the second argument is fixed, so this text does not depend
    // on the Stereo box.
    kr::WAVEFORMATEX format{};
    if (!QualityPresetFormat(quality, false, format))
        return {};
    return QStringLiteral("%1 Bits, %2 Hz").arg(format.wBitsPerSample).arg(format.nSamplesPerSec);
}

// Works on its own copy of the caption and removes every '&', so "Sta&rt" becomes "Start" as an
// accessible name while the button keeps its shortcut.
QString WithoutMnemonic(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

QPushButton* MakePushButton(const QString& caption, const char* name) {
    return Named(new QPushButton(caption), name, WithoutMnemonic(caption));
}

void ShowWarning(int number, const MessageArgs& args = {}) {
    ShowResourceMessage(number, args, mb::ResultOk, false, kr::kApplicationTitle, mb::Ok | mb::IconWarning);
}

void ShowError(int number) {
    ShowResourceMessage(number, {}, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
}

} // namespace

// Keeps a reference to the encoder choice, which must therefore outlive the dialog. The services
// still have their defaults here, so the caller has to set them before Execute.
TInstantRecSettingForm::TInstantRecSettingForm(EncoderChoice& encoders, QWidget* parent)
    : QDialog(parent), encoders_(encoders) {
    setObjectName(QStringLiteral("InstantRecSettingForm"));
    setWindowTitle(QStringLiteral("Record Setting"));
    setAccessibleName(QStringLiteral("Record Setting"));
    // A dialog border without title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    BuildControls();
    resize(480, 458);
}

// Creates each control and stores its pointer before any signal is connected. The initial
// setChecked and setText calls thus run no handler while later controls are still missing.
void TInstantRecSettingForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* sourceGroup = new QGroupBox(this);
    auto* sourceGrid = new QGridLayout(sourceGroup);
    RecSrcLabel = Named(new QLabel, "RecSrcLabel", QStringLiteral("Record source"));
    QFont bold = RecSrcLabel->font();
    bold.setBold(true);
    RecSrcLabel->setFont(bold);
    RecDeviceButton = MakePushButton(QStringLiteral("Change Record &Source"), "RecDeviceButton");
    HelpOnRecSourceButton =
        MakePushButton(QStringLiteral("Setting the Record Source"), "HelpOnRecSourceButton");
    HelpOnRecSourceButton->setFlat(true);
    // Looks like the link it is.
    HelpOnRecSourceButton->setStyleSheet(
        QStringLiteral("QPushButton { color: #1a5fb4; text-decoration: underline; border: none; }"));
    HelpOnRecSourceButton->setCursor(Qt::PointingHandCursor);
    // The button carries its own help topic, which HelpOnRecSourceButtonClick reads back from this
    // property.
    HelpOnRecSourceButton->setProperty("helpContext", kRecordSourceHelpContext);
    QualityLabel = Named(new QLabel(QStringLiteral("CD")), "QualityLabel", QStringLiteral("Record quality"));
    QualityLabel->setFont(bold);
    RecParamLabel = Named(new QLabel, "RecParamLabel", QStringLiteral("Record parameters"));
    ChangeQualityButton = MakePushButton(QStringLiteral("Change Record &Quality"), "ChangeQualityButton");
    StereoCheckBox =
        Named(new QCheckBox(QStringLiteral("S&tereo")), "StereoCheckBox", QStringLiteral("Stereo"));
    sourceGrid->addWidget(RecSrcLabel, 0, 0);
    sourceGrid->addWidget(RecDeviceButton, 0, 1);
    sourceGrid->addWidget(HelpOnRecSourceButton, 1, 0, 1, 2, Qt::AlignLeft);
    sourceGrid->addWidget(QualityLabel, 2, 0);
    sourceGrid->addWidget(ChangeQualityButton, 2, 1);
    sourceGrid->addWidget(RecParamLabel, 3, 0);
    sourceGrid->addWidget(StereoCheckBox, 3, 1);
    layout->addWidget(sourceGroup);

    auto* formatGroup =
        Named(new QGroupBox(QStringLiteral("Record As")), "RecordAsGroup", QStringLiteral("Record As"));
    auto* formatGrid = new QGridLayout(formatGroup);
    RecWaveRadioButton =
        Named(new QRadioButton(QStringLiteral("&WAVE")), "RecWaveRadioButton", QStringLiteral("WAVE"));
    RecMP3RadioButton =
        Named(new QRadioButton(QStringLiteral("&MP3")), "RecMP3RadioButton", QStringLiteral("MP3"));
    RecWMARadioButton =
        Named(new QRadioButton(QStringLiteral("WM&A")), "RecWMARadioButton", QStringLiteral("WMA"));
    RecWaveRadioButton->setChecked(true);
    EncoderLabel = Named(new QLabel(QStringLiteral("Available Encoders")), "EncoderLabel",
                         QStringLiteral("Available Encoders"));
    RecEncoderNamesComboBox =
        Named(new QComboBox, "RecEncoderNamesComboBox", QStringLiteral("Available Encoders"));
    FormatLabel = Named(new QLabel(QStringLiteral("Encoder Format / Rate")), "FormatLabel",
                        QStringLiteral("Encoder Format / Rate"));
    RecEncoderFormatComboBox =
        Named(new QComboBox, "RecEncoderFormatComboBox", QStringLiteral("Encoder Format / Rate"));
    EncoderLabel->setBuddy(RecEncoderNamesComboBox);
    FormatLabel->setBuddy(RecEncoderFormatComboBox);
    auto* radios = new QHBoxLayout;
    // The three radios end up in the same group box, which makes them exclude each other: checking
    // one unchecks the other two.
    for (QRadioButton* radio : {RecWaveRadioButton, RecMP3RadioButton, RecWMARadioButton})
        radios->addWidget(radio);
    formatGrid->addLayout(radios, 0, 0, 1, 2);
    formatGrid->addWidget(EncoderLabel, 1, 0);
    formatGrid->addWidget(RecEncoderNamesComboBox, 1, 1);
    formatGrid->addWidget(FormatLabel, 2, 0);
    formatGrid->addWidget(RecEncoderFormatComboBox, 2, 1);
    formatGrid->setColumnStretch(1, 1);
    layout->addWidget(formatGroup);
    // Matches the WAVE radio checked above, because a WAVE recording uses neither list.
    EnableEncoderLists(false);
    // These pointers stay valid for the dialog's lifetime and are set once. Quality, stereo and
    // the kept format position change, so ListControls refreshes them before each use.
    listControls_.mp3 = RecMP3RadioButton;
    listControls_.wma = RecWMARadioButton;
    listControls_.wave = RecWaveRadioButton;
    listControls_.encoderList = RecEncoderNamesComboBox;
    listControls_.formatList = RecEncoderFormatComboBox;
    listControls_.listLabels = {EncoderLabel, FormatLabel};

    SongGrabberGroup = Named(new QGroupBox(QStringLiteral("Song Grabber")), "SongGrabberGroup",
                             QStringLiteral("Song Grabber"));
    auto* grab = new QHBoxLayout(SongGrabberGroup);
    SoundGrabberRecordDuration = Named(new QLineEdit(QString::number(kMinimumGrabMinutes)),
                                       "SoundGrabberRecordDuration", QStringLiteral("Grab Length"));
    SoundGrabberRecordDuration->setMaximumWidth(60);
    // Lets eventFilter correct the grab length as soon as the field loses focus.
    SoundGrabberRecordDuration->installEventFilter(this);
    SGRecordDurationSpinUp =
        Named(new QToolButton, "SGRecordDurationSpinUp", QStringLiteral("Longer grab length"));
    SGRecordDurationSpinUp->setArrowType(Qt::UpArrow);
    SGRecordDurationSpinDown =
        Named(new QToolButton, "SGRecordDurationSpinDown", QStringLiteral("Shorter grab length"));
    SGRecordDurationSpinDown->setArrowType(Qt::DownArrow);
    auto* grabLabel = new QLabel(QStringLiteral("Grab Length :"));
    grabLabel->setBuddy(SoundGrabberRecordDuration);
    grab->addWidget(grabLabel);
    grab->addWidget(SoundGrabberRecordDuration);
    grab->addWidget(SGRecordDurationSpinUp);
    grab->addWidget(SGRecordDurationSpinDown);
    grab->addWidget(new QLabel(QStringLiteral("Minutes")));
    grab->addStretch(1);
    layout->addWidget(SongGrabberGroup);

    AutoStopInstantRecGroup =
        Named(new QGroupBox, "AutoStopInstantRecGroup", QStringLiteral("Automatic stop"));
    auto* stopGrid = new QGridLayout(AutoStopInstantRecGroup);
    AutoStopInstantRecCheck =
        Named(new QCheckBox(QStringLiteral("Automatically stop recording")), "AutoStopInstantRecCheck",
              QStringLiteral("Automatically stop recording"));
    StopDateLabel =
        Named(new QLabel(QStringLiteral("Stop Date:")), "StopDateLabel", QStringLiteral("Stop Date:"));
    StopDateComboBox = Named(new QDateEdit, "StopDateComboBox", QStringLiteral("Stop Date"));
    StopDateComboBox->setCalendarPopup(true);
    StopTimeLabel =
        Named(new QLabel(QStringLiteral("Stop Time:")), "StopTimeLabel", QStringLiteral("Stop Time:"));
    StopTimeComboBox = Named(new QTimeEdit, "StopTimeComboBox", QStringLiteral("Stop Time"));
    StopTimeComboBox->setDisplayFormat(QStringLiteral("hh:mm:ss AP"));
    StopDateLabel->setBuddy(StopDateComboBox);
    StopTimeLabel->setBuddy(StopTimeComboBox);
    CurrentTimeLabel = Named(new QLabel, "CurrentTimeLabel", QStringLiteral("Current time"));
    stopGrid->addWidget(AutoStopInstantRecCheck, 0, 0, 1, 2);
    stopGrid->addWidget(StopDateLabel, 1, 0);
    stopGrid->addWidget(StopDateComboBox, 1, 1);
    stopGrid->addWidget(StopTimeLabel, 2, 0);
    stopGrid->addWidget(StopTimeComboBox, 2, 1);
    stopGrid->addWidget(CurrentTimeLabel, 3, 0, 1, 2);
    layout->addWidget(AutoStopInstantRecGroup);

    StartButton = MakePushButton(QStringLiteral("Sta&rt"), "StartButton");
    StartButton->setDefault(true);
    CancelButton = MakePushButton(QStringLiteral("&Cancel"), "CancelButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(StartButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    CurrentTimeTimer = new QTimer(this);
    CurrentTimeTimer->setObjectName(QStringLiteral("CurrentTimeTimer"));
    CurrentTimeTimer->setInterval(1000);

    connect(RecDeviceButton, &QPushButton::clicked, this, &TInstantRecSettingForm::RecDeviceButtonClick);
    connect(HelpOnRecSourceButton, &QPushButton::clicked, this,
            &TInstantRecSettingForm::HelpOnRecSourceButtonClick);
    connect(ChangeQualityButton, &QPushButton::clicked, this,
            &TInstantRecSettingForm::ChangeQualityButtonClick);
    connect(StereoCheckBox, &QCheckBox::toggled, this, &TInstantRecSettingForm::StereoCheckBoxClick);
    // Switching radios emits toggled twice, once for the one that goes off and once for the one
    // that comes on. Passing on only the checked case runs one handler per switch, with the new
    // radio already checked.
    const auto onChecked = [this](QRadioButton* radio, void (TInstantRecSettingForm::*handler)()) {
        connect(radio, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                (this->*handler)();
        });
    };
    onChecked(RecWaveRadioButton, &TInstantRecSettingForm::RecWaveRadioButtonClick);
    onChecked(RecMP3RadioButton, &TInstantRecSettingForm::RecMP3RadioButtonClick);
    onChecked(RecWMARadioButton, &TInstantRecSettingForm::RecWMARadioButtonClick);
    connect(RecEncoderNamesComboBox, &QComboBox::currentIndexChanged, this,
            &TInstantRecSettingForm::RecEncoderNamesComboBoxChange);
    connect(SGRecordDurationSpinUp, &QToolButton::clicked, this,
            &TInstantRecSettingForm::SGRecordDurationSpinUpClick);
    connect(SGRecordDurationSpinDown, &QToolButton::clicked, this,
            &TInstantRecSettingForm::SGRecordDurationSpinDownClick);
    connect(SoundGrabberRecordDuration, &QLineEdit::editingFinished, this,
            &TInstantRecSettingForm::SoundGrabberRecordDurationExit);
    connect(AutoStopInstantRecCheck, &QCheckBox::toggled, this,
            &TInstantRecSettingForm::AutoStopInstantRecCheckClick);
    connect(CurrentTimeTimer, &QTimer::timeout, this, &TInstantRecSettingForm::CurrentTimeTimerTimer);
    connect(StartButton, &QPushButton::clicked, this, &TInstantRecSettingForm::StartButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TInstantRecSettingForm::CancelButtonClick);
}

// The steps before exec() depend on their order. The record's format comes first as a fallback,
// stored settings may replace it, and the saved encoder can be selected only once the lists for
// the final format are filled.
bool TInstantRecSettingForm::Execute(TInstantRecord& record, bool songGrabberMode) {
    songGrabberMode_ = songGrabberMode;
    const QStringList sources = services.recordSourceNames();
    const int current = services.currentSourceIndex();
    // An index outside the list, as with no sources at all, gives an empty label.
    RecSrcLabel->setText(current >= 0 && current < sources.size() ? sources.at(current) : QString());

    QRadioButton* const byRecordAs[] = {RecWaveRadioButton, RecMP3RadioButton, RecWMARadioButton};
    // RecordAs is 0 for WAVE, 1 for MP3 and 2 for WMA, and any other value falls back to WAVE.
    // LoadSettings checks another radio when the store holds a format.
    byRecordAs[record.RecordAs >= 0 && record.RecordAs <= 2 ? record.RecordAs : 0]->setChecked(true);
    formatIndexToKeep_ = 0;

    // Needed even though the radio handlers fill the lists, since checking a radio that is already
    // checked emits no signal.
    FillTheEncodersDependingOnCurrentRecordAsType();
    LoadSettings();
    SelectSavedEncoder();

    SongGrabberGroup->setEnabled(songGrabberMode_);
    AutoStopInstantRecGroup->setEnabled(!songGrabberMode_);
    // In instant mode the record's quality and stereo take precedence over what LoadSettings has
    // just read, though FormShow puts a stored quality back. The Song Grabber keeps the values
    // from the store.
    if (!songGrabberMode_) {
        if (!record.Quality.isEmpty())
            QualityLabel->setText(record.Quality);
        StereoCheckBox->setChecked(record.Stereo);
        // Called directly because toggled stays silent when the box already has the loaded state.
        // Without it, an unticked box would leave the stop fields enabled on first use.
        AutoStopInstantRecCheckClick();
    }
    UpdateRecParamLabel();

    // StartButtonClick has already saved the settings when exec() returns Accepted. The controls
    // outlive the closed window, so they can still be read below.
    if (exec() != QDialog::Accepted)
        return false;

    record.RecordSourceIndex = dialogSourceIndex_;
    record.Quality = QualityLabel->text();
    record.Stereo = StereoCheckBox->isChecked();
    record.GrabMinutes = GrabLength();
    record.AutoStop = AutoStopInstantRecCheck->isChecked();
    record.AutoStopAt = ChosenStop();

    const int32_t type = CheckedEncodingType();
    // WAVE has no encoder, so the encoder fields are reset and nothing from an earlier MP3 or WMA
    // choice stays in the record.
    if (type == 0) {
        record.RecordAs = 0;
        record.EncoderName.clear();
        record.EncoderIndex = -1;
        record.EncoderFormatIndex = 0;
        return true;
    }
    // The engine index is looked up by name and type, since a position in the combo box is not an
    // engine index. If the lookup fails, the fields above have already been overwritten while
    // RecordAs and the encoder fields keep their old values.
    const TEncoderInfoObject* encoder =
        encoders_.FindEncoderInfo(RecEncoderNamesComboBox->currentText(), type);
    if (!encoder)
        return false;
    // The two numberings cross: encoding type 2 is MP3 and becomes RecordAs 1, while type 1 is WMA
    // and becomes RecordAs 2.
    record.RecordAs = type == 2 ? 1 : 2;
    record.EncoderName = RecEncoderNamesComboBox->currentText();
    record.EncoderFormatIndex = RecEncoderFormatComboBox->currentIndex();
    record.EncoderIndex = encoder->EngineIndex;
    return true;
}

// Starts from the first encoder and format, then moves to the saved pair if it fits. Each early
// return therefore leaves a usable default whenever the lists have entries.
void TInstantRecSettingForm::SelectSavedEncoder() {
    if (RecEncoderNamesComboBox->count() > 0)
        RecEncoderNamesComboBox->setCurrentIndex(0);
    if (RecEncoderFormatComboBox->count() > 0)
        RecEncoderFormatComboBox->setCurrentIndex(0);
    const int32_t checkedRecordAs =
        RecMP3RadioButton->isChecked() ? 1 : (RecWMARadioButton->isChecked() ? 2 : 0);
    // A saved name belongs to the saved format only. If the record asked for MP3 and the store
    // holds no format, savedRecordAs_ is still 0 against a checked 1, and the first encoder stays
    // selected.
    if (checkedRecordAs != savedRecordAs_)
        return;
    // The match covers the whole name but ignores case. An empty saved name is refused below, as
    // it could otherwise match an entry without text.
    const int found = RecEncoderNamesComboBox->findText(savedEncoderName_, Qt::MatchFixedString);
    if (found < 0 || savedEncoderName_.isEmpty())
        return;
    // Comes before the format, because changing the encoder runs RecEncoderNamesComboBoxChange.
    // The saved format index is then checked against the list as it stands for this encoder.
    RecEncoderNamesComboBox->setCurrentIndex(found);
    if (savedFormatIndex_ >= 0 && savedFormatIndex_ < RecEncoderFormatComboBox->count())
        RecEncoderFormatComboBox->setCurrentIndex(savedFormatIndex_);
}

// Runs inside exec(), so FormShow has the last word over what Execute set up beforehand.
void TInstantRecSettingForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Brings the controls in line with the store and the available encoders just before the user sees
// them.
void TInstantRecSettingForm::FormShow() {
    // The Song Grabber keeps a quality of its own ("SGREC Quality"), read by LoadSettings.
    QString quality;
    if (!songGrabberMode_ &&
        ReadSettingString(settings::kRecordSettingSection, settings::kRecQuality, quality) == SettingOk &&
        !quality.isEmpty()) {
        QualityLabel->setText(quality);
        UpdateRecParamLabel();
    }
    // Comes before the source index is read at the end, so the dialog starts from the source in
    // force after the reload.
    services.reloadDeviceSettings();
    const bool encoders = encoders_.EncodersAvailable();
    RecMP3RadioButton->setEnabled(encoders);
    RecWMARadioButton->setEnabled(encoders);
    if (encoders) {
        EnableEncoderLists(!RecWaveRadioButton->isChecked());
    } else {
        // Without encoders only WAVE remains. The lists are cleared here as well, because the WAVE
        // handler does not run if that radio was checked already.
        RecWaveRadioButton->setEnabled(true);
        RecWaveRadioButton->setChecked(true);
        RecEncoderNamesComboBox->clear();
        RecEncoderFormatComboBox->clear();
    }
    if (AutoStopInstantRecCheck->isChecked())
        CurrentTimeTimer->start();
    else
        CurrentTimeTimer->stop();
    dialogSourceIndex_ = services.currentSourceIndex();
}

// Reads the general settings first. In Song Grabber mode it then lays the grabber's own values
// over them and returns before the stored automatic stop, which applies to instant recordings
// only.
void TInstantRecSettingForm::LoadSettings() {
    using namespace settings;
    QString quality;
    if (ReadSettingString(kRecordSettingSection, kRecQuality, quality) == SettingOk && !quality.isEmpty())
        QualityLabel->setText(quality);
    bool stereo = false;
    if (ReadSettingBool(kRecordSettingSection, kRecStereo, stereo) == SettingOk)
        StereoCheckBox->setChecked(stereo);

    // Checks a radio for each non-zero flag, so the last one in the order MP3, WMA, WAVE wins:
    // with MP3 and WAVE both set, WAVE ends up checked. If all flags are zero or unreadable, the
    // radio and savedRecordAs_ stay as they were.
    const auto readRecordAs = [this](const QString& section, const QString& mp3, const QString& wma,
                                     const QString& wav) {
        const std::pair<const QString*, std::pair<QRadioButton*, int32_t>> order[] = {
            {&mp3, {RecMP3RadioButton, 1}}, {&wma, {RecWMARadioButton, 2}}, {&wav, {RecWaveRadioButton, 0}}};
        for (const auto& [name, choice] : order) {
            int32_t value = 0;
            if (ReadSettingInteger(section, *name, value) == SettingOk && value != 0) {
                choice.first->setChecked(true);
                savedRecordAs_ = choice.second;
            }
        }
    };
    readRecordAs(kRecordAsSection, settings::kRecordAsMp3, settings::kRecordAsWma, settings::kRecordAsWav);
    ReadSettingString(kEncoderSection, kEncoderName, savedEncoderName_);
    ReadSettingInteger(kEncoderSection, kSelectedFormat, savedFormatIndex_);

    int32_t minutes = kMinimumGrabMinutes;
    ReadSettingInteger(kSongGrabberSection, kGrabDuration, minutes);
    // A stored length below the minimum is raised, so 2 shows as 5.
    SoundGrabberRecordDuration->setText(QString::number(std::max(minutes, kMinimumGrabMinutes)));

    const auto setStop = [this](const QDateTime& at) {
        StopDateComboBox->setDate(at.date());
        StopTimeComboBox->setTime(at.time());
    };
    const QDateTime now = QDateTime::currentDateTime();
    // The default stop is 72 minutes from now. It stays when no usable offset is stored.
    setStop(now.addSecs(72 * 60));
    // Clears the choice of an earlier run. In Song Grabber mode it stays off, so that FormShow
    // stops the clock timer.
    AutoStopInstantRecCheck->setChecked(false);

    if (songGrabberMode_) {
        readRecordAs(kSongGrabberSection, kGrabRecordAsMp3, kGrabRecordAsWma, kGrabRecordAsWav);
        ReadSettingString(kSongGrabberSection, kGrabEncoderName, savedEncoderName_);
        ReadSettingInteger(kSongGrabberSection, kGrabSelectedFormat, savedFormatIndex_);
        QString grabQuality;
        ReadSettingString(kSongGrabberSection, kGrabQuality, grabQuality);
        QualityLabel->setText(grabQuality.isEmpty() ? QStringLiteral("CD") : grabQuality);
        UpdateRecParamLabel();
        bool grabStereo = false;
        ReadSettingBool(kSongGrabberSection, kGrabStereo, grabStereo);
        StereoCheckBox->setChecked(grabStereo);
        return;
    }
    double days = 0;
    // The stop is stored as an offset in days, not as a date, so it moves along with the current
    // time. A stored 0.05 gives 0.05 * 86400 = 4320 seconds, or 72 minutes from now.
    if (ReadSettingFloat(kRecordSettingSection, kStopInstantAfter, days) == SettingOk && days > 0)
        setStop(now.addSecs(std::llround(days * 86400)));
    bool autoStop = false;
    if (ReadSettingBool(kRecordSettingSection, kInstantAutoStop, autoStop) == SettingOk)
        AutoStopInstantRecCheck->setChecked(autoStop);
}

// The general record settings are written in both modes, so a Song Grabber session also changes
// what the next instant recording starts with. The grabber's own values are added only in its
// mode.
void TInstantRecSettingForm::SaveSettings() {
    using namespace settings;
    WriteSettingInteger(kRecordSettingSection, kRecSource, dialogSourceIndex_);
    WriteSettingString(kRecordSettingSection, kRecQuality, QualityLabel->text());
    WriteSettingBool(kRecordSettingSection, kRecStereo, StereoCheckBox->isChecked());
    // All flags go to 0 before one is set to 1, because readRecordAs would otherwise see the old
    // format next to the new one.
    for (const QString& name : {settings::kRecordAsMp3, settings::kRecordAsWma, settings::kRecordAsWav})
        WriteSettingInteger(kRecordAsSection, name, 0);
    for (const QString& name : {kGrabRecordAsMp3, kGrabRecordAsWma, kGrabRecordAsWav})
        WriteSettingInteger(kSongGrabberSection, name, 0);

    const int32_t type = CheckedEncodingType();
    // For WAVE the stored encoder name and format are left untouched.
    if (type == 0) {
        WriteSettingInteger(kRecordAsSection, settings::kRecordAsWav, 1);
        if (songGrabberMode_)
            WriteSettingInteger(kSongGrabberSection, kGrabRecordAsWav, 1);
    } else {
        const bool mp3 = type == 2;
        WriteSettingInteger(kRecordAsSection, mp3 ? settings::kRecordAsMp3 : settings::kRecordAsWma, 1);
        WriteSettingString(kEncoderSection, kEncoderName, RecEncoderNamesComboBox->currentText());
        WriteSettingInteger(kEncoderSection, kSelectedFormat, RecEncoderFormatComboBox->currentIndex());
        if (songGrabberMode_) {
            WriteSettingInteger(kSongGrabberSection, mp3 ? kGrabRecordAsMp3 : kGrabRecordAsWma, 1);
            WriteSettingString(kSongGrabberSection, kGrabEncoderName, RecEncoderNamesComboBox->currentText());
            WriteSettingInteger(kSongGrabberSection, kGrabSelectedFormat,
                                RecEncoderFormatComboBox->currentIndex());
        }
    }

    if (songGrabberMode_) {
        WriteSettingInteger(kSongGrabberSection, kGrabDuration, GrabLength());
        WriteSettingString(kSongGrabberSection, kGrabQuality, QualityLabel->text());
        WriteSettingBool(kSongGrabberSection, kGrabStereo, StereoCheckBox->isChecked());
        WriteSettingInteger(kSongGrabberSection, kGrabRecSource, dialogSourceIndex_);
        return;
    }
    const qint64 seconds = QDateTime::currentDateTime().secsTo(ChosenStop());
    // The stop fields are saved even with the automatic stop unticked, when StartButtonClick has
    // not checked them. A past or too distant time is stored as 0, which LoadSettings ignores in
    // favour of its default.
    const bool usable = seconds >= 0 && seconds / 3600 <= kMostStopHours;
    WriteSettingFloat(kRecordSettingSection, kStopInstantAfter, usable ? double(seconds) / 86400.0 : 0.0);
    WriteSettingBool(kRecordSettingSection, kInstantAutoStop, AutoStopInstantRecCheck->isChecked());
}

// Joins the two edits into one local date and time. Milliseconds are dropped because the edit is
// set from the clock but displays whole seconds: 14:30:20.650 counts as 14:30:20.
QDateTime TInstantRecSettingForm::ChosenStop() const {
    QTime time = StopTimeComboBox->time();
    time.setHMS(time.hour(), time.minute(), time.second());
    return QDateTime(StopDateComboBox->date(), time);
}

// Reads the field without changing it and returns a valid length whatever it contains: "12" gives
// 12, while "3", "abc" and an empty field give 5. Callers need not wait for the exit handler to
// correct the text.
int TInstantRecSettingForm::GrabLength() const {
    bool ok = false;
    const int minutes = SoundGrabberRecordDuration->text().toInt(&ok);
    return ok && minutes >= kMinimumGrabMinutes ? minutes : kMinimumGrabMinutes;
}

// A quality that is not a known preset leaves the previous text in place instead of blanking the
// label.
void TInstantRecSettingForm::UpdateRecParamLabel() {
    const QString text = PresetParameterText(QualityLabel->text());
    if (!text.isEmpty())
        RecParamLabel->setText(text);
}

// These are the encoder type numbers, not the RecordAs values: MP3 is 2 here but 1 in the record.
// Convert when passing one to the other, as Execute does.
int32_t TInstantRecSettingForm::CheckedEncodingType() const {
    if (RecMP3RadioButton->isChecked())
        return 2;
    if (RecWMARadioButton->isChecked())
        return 1;
    return 0;
}

// The casts give the braced list a single element type, since labels and combo boxes are different
// classes.
void TInstantRecSettingForm::EnableEncoderLists(bool enabled) {
    for (QWidget* widget :
         {static_cast<QWidget*>(EncoderLabel), static_cast<QWidget*>(RecEncoderNamesComboBox),
          static_cast<QWidget*>(FormatLabel), static_cast<QWidget*>(RecEncoderFormatComboBox)})
        widget->setEnabled(enabled);
}

// Call this anew for each list operation instead of holding on to the result, as the three values
// set here are snapshots of the controls.
EncoderListControls& TInstantRecSettingForm::ListControls() {
    listControls_.quality = QualityLabel->text();
    listControls_.stereo = StereoCheckBox->isChecked();
    listControls_.keptFormatPosition = formatIndexToKeep_;
    return listControls_;
}

// The blocker keeps the refill from firing RecEncoderNamesComboBoxChange while the list is only
// partly built. The leading :: selects the free function of the same name; without it this method
// would be named instead.
void TInstantRecSettingForm::FillTheEncodersDependingOnCurrentRecordAsType() {
    const QSignalBlocker block(RecEncoderNamesComboBox);
    ::FillTheEncodersDependingOnCurrentRecordAsType(encoders_, ListControls());
}

void TInstantRecSettingForm::RecEncoderNamesComboBoxChange() {
    ::RecEncoderNamesComboBoxChange(encoders_, ListControls());
}

// Steps to the next source and wraps at the end: with three sources, index 2 goes to 0. With none,
// the index is 0 and the label empty. The index is stored at once, so Cancel does not undo that
// write, but the source itself is selected only on Start.
void TInstantRecSettingForm::RecDeviceButtonClick() {
    const QStringList sources = services.recordSourceNames();
    dialogSourceIndex_ = dialogSourceIndex_ + 1 < sources.size() ? dialogSourceIndex_ + 1 : 0;
    RecSrcLabel->setText(dialogSourceIndex_ < sources.size() ? sources.at(dialogSourceIndex_) : QString());
    WriteSettingInteger(settings::kRecordSettingSection, settings::kRecSource, dialogSourceIndex_);
}

// Moves from CD to AM Radio to FM Radio and back to CD, where (2 + 1) % 3 gives 0. A name outside
// the cycle stays as it is.
void TInstantRecSettingForm::ChangeQualityButtonClick() {
    const QString quality = QualityLabel->text();
    for (int i = 0; i < kQualityCycle.size(); ++i)
        if (quality.compare(kQualityCycle.at(i), Qt::CaseInsensitive) == 0) {
            QualityLabel->setText(kQualityCycle.at((i + 1) % kQualityCycle.size()));
            break;
        }
    UpdateRecParamLabel();
    // Must be read before the refill, which would lose the user's position in the format list.
    formatIndexToKeep_ = RecEncoderFormatComboBox->currentIndex();
    FillTheEncodersDependingOnCurrentRecordAsType();
}

// Also runs when Execute or LoadSettings changes the box, so the format position is carried over
// there too.
void TInstantRecSettingForm::StereoCheckBoxClick() {
    formatIndexToKeep_ = RecEncoderFormatComboBox->currentIndex();
    FillTheEncodersDependingOnCurrentRecordAsType();
}

// Also the fallback of the MP3 and WMA handlers when no encoder can be used. It clears and
// disables the lists but does not check the WAVE radio.
void TInstantRecSettingForm::RecWaveRadioButtonClick() {
    const QSignalBlocker block(RecEncoderNamesComboBox);
    RecEncoderNamesComboBox->clear();
    RecEncoderFormatComboBox->clear();
    EnableEncoderLists(false);
}

// While Execute prepares the dialog, isVisible() is false; it is true for a click by the user. The
// shared work is left to the WMA handler, which suits both formats because the fill goes by the
// checked radio.
void TInstantRecSettingForm::RecMP3RadioButtonClick() {
    // Offers the encoder's download when it is missing; the lists stay empty then.
    if (!encoders_.CheckMP3Encoder(isVisible())) {
        RecWaveRadioButtonClick();
        return;
    }
    RecWMARadioButtonClick();
}

void TInstantRecSettingForm::RecWMARadioButtonClick() {
    if (!encoders_.EncodersAvailable()) {
        RecWaveRadioButtonClick();
        return;
    }
    EnableEncoderLists(true);
    // A position kept from another format's list has no meaning here, so the new list starts at
    // the top.
    formatIndexToKeep_ = 0;
    FillTheEncodersDependingOnCurrentRecordAsType();
    if (RecEncoderNamesComboBox->currentText().isEmpty() && RecEncoderNamesComboBox->count() > 0)
        RecEncoderNamesComboBox->setCurrentIndex(0);
    if (RecEncoderFormatComboBox->currentText().isEmpty() && RecEncoderFormatComboBox->count() > 0)
        RecEncoderFormatComboBox->setCurrentIndex(0);
}

// Counts from the corrected length, so "3" or unreadable text goes to 6.
void TInstantRecSettingForm::SGRecordDurationSpinUpClick() {
    SoundGrabberRecordDuration->setText(QString::number(GrabLength() + 1));
}

void TInstantRecSettingForm::SGRecordDurationSpinDownClick() {
    const int minutes = GrabLength();
    SoundGrabberRecordDuration->setText(
        QString::number(minutes > kMinimumGrabMinutes ? minutes - 1 : minutes));
}

// Stricter than GrabLength: anything but plain digits is replaced, so "+7" becomes 5. A number too
// large for int converts to 0 and is reset as well. Running it twice does no harm, since the
// corrected text passes.
void TInstantRecSettingForm::SoundGrabberRecordDurationExit() {
    const QString text = SoundGrabberRecordDuration->text();
    bool digitsOnly = !text.isEmpty();
    for (const QChar c : text)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digitsOnly || text.toInt() < kMinimumGrabMinutes)
        SoundGrabberRecordDuration->setText(QString::number(kMinimumGrabMinutes));
}

// Only observes the focus loss. The event goes on to the line edit, which needs it for its own
// handling.
bool TInstantRecSettingForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SoundGrabberRecordDuration && event->type() == QEvent::FocusOut)
        SoundGrabberRecordDurationExit();
    return QDialog::eventFilter(watched, event);
}

void TInstantRecSettingForm::AutoStopInstantRecCheckClick() {
    const bool on = AutoStopInstantRecCheck->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(StopDateLabel), static_cast<QWidget*>(StopDateComboBox),
                            static_cast<QWidget*>(StopTimeLabel), static_cast<QWidget*>(StopTimeComboBox),
                            static_cast<QWidget*>(CurrentTimeLabel)})
        widget->setEnabled(on);
    if (on) {
        // Fills the label at once; the timer's first tick comes a second later.
        CurrentTimeTimerTimer();
        CurrentTimeTimer->start();
    } else {
        CurrentTimeTimer->stop();
    }
}

// The C locale keeps day and month names in English whatever the system language is.
void TInstantRecSettingForm::CurrentTimeTimerTimer() {
    CurrentTimeLabel->setText(QLocale::c().toString(QDateTime::currentDateTime(),
                                                    QStringLiteral("dddd, MMMM d, yyyy, hh:mm:ss AP")));
}

// Nothing is saved until the stop time has passed its checks, and each failure leaves the dialog
// open for another try.
void TInstantRecSettingForm::StartButtonClick() {
    if (!songGrabberMode_ && AutoStopInstantRecCheck->isChecked()) {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime stop = ChosenStop();
        // A stop equal to the current time is still accepted.
        if (now > stop) {
            ShowWarning(209);
            return;
        }
        const qint64 seconds = std::llround(now.msecsTo(stop) / 1000.0);
        // Whole hours are compared, so 3,603,600 seconds, or 1001 hours, is the first value
        // refused. The message gets the limit as its argument and so follows the constant.
        if (seconds / 3600 > kMostStopHours) {
            ShowWarning(208, {int(kMostStopHours)});
            return;
        }
    }
    // Saving comes before the source is selected, so the choices are already stored if that step
    // fails and the dialog stays open.
    SaveSettings();
    if (const int message = services.selectRecordSource(dialogSourceIndex_); message != 0) {
        ShowError(message);
        return;
    }
    accept();
}

// reject() only hides the dialog and ends its loop. Execute resumes after this handler returns, so
// the service has run before the caller gets false.
void TInstantRecSettingForm::CancelButtonClick() {
    reject();
    services.enableSongGrabberButton();
}

void TInstantRecSettingForm::HelpOnRecSourceButtonClick() {
    services.showHelp(HelpOnRecSourceButton->property("helpContext").toInt());
}

// Both accept() and reject() pass through here, which makes it the one place to stop the clock of
// a hidden dialog. FormShow restarts it if needed.
void TInstantRecSettingForm::done(int result) {
    CurrentTimeTimer->stop();
    QDialog::done(result);
}
