#pragma once
// Carrying out a schedule item's launch action: start its program or open its web address. The
// program text is split into the program and its arguments (ProgramText.h) and started directly,
// never through a shell; addresses go to the desktop's handler.
#include "ScheduleMessageSink.h"

#include <QString>

namespace kr::schedules {

enum LaunchActionCode : int { kLaunchNothing = 0, kLaunchUrl = 1, kLaunchProgram = 2 };

// Starts the program of `programText` (action 2) or opens `url` (action 1) now. Returns a launch
// result as ReportShellExecuteError understands it (above 32: started). A program text too long
// to use shows message 29 for `itemNumber` through `messages`.
int LaunchScheduleAction(int action, const QString& url, const QString& programText,
                         const QString& itemNumber, ScheduleMessageSink& messages);

} // namespace kr::schedules
