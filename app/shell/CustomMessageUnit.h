#pragma once

// Messages of the program: string-table texts shown in message boxes or in the program's own
// message dialog, and the translation of a failed launch into a message.

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace mb {
// Message-box flags: the low four bits choose the buttons, the next four the icon.
constexpr unsigned Ok = 0;
constexpr unsigned OkCancel = 1;
constexpr unsigned YesNoCancel = 3;
constexpr unsigned YesNo = 4;
constexpr unsigned ButtonMask = 0x0F;
constexpr unsigned IconError = 16;
constexpr unsigned IconQuestion = 32;
constexpr unsigned IconWarning = 48;
constexpr unsigned IconInformation = 64;
constexpr unsigned IconMask = 0xF0;

// Dialog results.
constexpr int ResultOk = 1;
constexpr int ResultCancel = 2;
constexpr int ResultYes = 6;
constexpr int ResultNo = 7;
} // namespace mb

// Arguments for the "%s" and "%d" placeholders, in order. An empty list leaves the text
// unformatted, so a literal "%s" stays as it is.
using MessageArgs = QList<QVariant>;

// Fills "%s" and "%d" from `args` in order ("%%" gives "%"); a placeholder without an argument
// becomes empty.
QString FormatMessageText(const QString& text, const MessageArgs& args);

// The string resource `number` formatted with `args`; with `appendCode` followed directly by
// "Error Code: <number>". Empty when the program has no text for the number.
QString ResourceMessageText(int number, const MessageArgs& args, bool appendCode);

// Shows string resource `number` in a standard message box; returns the dialog result, or
// `defaultResult` when the number has no text (nothing is shown then).
int ShowResourceMessage(int number, const MessageArgs& args, int defaultResult, bool appendCode,
                        const QString& caption, unsigned flags);

// Shows a text that has no number in a standard message box; returns the dialog result
// (mb::ResultOk at once while unattended).
int ShowMessageText(const QString& text, const QString& caption, unsigned flags);

// Like ShowResourceMessage, but returns at once: the box stays open on its own, so a handler
// that must not block (a timer, a mixer notification) can report through it.
void ShowResourceMessageDetached(int number, const MessageArgs& args, bool appendCode, const QString& caption,
                                 unsigned flags);

// Shows string resource `number` in the program's message dialog. `countdownMs` with
// `countdown` makes the dialog count down and close itself with OK; `showDoNotShowBox` offers
// "&Do not show this message again."; `showAgain` (may be null) receives false when the user
// ticked it. Returns the dialog result, or `defaultResult` when the number has no text.
int ShowCustomMessage(int number, const MessageArgs& args, int countdownMs, bool countdown,
                      bool showDoNotShowBox, int defaultResult, bool* showAgain, const QString& caption,
                      unsigned flags);

// While unattended (the program is ending and nobody is there to answer), ShowResourceMessage
// and ShowCustomMessage show nothing and return their `defaultResult` at once.
void SetMessagesUnattended(bool unattended);
bool MessagesUnattended();

// Reports a failed launch of a program or web address. Results above 32 are no error (false);
// otherwise the matching message is shown and the result is true.
bool ReportShellExecuteError(int shellResult);

// The launch results that ReportShellExecuteError understands.
namespace shell_result {
constexpr int Started = 42;
constexpr int FileNotFound = 2;
constexpr int AccessDenied = 5;
constexpr int NoAssociation = 31;
} // namespace shell_result

// Opens a web address with the desktop's handler; returns a launch result for
// ReportShellExecuteError.
int OpenWebAddress(const QString& address);

// The program's own message dialog with its extra buttons, do-not-show box and countdown.
class TCustomMessageForm : public QDialog {
    Q_OBJECT
  public:
    explicit TCustomMessageForm(QWidget* parent = nullptr);

    // Prepares the dialog for one message (see ShowCustomMessage).
    void Prepare(const QString& text, const QString& unformattedText, const QString& caption, unsigned flags,
                 bool showDoNotShowBox, bool countdown, int countdownMs);
    bool DoNotShowTicked() const;

    QLabel* MessageImage;
    QLabel* MessageLabel;
    QCheckBox* DoNotShowCheckBox;
    QPushButton* YesButton;
    QPushButton* NoButton;
    QPushButton* OKButton;
    QPushButton* cancelButton;
    QTimer* AutoCloseTimer;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void done(int result) override;
    void reject() override;

  private:
    void AutoCloseTimerTimer();
    void EndCountdown();
    void SetIcon(unsigned flags);
    void ShowButtons(unsigned flags);

    bool countdownMode_ = false;
    int countdownMs_ = 0;
    int elapsedMs_ = 0;
    QString countdownTemplate_;
};

// "000:01:00": hours with three digits, then minutes and seconds, of a time span in ms.
QString FormatCountdown(qint64 milliseconds);
