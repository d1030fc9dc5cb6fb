/*
 * Reaches the operating system for the scheduler: it starts programs, powers the machine off,
 * keeps it from sleeping and reports when the clock is set. Power-off and the sleep lock go
 * through logind on the system bus, and both give up when the bus isn't connected. The sleep lock
 * and the clock watch each own a file descriptor, which their destructors close.
 */
#include "SchedulerSystem.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

namespace kr::schedules {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

QDBusMessage LogindCall(const QString& method) {
    return QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, method);
}

} // namespace

bool StartProgramDetached(const QString& program, const QStringList& arguments) {
    return !program.isEmpty() && QProcess::startDetached(program, arguments);
}

// A command that isn't blank replaces the logind call. It is split into words with quotes
// respected, the first word being the program. True means that the program was started or that
// logind accepted the request, not that the system is down.
bool SystemShutdown(const QString& command) {
    if (!command.trimmed().isEmpty()) {
        QStringList words = QProcess::splitCommand(command);
        if (words.isEmpty())
            return false;
        const QString program = words.takeFirst();
        return StartProgramDetached(program, words);
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = LogindCall(QStringLiteral("PowerOff"));
    call << false; // not interactive: no password question in the middle of the night
    return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

SleepInhibitor::~SleepInhibitor() {
    Hold(false);
}

// The lock lasts as long as its descriptor is open, so releasing it means closing it. Repeated
// holds keep the first lock, and after a failed attempt fd_ stays negative, so the next Hold(true)
// tries again.
void SleepInhibitor::Hold(bool hold) {
    if (!hold) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return;
    }
    if (fd_ >= 0)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = LogindCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Kelvra Record")
         << QStringLiteral("A scheduled recording is running") << QStringLiteral("block");
    // The call blocks the caller, for two seconds at most.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    // The descriptor in the reply is closed together with the reply object, so a duplicate is kept
    // to hold the lock beyond this method.
    if (reply.isValid() && reply.value().isValid())
        fd_ = ::dup(reply.value().fileDescriptor());
}

// If the timer can't be created or armed, no notifier is made and timeChanged is never emitted.
TimeChangeWatcher::TimeChangeWatcher(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        return;
    if (!Arm()) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TimeChangeWatcher::Readable);
}

TimeChangeWatcher::~TimeChangeWatcher() {
    // The notifier goes first because it must not watch a descriptor that is already closed.
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

bool TimeChangeWatcher::Arm() {
    // A timer far in the future that is cancelled whenever the clock is set.
    itimerspec spec{};
    spec.it_value.tv_sec = std::numeric_limits<std::time_t>::max() / 2;
    // Cancelling on a clock change works only for an absolute timer on the real-time clock, so
    // both flags are needed together.
    return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void TimeChangeWatcher::Readable() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    // A read that fails with ECANCELED is how the kernel reports that the clock was set. The timer
    // is armed again before the signal, so it is ready while the slots run. EAGAIN only means
    // there was nothing to read.
    if (got < 0 && errno == ECANCELED) {
        Arm();
        emit timeChanged();
    } else if (got < 0 && errno != EAGAIN) {
        Arm();
    }
}

} // namespace kr::schedules
