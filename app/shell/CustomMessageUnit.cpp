/*
 * Turns numbered strings into message texts and shows them, either in a standard message box or in
 * a form of its own with a countdown and a "do not show again" box. Text flows from the string
 * table through FormatMessageText to a box, and the button pressed comes back as one of the mb
 * results. A process-wide unattended switch makes the waiting functions return without showing
 * anything. The web address functions use shell result codes, so opening a page and reporting its
 * failure can be chained. The custom form must be prepared before it is executed, since showing it
 * starts the countdown.
 */
#include "CustomMessageUnit.h"

#include "AppConstants.h"
#include "StringTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

// Fills "%s" and "%d" alike with the next argument and turns "%%" into "%": "%s at 50%%" with
// "a.wav" gives "a.wav at 50%". A place without an argument left becomes nothing. Inserted
// arguments are not scanned again, so a percent sign in a file name is harmless. Without any
// arguments the text comes back untouched, "%%" included.
QString FormatMessageText(const QString& text, const MessageArgs& args) {
    if (args.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 64);
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar kind = text.at(i + 1);
        if (kind == u'%') {
            out += u'%';
            ++i;
        } else if (kind == u's' || kind == u'd') {
            if (next < args.size())
                out += args.at(next).toString();
            ++next;
            ++i;
        } else {
            // For an unknown letter only the percent sign is copied here; the letter follows on
            // the next pass, so "%x" stays "%x".
            out += c;
        }
    }
    return out;
}

// An unknown or empty string gives an empty message even when the code is asked for, and callers
// take that as "show nothing". The code appended is the message's own number: 195 adds "Error
// Code: 195".
QString ResourceMessageText(int number, const MessageArgs& args, bool appendCode) {
    const QString text = ResourceString(number);
    if (text.isEmpty())
        return {};
    QString message = FormatMessageText(text, args);
    if (appendCode)
        message += FormatMessageText(QStringLiteral("Error Code: %d"), {number});
    return message;
}

namespace {

// The flags hold icon and button set in one number, so each is masked out before it is compared.
QMessageBox::Icon BoxIcon(unsigned flags) {
    switch (flags & mb::IconMask) {
    case mb::IconError:
        return QMessageBox::Critical;
    case mb::IconQuestion:
        return QMessageBox::Question;
    case mb::IconWarning:
        return QMessageBox::Warning;
    case mb::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons BoxButtons(unsigned flags) {
    switch (flags & mb::ButtonMask) {
    case mb::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case mb::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case mb::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

// Anything that is not Cancel, Yes or No counts as OK, including the NoButton value that stands
// for no known button.
int DialogResultOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Cancel:
        return mb::ResultCancel;
    case QMessageBox::Yes:
        return mb::ResultYes;
    case QMessageBox::No:
        return mb::ResultNo;
    default:
        return mb::ResultOk;
    }
}

// The box has no parent, so the caller owns it: the waiting functions hold it in a unique_ptr, the
// detached one lets it delete itself on closing.
QMessageBox* CreateMessageBox(const QString& text, const QString& caption, unsigned flags) {
    auto* box = new QMessageBox(BoxIcon(flags), caption, text, BoxButtons(flags));
    // Qt would otherwise guess the format, and a file name or other argument that looks like
    // markup would be rendered instead of shown.
    box->setTextFormat(Qt::PlainText);
    box->setObjectName(QStringLiteral("ResourceMessageBox"));
    return box;
}

bool gUnattended = false;

} // namespace

void SetMessagesUnattended(bool unattended) {
    gUnattended = unattended;
}

bool MessagesUnattended() {
    return gUnattended;
}

// `defaultResult` is the answer when no box appears, either because the string is empty or because
// messages are unattended. With a box on screen it plays no part.
int ShowResourceMessage(int number, const MessageArgs& args, int defaultResult, bool appendCode,
                        const QString& caption, unsigned flags) {
    const QString text = ResourceMessageText(number, args, appendCode);
    if (text.isEmpty() || gUnattended)
        return defaultResult;
    std::unique_ptr<QMessageBox> box(CreateMessageBox(text, caption, flags));
    box->exec();
    return DialogResultOf(box->standardButton(box->clickedButton()));
}

int ShowMessageText(const QString& text, const QString& caption, unsigned flags) {
    // There is no default to pass here, so unattended callers get OK whatever buttons the flags
    // ask for.
    if (gUnattended)
        return mb::ResultOk;
    std::unique_ptr<QMessageBox> box(CreateMessageBox(text, caption, flags));
    box->exec();
    return DialogResultOf(box->standardButton(box->clickedButton()));
}

// Returns while the box is still open, so no answer reaches the caller. WA_DeleteOnClose frees the
// box, which nobody else holds.
void ShowResourceMessageDetached(int number, const MessageArgs& args, bool appendCode, const QString& caption,
                                 unsigned flags) {
    const QString text = ResourceMessageText(number, args, appendCode);
    if (text.isEmpty())
        return;
    QMessageBox* box = CreateMessageBox(text, caption, flags);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// Leaves `*showAgain` untouched when the default is returned without a form, so callers must set
// it beforehand.
int ShowCustomMessage(int number, const MessageArgs& args, int countdownMs, bool countdown,
                      bool showDoNotShowBox, int defaultResult, bool* showAgain, const QString& caption,
                      unsigned flags) {
    const QString unformatted = ResourceString(number);
    if (unformatted.isEmpty() || gUnattended)
        return defaultResult;
    TCustomMessageForm form;
    // The unformatted text goes along as well, because each countdown tick fills it anew with the
    // time left.
    form.Prepare(FormatMessageText(unformatted, args), unformatted, caption, flags, showDoNotShowBox,
                 countdown, countdownMs);
    const int result = form.exec();
    if (showAgain)
        *showAgain = !form.DoNotShowTicked();
    return result;
}

// Follows the ShellExecute convention that values above 32 mean success. Returns true when an
// error was shown. Codes without a case of their own keep message 88: 31 shows 86, while 4 shows
// 88.
bool ReportShellExecuteError(int shellResult) {
    if (shellResult > 32)
        return false;
    int message = 88;
    switch (shellResult) {
    case 0:
    case 8:
        message = 76;
        break;
    case 2:
        message = 77;
        break;
    case 3:
        message = 78;
        break;
    case 11:
        message = 79;
        break;
    case 5:
        message = 80;
        break;
    case 27:
        message = 81;
        break;
    case 30:
        message = 82;
        break;
    case 29:
        message = 83;
        break;
    case 28:
        message = 84;
        break;
    case 32:
        message = 85;
        break;
    case 31:
        message = 86;
        break;
    case 26:
        message = 87;
        break;
    default:
        break;
    }
    ShowResourceMessage(message, {}, mb::ResultOk, false, kr::kApplicationTitle, mb::Ok | mb::IconError);
    return true;
}

// Answers in shell result codes so that the value can be handed straight to
// ReportShellExecuteError. Strict parsing turns a malformed address down before the desktop is
// asked to open it.
int OpenWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return shell_result::FileNotFound;
    return QDesktopServices::openUrl(url) ? shell_result::Started : shell_result::NoAssociation;
}

// Gives hours in three digits, then minutes and seconds in two. Part seconds are cut off: 3725900
// ms are 3725 seconds, shown as "001:02:05". Negative times show as "000:00:00".
QString FormatCountdown(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 3, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------------

namespace {
// Two ticks for each second of the display, so the shown time does not skip seconds.
constexpr int kAutoCloseIntervalMs = 500;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    // Keeps the dialog from making one of these its default button for Enter.
    button->setAutoDefault(false);
    return button;
}
} // namespace

TCustomMessageForm::TCustomMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CustomMessageForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(422, 196);

    MessageImage = new QLabel(this);
    MessageImage->setObjectName(QStringLiteral("MessageImage"));
    MessageImage->setGeometry(3, 9, 38, 34);
    MessageImage->setAlignment(Qt::AlignCenter);

    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setGeometry(48, 8, 369, 121);
    MessageLabel->setWordWrap(true);
    MessageLabel->setTextFormat(Qt::PlainText);
    MessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    DoNotShowCheckBox = new QCheckBox(QStringLiteral("&Do not show this message again."), this);
    DoNotShowCheckBox->setObjectName(QStringLiteral("DoNotShowCheckBox"));
    DoNotShowCheckBox->setGeometry(8, 128, 401, 25);

    YesButton = MakeButton(this, "YesButton", QStringLiteral("&Minimize To System Tray"), {36, 157, 165, 29});
    NoButton = MakeButton(this, "NoButton", QStringLiteral("&Close Program"), {204, 157, 121, 29});
    // OK lies over part of the Close Program button. That works because ShowButtons never shows
    // the two together.
    OKButton = MakeButton(this, "OKButton", QStringLiteral("OK"), {216, 157, 89, 29});
    cancelButton = MakeButton(this, "cancelButton", QStringLiteral("Cancel"), {327, 157, 89, 29});
    connect(YesButton, &QPushButton::clicked, this, [this] { done(mb::ResultYes); });
    connect(NoButton, &QPushButton::clicked, this, [this] { done(mb::ResultNo); });
    connect(OKButton, &QPushButton::clicked, this, [this] { done(mb::ResultOk); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(mb::ResultCancel); });

    AutoCloseTimer = new QTimer(this);
    AutoCloseTimer->setObjectName(QStringLiteral("AutoCloseTimer"));
    AutoCloseTimer->setInterval(kAutoCloseIntervalMs);
    connect(AutoCloseTimer, &QTimer::timeout, this, &TCustomMessageForm::AutoCloseTimerTimer);
    // Gives the countdown fields their idle values, so a form shown without a countdown never
    // starts the timer.
    EndCountdown();
}

// Call this before the form is shown, because showEvent looks at the countdown mode set here. The
// text shown first has the caller's arguments in it; the first tick replaces it.
void TCustomMessageForm::Prepare(const QString& text, const QString& unformattedText, const QString& caption,
                                 unsigned flags, bool showDoNotShowBox, bool countdown, int countdownMs) {
    SetIcon(flags);
    ShowButtons(flags);
    DoNotShowCheckBox->setChecked(false);
    DoNotShowCheckBox->setVisible(showDoNotShowBox);
    MessageLabel->setText(text);
    setWindowTitle(caption);
    if (countdown) {
        countdownMode_ = true;
        countdownMs_ = countdownMs;
        countdownTemplate_ = unformattedText;
    }
}

bool TCustomMessageForm::DoNotShowTicked() const {
    return DoNotShowCheckBox->isChecked();
}

void TCustomMessageForm::SetIcon(unsigned flags) {
    QStyle::StandardPixmap pixmap;
    switch (flags & mb::IconMask) {
    case mb::IconError:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case mb::IconWarning:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case mb::IconInformation:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    case mb::IconQuestion:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        return; // the picture stays as it was
    }
    MessageImage->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(32, 32));
}

void TCustomMessageForm::ShowButtons(unsigned flags) {
    for (QPushButton* button : {YesButton, NoButton, OKButton, cancelButton})
        button->hide();
    switch (flags & mb::ButtonMask) {
    case mb::Ok:
        OKButton->show();
        break;
    case mb::OkCancel:
        OKButton->show();
        cancelButton->show();
        break;
    case mb::YesNoCancel:
        YesButton->show();
        NoButton->show();
        cancelButton->show();
        break;
    case mb::YesNo:
        NoButton->show();
        cancelButton->show();
        break;
    default:
        break;
    }
}

// Each showing counts from zero, and the timer runs only in countdown mode.
void TCustomMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    AutoCloseTimer->stop();
    elapsedMs_ = 0;
    if (countdownMode_)
        AutoCloseTimer->start();
}

// Time is counted in ticks, not read from a clock. The remaining time is shown before the tick is
// added, and the form closes once the sum exceeds the limit. With 1000 ms the ticks show 1, 0 and
// 0 seconds, and the third, at 1500 ms, closes with OK.
void TCustomMessageForm::AutoCloseTimerTimer() {
    if (!countdownMode_) {
        AutoCloseTimer->stop();
        return;
    }
    MessageLabel->setText(
        FormatMessageText(countdownTemplate_, {FormatCountdown(countdownMs_ - elapsedMs_)}));
    elapsedMs_ += AutoCloseTimer->interval();
    if (elapsedMs_ > countdownMs_) {
        AutoCloseTimer->stop();
        done(mb::ResultOk);
    }
}

void TCustomMessageForm::keyPressEvent(QKeyEvent* event) {
    // Escape closes on release (below); the press must not reach QDialog, which would reject.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A held key sends repeated releases on some systems. Skipping those makes the form close only
// when Escape is really let go.
void TCustomMessageForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        done(mb::ResultCancel);
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// QDialog calls this when the window is closed from its title bar. Its own version would end with
// QDialog::Rejected instead of the cancel result that callers compare with.
void TCustomMessageForm::reject() {
    done(mb::ResultCancel);
}

// The buttons, the timer, Escape and reject() all end here, so the countdown is cleared whichever
// way the form closes. Showing it again then needs a new Prepare to count down.
void TCustomMessageForm::done(int result) {
    EndCountdown();
    QDialog::done(result);
}

void TCustomMessageForm::EndCountdown() {
    AutoCloseTimer->stop();
    countdownMode_ = false;
    countdownMs_ = 0;
    countdownTemplate_.clear();
}
