#pragma once
// What the scheduler asks of the system: shutting it down after a recording, keeping it awake
// while a schedule records, and telling when the wall clock was set.
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace kr::schedules {

// Powers the machine off: with `command` (split into words, run without a shell) when it is set,
// else through logind's PowerOff. False when the request could not be made.
bool SystemShutdown(const QString& command);

// Starts a program with its arguments, without a shell, detached from the program.
bool StartProgramDetached(const QString& program, const QStringList& arguments);

// A logind inhibitor lock on "sleep" and "idle" (mode block) while a schedule records. Without a
// system bus (the test server has none) it fails quietly: the recording goes on without it.
class SleepInhibitor {
  public:
    SleepInhibitor() = default;
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Holds the lock while `hold` is true; idempotent.
    void Hold(bool hold);
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Emits timeChanged when the system's wall clock is set (a timerfd on CLOCK_REALTIME with
// TFD_TIMER_CANCEL_ON_SET, watched by the thread that owns the object).
class TimeChangeWatcher : public QObject {
    Q_OBJECT
  public:
    explicit TimeChangeWatcher(QObject* parent = nullptr);
    ~TimeChangeWatcher() override;
    bool IsWatching() const { return fd_ >= 0; }

  signals:
    void timeChanged();

  private:
    bool Arm();
    void Readable();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kr::schedules
