/*
 * Carries out a launch action and reports the outcome as a shell_result code. Programs are split
 * from their arguments, looked up and then started detached; web addresses go to OpenWebAddress
 * first, and to a handler found here only when that reports no association.
 */
#include "ScheduleLaunch.h"

#include "CustomMessageUnit.h"
#include "ProgramText.h"
#include "SchedulerSystem.h"

#include <QProcess>
#include <QStandardPaths>

namespace kr::schedules {

namespace {

// A missing program and one that fails to start give different codes, so the file check comes
// before the start. When the split returns empty, its message has already been shown.
int StartProgram(const QString& programText, const QString& itemNumber, ScheduleMessageSink& messages) {
    const auto split = SplitProgramTextForLaunch(programText, itemNumber, messages);
    if (!split)
        return shell_result::FileNotFound;
    if (!ProgramFileExists(split->program))
        return shell_result::FileNotFound;
    if (!StartProgramDetached(split->program, split->arguments))
        return shell_result::AccessDenied;
    return shell_result::Started;
}

// Without desktop services from the windowing system (no display: the program runs headless or
// offscreen) the desktop's handler is started directly: xdg-open, else the $BROWSER command.
int OpenWithDesktopHandler(const QString& address) {
    QStringList command;
    if (const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        !xdgOpen.isEmpty()) {
        command = {xdgOpen, address};
    } else {
        // BROWSER may list several commands parted by colons; only the first is used.
        command = QProcess::splitCommand(qEnvironmentVariable("BROWSER").section(u':', 0, 0));
        if (command.isEmpty())
            return shell_result::NoAssociation;
        bool placed = false;
        for (QString& word : command)
            if (word.contains(QLatin1String("%s"))) {
                // Replaced after splitting, so the address stays within one argument even with
                // blanks in it.
                word.replace(QLatin1String("%s"), address);
                placed = true;
            }
        if (!placed)
            command << address;
    }
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command) ? shell_result::Started : shell_result::NoAssociation;
}

int OpenAddress(const QString& address) {
    const int result = OpenWebAddress(address);
    return result == shell_result::NoAssociation ? OpenWithDesktopHandler(address) : result;
}

} // namespace

int LaunchScheduleAction(int action, const QString& url, const QString& programText,
                         const QString& itemNumber, ScheduleMessageSink& messages) {
    switch (action) {
    case kLaunchProgram:
        return StartProgram(programText, itemNumber, messages);
    case kLaunchUrl:
        return OpenAddress(url.trimmed());
    // An action with nothing to launch counts as started.
    default:
        return shell_result::Started;
    }
}

} // namespace kr::schedules
