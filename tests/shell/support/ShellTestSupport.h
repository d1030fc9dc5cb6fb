#pragma once

// Helpers for the shell's Qt tests: a private home for each test program, and a driver that
// answers the modal dialogs the code under test opens.

#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Points HOME and the XDG folders (config, data, cache, runtime, music) at a fresh temporary
// folder for the rest of the process. Call before the application object is created.
void PrepareTestHome();
QString TestHome();
// Removes the settings file and the folders a run may have made, for a test that needs a fresh user.
void ForgetUser();

// Root passes every permission check; a read-only file only stays read-only for a process
// without the override rights. Drops them for the lifetime of this object (for the calling
// thread, which is the one the settings store runs on).
class WithoutOverrideRights {
  public:
    WithoutOverrideRights();
    ~WithoutOverrideRights();
    WithoutOverrideRights(const WithoutOverrideRights&) = delete;
    WithoutOverrideRights& operator=(const WithoutOverrideRights&) = delete;
    // True when permission checks now apply to this thread.
    bool Effective() const;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// What a modal dialog showed.
struct SeenDialog {
    QString caption;
    QString text;
    QStringList buttons; // captions of the visible buttons, in order
    bool doNotShowBox = false;
    bool expected = true; // false when no answer was queued and the driver closed it
};

// Answers modal dialogs in the order they appear with the queued actions. A dialog that appears
// with nothing queued is recorded as unexpected and dismissed, so a test never hangs. While
// several drivers live, only the newest answers: an older one left in scope cannot race it.
class DialogDriver : public QObject {
    Q_OBJECT
  public:
    using Action = std::function<void(QWidget*)>;

    explicit DialogDriver(QObject* parent = nullptr);
    ~DialogDriver() override;
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Queue the next answer: a dialog result (1 OK, 2 Cancel, 6 Yes, 7 No), or any action.
    DialogDriver& Answer(int result);
    DialogDriver& Then(Action action);
    // Tick the "do not show again" box, then answer.
    DialogDriver& TickAndAnswer(int result);

    const QList<SeenDialog>& Seen() const { return seen_; }
    bool AllAnswered() const { return actions_.empty(); }
    QStringList Texts() const;
    int Unexpected() const;

    static SeenDialog Describe(QWidget* dialog);
    static void Click(QWidget* dialog, int result);

  private:
    void Poll();

    std::deque<Action> actions_;
    QList<SeenDialog> seen_;
    QList<QPointer<QWidget>> handled_;
    QTimer timer_;
};

// Runs a tool (ffmpeg, ffprobe, sox, lame) without a shell; true when it ended with 0 in time.
// `out`, when given, receives what it wrote to standard output.
bool RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr);
// "codec,rate,channels,duration" as ffprobe reads the first audio stream and the container.
QStringList Probe(const QString& path);
// The whole file, or nothing when it cannot be read.
QByteArray Bytes(const QString& path);

// Types `path` into a file dialog's name field and takes it (the folder listing comes in the
// background and cannot be waited for). Any other dialog fails the test and is closed.
void TakeFile(QWidget* dialog, const QString& path);

// The visible text of a non-modal message box that is open, or empty.
QString OpenMessageBoxText();

#define KR_QTEST_MAIN(TestClass)                                                                             \
    int main(int argc, char** argv) {                                                                        \
        PrepareTestHome();                                                                                   \
        QApplication app(argc, argv);                                                                        \
        QApplication::setOrganizationName(QStringLiteral("Velmora Audio"));                                  \
        QApplication::setApplicationName(QStringLiteral("Kelvra Record Trial"));                             \
        QApplication::setQuitOnLastWindowClosed(false);                                                      \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
