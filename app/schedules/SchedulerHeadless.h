#pragma once
// The scheduler without any window: `KelvraRecord --headless` records the user's schedule list
// with the same engine, mixer and rules as the windowed program, writing its messages as lines to
// standard error; `KelvraRecord --list-schedules` prints the list and ends. Both run on a
// QCoreApplication, so they start without a display.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <csignal>

namespace kr::schedules {

enum class HeadlessMode { None, Run, List };
HeadlessMode HeadlessModeOf(int argc, char** argv);

// Runs the mode; the process's exit code.
int RunHeadless(HeadlessMode mode, int argc, char** argv);

// The file the runner keeps in the user's runtime folder while it runs (its process id), so that
// a windowed start can tell the user why it ends.
inline QString HeadlessMarkerPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/KREC scheduler.pid");
}
// True when a runner holds the marker and its process lives.
inline bool HeadlessRunnerActive() {
    QFile marker(HeadlessMarkerPath());
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const long long pid = marker.readAll().trimmed().toLongLong(&ok);
    return ok && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace kr::schedules
