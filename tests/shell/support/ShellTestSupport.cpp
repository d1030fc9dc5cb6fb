/*
 * Gives a Qt test program a throwaway home and answers the modal dialogs that the tested code
 * opens. PrepareTestHome() has to run first, since TestHome() and ForgetUser() depend on the
 * folder it makes. A DialogDriver pairs a queue of actions with a 10 ms timer; the timer keeps
 * firing inside a modal dialog's own event loop, so the driver can read and answer the dialog
 * while the test's call is still blocked in it. Live drivers share one list, and only its last
 * entry acts.
 */
#include "ShellTestSupport.h"

#include "CustomMessageUnit.h"
#include "SettingsStore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
QTemporaryDir* gHome = nullptr;

// Creates the folder before exporting it. The mode becomes 0700 whatever the umask is, because an
// XDG runtime folder must be open to its owner only.
void SetFolder(const char* variable, const QString& path) {
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(variable, QFile::encodeName(path));
}
} // namespace

void PrepareTestHome() {
    gHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kr-shell-test-XXXXXX"));
    const QString home = gHome->path();
    SetFolder("HOME", home);
    SetFolder("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
    SetFolder("XDG_DATA_HOME", home + QStringLiteral("/data"));
    SetFolder("XDG_CACHE_HOME", home + QStringLiteral("/cache"));
    SetFolder("XDG_RUNTIME_DIR", home + QStringLiteral("/runtime"));
    // The music folder comes from user-dirs.dirs when present; without it, it is ~/Music.
    qunsetenv("XDG_MUSIC_DIR");
    // Exit handlers run after main() has returned, when the application and test objects are gone.
    // Deleting the QTemporaryDir then removes the whole tree.
    std::atexit([] { delete gHome; });
}

QString TestHome() {
    return gHome->path();
}

// The results are ignored on purpose: a file or folder that was never made is no error here.
void ForgetUser() {
    QFile::remove(SettingsFilePath());
    QFile::remove(SettingsFilePath() + QStringLiteral(".damaged"));
    QDir(TestHome() + QStringLiteral("/Music")).removeRecursively();
    QFile::remove(LoadOnStartupEntryPath());
}

struct WithoutOverrideRights::Saved {
    __user_cap_header_struct header{};
    // Version 3 capability sets are 64 bits wide, split over two 32-bit structs, so the kernel
    // fills two elements.
    __user_cap_data_struct data[2]{};
    bool dropped = false;
};

WithoutOverrideRights::WithoutOverrideRights() : saved_(std::make_unique<Saved>()) {
    if (geteuid() != 0)
        return;
    // The header's pid stays 0, which means the calling thread. The object must therefore be
    // destroyed on the thread that made it, or the destructor would restore the wrong one.
    saved_->header.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &saved_->header, saved_->data) != 0)
        return;
    __user_cap_data_struct reduced[2] = {saved_->data[0], saved_->data[1]};
    // These capabilities are numbers 1, 2 and 3, so the mask is 0b1110. They lie below 32, which
    // is why only reduced[0] changes.
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    // Only the effective set shrinks. The permitted set keeps the rights, and that is what lets
    // the destructor raise them again.
    reduced[0].effective &= ~mask;
    saved_->dropped = syscall(SYS_capset, &saved_->header, reduced) == 0;
}

WithoutOverrideRights::~WithoutOverrideRights() {
    if (saved_->dropped)
        syscall(SYS_capset, &saved_->header, saved_->data);
}

bool WithoutOverrideRights::Effective() const {
    return geteuid() != 0 || saved_->dropped;
}

namespace {
std::vector<const DialogDriver*>& LiveDrivers() {
    static std::vector<const DialogDriver*> drivers;
    return drivers;
}
} // namespace

DialogDriver::DialogDriver(QObject* parent) : QObject(parent) {
    LiveDrivers().push_back(this);
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &DialogDriver::Poll);
    timer_.start();
}

DialogDriver::~DialogDriver() {
    // Removes by value, so drivers may end in any order; the newest one left takes over.
    std::erase(LiveDrivers(), this);
}

DialogDriver& DialogDriver::Answer(int result) {
    return Then([result](QWidget* dialog) { Click(dialog, result); });
}

DialogDriver& DialogDriver::Then(Action action) {
    actions_.push_back(std::move(action));
    return *this;
}

DialogDriver& DialogDriver::TickAndAnswer(int result) {
    return Then([result](QWidget* dialog) {
        if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("DoNotShowCheckBox")))
            box->setChecked(true);
        Click(dialog, result);
    });
}

QStringList DialogDriver::Texts() const {
    QStringList texts;
    for (const SeenDialog& dialog : seen_)
        texts << dialog.text;
    return texts;
}

int DialogDriver::Unexpected() const {
    return static_cast<int>(
        std::count_if(seen_.begin(), seen_.end(), [](const SeenDialog& d) { return !d.expected; }));
}

// Reads two kinds of dialog: a QMessageBox through its own interface, any other through the object
// names of its children. isVisible() also depends on the parents, so a dialog that is not shown
// reports no buttons from the name list.
SeenDialog DialogDriver::Describe(QWidget* dialog) {
    SeenDialog seen;
    seen.caption = dialog->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen.text = box->text();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        return seen;
    }
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("MessageLabel")))
        seen.text = label->text();
    for (const char* name : {"YesButton", "NoButton", "OKButton", "cancelButton"})
        if (auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name));
            button && button->isVisible())
            seen.buttons << button->text();
    if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("DoNotShowCheckBox")))
        seen.doNotShowBox = box->isVisible();
    return seen;
}

// Maps a result to a button. For example, 6 presses Yes in a message box and "YesButton"
// elsewhere. A result other than the named ones falls back to Ok in a message box but to
// "cancelButton" in other dialogs.
void DialogDriver::Click(QWidget* dialog, int result) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        const QMessageBox::StandardButton which = result == mb::ResultYes      ? QMessageBox::Yes
                                                  : result == mb::ResultNo     ? QMessageBox::No
                                                  : result == mb::ResultCancel ? QMessageBox::Cancel
                                                                               : QMessageBox::Ok;
        if (QAbstractButton* button = box->button(which))
            button->click();
        else
            box->reject();
        return;
    }
    const char* name = result == mb::ResultYes  ? "YesButton"
                       : result == mb::ResultNo ? "NoButton"
                       : result == mb::ResultOk ? "OKButton"
                                                : "cancelButton";
    if (auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name));
        button && button->isVisible())
        button->click();
}

void DialogDriver::Poll() {
    if (LiveDrivers().back() != this)
        return;
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible())
        return;
    // Keeps a dialog that stays open after its action from being answered again at the next tick.
    // A QPointer turns null when its dialog is destroyed, so a later dialog at the same address is
    // not mistaken for it.
    for (const QPointer<QWidget>& done : handled_)
        if (done == dialog)
            return;
    handled_ << dialog;
    // Read before the action runs, because the action may close the dialog and hide its buttons.
    SeenDialog seen = Describe(dialog);
    if (actions_.empty()) {
        seen.expected = false;
        seen_ << seen;
        // Queued, so the dialog closes from its own event loop after this timer slot has returned.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return;
    }
    seen_ << seen;
    Action action = std::move(actions_.front());
    actions_.pop_front();
    action(dialog);
    // An action whose check failed may have left its dialog open: close it, so the test ends
    // with its failure instead of waiting out its time limit.
    if (QTest::currentTestFailed())
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
}

// Waits at most 120000 ms, two minutes. A program that cannot be started also ends in false, and
// `out` is then left untouched.
bool RunTool(const QString& program, const QStringList& args, QByteArray* out) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// With keys and wrappers off, ffprobe prints one value a line, so splitting at newlines gives the
// fields. The tool's result is not checked here; a failed run shows up as a short or empty list.
QStringList Probe(const QString& path) {
    QByteArray out;
    RunTool(QStringLiteral("ffprobe"),
            {"-v", "error", "-select_streams", "a:0", "-show_entries",
             "stream=codec_name,sample_rate,channels:format=duration", "-of",
             "default=noprint_wrappers=1:nokey=1", path},
            &out);
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFAIL and QVERIFY return from this function only, so the caller goes on. That is why the dialog
// is told to close before QFAIL.
void TakeFile(QWidget* dialog, const QString& path) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files) {
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        QFAIL(qPrintable(QStringLiteral("expected a file dialog, got: ") + DialogDriver::Describe(dialog).text));
    }
    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    // selectedFiles() gives absolute paths, so `path` must be absolute to match.
    if (files->selectedFiles() != QStringList{path}) {
        QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
        QFAIL(qPrintable(QStringLiteral("the dialog took: ") + files->selectedFiles().join(QLatin1Char(','))));
    }
    // done() rather than accept(): accept() checks the name against the folder listing, which the
    // dialog loads in the background.
    QMetaObject::invokeMethod(files, "done", Q_ARG(int, QDialog::Accepted));
}

QString OpenMessageBoxText() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box->text();
    return {};
}
