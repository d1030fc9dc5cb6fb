/*
 * Splits a typed command line into a program and its arguments, accepting unquoted paths that
 * contain blanks. SplitProgramText skips leading blanks, lets ProgramPart find the end of the
 * program by looking at the disk, and splits what follows. The result can therefore change with
 * the files present. SplitProgramTextForLaunch adds the length check and its message.
 */
#include "ProgramText.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kr::schedules {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Where the program ends: after a leading quoted text, at the longest prefix that names an
// existing file, or at the end of the first word. Returns {program, index where the rest begins}.
std::pair<QString, qsizetype> ProgramPart(const QString& text) {
    if (text.startsWith(u'"')) {
        const qsizetype closing = text.indexOf(u'"', 1);
        // Without a closing quote everything after the opening one is the program, and no
        // arguments remain.
        if (closing < 0)
            return {text.mid(1), text.size()};
        return {text.mid(1, closing - 1), closing + 1};
    }
    if (ProgramFileExists(text))
        return {text, text.size()};
    // Goes from the longest prefix to shorter ones, cutting only at blanks: "/opt/my tool -v" is
    // tried whole, then as "/opt/my tool", then as "/opt/my".
    for (qsizetype end = text.size() - 1; end > 0; --end) {
        if (!IsBlank(text[end]))
            continue;
        const QString candidate = text.left(end);
        if (ProgramFileExists(candidate))
            return {candidate, end};
    }
    qsizetype firstBlank = 0;
    while (firstBlank < text.size() && !IsBlank(text[firstBlank]))
        ++firstBlank;
    return {text.left(firstBlank), firstBlank};
}

} // namespace

bool ProgramFileExists(const QString& program) {
    if (program.isEmpty())
        return false;
    // A bare name is searched for in the executable path; anything with a slash must itself be a
    // file.
    if (!program.contains(u'/'))
        return !QStandardPaths::findExecutable(program).isEmpty();
    return QFileInfo(program).isFile();
}

ProgramText SplitProgramText(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    const QString trimmed = text.mid(start);

    ProgramText result;
    auto [program, restAt] = ProgramPart(trimmed);
    result.program = std::move(program);
    // restAt is an index into the trimmed text, not the original. Blanks before the first argument
    // stay in and count towards the limit.
    result.argumentText = trimmed.mid(restAt);
    result.arguments = QProcess::splitCommand(result.argumentText);
    result.tooLong =
        result.program.size() > kProgramTextLimit || result.argumentText.size() > kProgramTextLimit;
    return result;
}

std::optional<ProgramText> SplitProgramTextForLaunch(const QString& text, const QString& itemNumber,
                                                     ScheduleMessageSink& messages) {
    ProgramText split = SplitProgramText(text);
    if (!split.tooLong)
        return split;
    // The user is told here, so a caller that receives an empty result only has to give up the
    // launch.
    messages.ShowResourceMessage(
        {kMsgProgramTextTooLong, {itemNumber}, MessageFlags::kOk | MessageFlags::kIconWarning, false});
    return std::nullopt;
}

} // namespace kr::schedules
