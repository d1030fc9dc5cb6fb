#pragma once
// The program text of a schedule's launch action: a program followed by optional arguments.
//
// Linux programs carry no ".EXE", so the program is a leading double-quoted text when there is
// one; otherwise the longest leading part, ending before a blank or at the end, that names an
// existing file (paths with blanks work); otherwise the first word. The rest is split into
// arguments as a shell splits words, but it is never given to a shell.
#include "ScheduleMessageSink.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kr::schedules {

inline constexpr int kProgramTextLimit = 260;

struct ProgramText {
    QString program;
    QString argumentText; // the rest of the text after the program, a leading blank included
    QStringList arguments;
    // The program or the argument text is longer than 260 characters: not usable.
    bool tooLong = false;
};

ProgramText SplitProgramText(const QString& text);

// For a launch: the split text, or empty after showing message 29 (warning icon) for the item.
std::optional<ProgramText> SplitProgramTextForLaunch(const QString& text, const QString& itemNumber,
                                                     ScheduleMessageSink& messages);

// A path names an existing file; a bare name (no "/") is looked up in PATH.
bool ProgramFileExists(const QString& program);

} // namespace kr::schedules
