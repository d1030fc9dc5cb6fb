/*
 * Decides whether one list line describes an acceptable schedule item and gives the first broken
 * rule as a message number, with 0 for an accepted item. The checks run from the name and the file
 * path through missing fields and unreadable date-times to past times, a name already in use and
 * the order of start and stop, and the later ones rely on what the earlier ones have established.
 * Validation itself shows nothing; ShowValidationMessage does that from the result. The question
 * about starts that lie close together is separate and goes over the grid rows.
 */
#include "ScheduleValidator.h"

#include "OccurrenceRules.h"
#include "ProgramText.h"
#include "ScheduleLine.h"

#include <QFileInfo>

#include <cstdlib>

namespace kr::schedules {

namespace {

// This limit and the path limit are the first lengths refused: a name of 130 characters passes and
// 131 fails, a path of 260 passes and 261 fails.
constexpr int kNameLengthLimit = 131;
// The recorded file's name adds about 45 characters to the schedule name; Linux file systems
// allow 255 bytes per name, so a name in a many-byte script must stay shorter in bytes.
constexpr int kNameByteLimit = 200;
constexpr int kPathLengthLimit = 261;

// Reads a line's fields by their 1-based Field numbers. The fields are handed out as views, so the
// text given to the constructor has to stay alive as long as this object is used.
class LineChecks {
  public:
    explicit LineChecks(QStringView line) : fields_(ScheduleFieldViews(line)) {}
    QStringView operator[](int n) const { return fields_[static_cast<std::size_t>(n - 1)]; }
    bool Empty(int n) const { return (*this)[n].isEmpty(); }
    // Text that is no number gives the fallback, so checks that must tell an empty field from a 0
    // ask Empty first.
    int IntOr(int n, int fallback) const { return ParseIntField((*this)[n]).value_or(fallback); }

  private:
    FieldViews<kScheduleFieldCount> fields_;
};

// Characters and bytes are limited separately: 100 letters of three UTF-8 bytes each stay below
// 131 characters but make 300 bytes and are refused.
bool NameTooLong(const QString& name) {
    return name.size() >= kNameLengthLimit || name.toUtf8().size() > kNameByteLimit;
}

// Action 2 needs a program and action 1 a URL; other numbers need nothing further. The text is
// split first, so the existence check sees the program's path without its arguments.
int CheckLaunchSettings(const LineChecks& f) {
    if (f.Empty(Field::LaunchAction))
        return kMsgNoLaunchOption;
    const int action = f.IntOr(Field::LaunchAction, 0);
    if (action == 2) {
        const ProgramText split = SplitProgramText(f[Field::LaunchProgram].toString());
        if (split.tooLong)
            return kMsgProgramTextTooLong;
        if (split.program.isEmpty())
            return kMsgNoProgramPath;
        if (!ProgramFileExists(split.program))
            return kMsgProgramMissing;
    } else if (action == 1 && f.Empty(Field::LaunchUrl)) {
        return kMsgNoUrl;
    }
    return 0;
}

int CheckPresentFields(const LineChecks& f) {
    if (f.Empty(Field::Start))
        return kMsgNoStart;
    if (f.Empty(Field::Stop))
        return kMsgNoStop;
    if (f.Empty(Field::Frequency))
        return kMsgNoFrequency;
    // The low seven bits are the days, all set in 127. A value without any of them, or text that
    // is no number, selects no day at all.
    if (f[Field::Frequency] == QLatin1String(FrequencyText::kWeekDays) &&
        (f.IntOr(Field::WeekDays, 0) & 127) == 0)
        return kMsgNoWeekDays;
    if (f.Empty(Field::Status))
        return kMsgNoSetting1;
    if (f.Empty(Field::RecordSource))
        return kMsgNoSetting2;
    if (f.Empty(Field::Quality))
        return kMsgNoSetting3;
    if (f.Empty(Field::Stereo))
        return kMsgNoSetting4;
    if (const int code = CheckLaunchSettings(f))
        return code;
    if (f.Empty(Field::RecordAs))
        return kMsgNoRecordAs;
    // Encoder fields are demanded for format 1 alone; the entry dialog writes 0 for its other
    // formats, which keeps them out of this check.
    if (f.IntOr(Field::RecordAs, 0) == 1) {
        if (f.Empty(Field::EncoderName))
            return kMsgNoCodecName;
        if (f.Empty(Field::EncoderFormat))
            return kMsgNoBitrate;
    }
    if (f.Empty(Field::LastResult))
        return kMsgNoSetting5;
    return 0;
}

// Days are compared before times of day, so a start at 23:00 may have a stop at 01:00 on a later
// day. On the same day equal times are refused too, as nothing would be recorded.
int CheckOrder(const LineChecks& f, TDateTime start, TDateTime stop, TDateTime frequencyStop) {
    const std::int64_t startDay = DayNumber(start), stopDay = DayNumber(stop);
    if (stopDay < startDay)
        return kMsgStopDateBeforeStart;
    if (stopDay == startDay && MsOfDay(start) >= MsOfDay(stop))
        return kMsgStopTimeNotLater;
    if (f[Field::Frequency] != QLatin1String(FrequencyText::kOneTimeOnly) &&
        DayNumber(frequencyStop) < startDay)
        return kMsgFrequencyStopTooSoon;
    if (DurationHours(start, stop) >= 1000)
        return kMsgTooLong1000Hours;
    return DurationCheck(f[Field::Frequency], TimeOf(start), TimeOf(stop), DateOf(stop), DateOf(start));
}

} // namespace

bool HasSpecialCharacters(QStringView name) {
    static constexpr QStringView kSpecial = u"#$&()*+,\u2013./:;<=>@[]^{}";
    for (const QChar c : name)
        if (kSpecial.contains(c))
            return true;
    return false;
}

ScheduleValidator::ScheduleValidator(const ScheduleGridRows& grid, QString defaultRecordingFolder,
                                     ScheduleMessageSink& messages, Clock clock)
    : grid_(grid), defaultRecordingFolder_(std::move(defaultRecordingFolder)), messages_(messages),
      clock_(std::move(clock)) {}

ValidationResult ScheduleValidator::ValidateScheduleLine(QStringView line, bool checkPastTimes, int editedRow,
                                                         ValidationMode mode, bool skipFileCheck) const {
    const LineChecks f(line);
    ValidationResult result;
    result.itemNumber = f[Field::ItemNumber].toString();
    auto fail = [&result](int code) {
        result.code = code;
        return result;
    };

    if (result.itemNumber.isEmpty())
        return fail(kMsgNoItemNumber);
    const QString name = f[Field::ScheduleName].trimmed().toString();
    if (name.isEmpty())
        return fail(kMsgNoName);
    // A name holding "," (or any value that cannot stand between quotes) garbles the line.
    if (HasSpecialCharacters(name) || !SplitsIntoFields(line))
        return fail(kMsgSpecialCharacters);
    if (NameTooLong(name))
        return fail(kMsgNameTooLong);

    const QString extension =
        f.IntOr(Field::RecordAs, 0) == 1 ? QStringLiteral(".MP3") : QStringLiteral(".WAV");
    const QString recordPath = defaultRecordingFolder_ + name + extension;
    if (recordPath.size() >= kPathLengthLimit)
        return fail(kMsgPathTooLong);
    // A file of that name is an obstacle for a new item only; loaded and changed items may already
    // have their recording there.
    if (mode == ValidationMode::Add && !skipFileCheck && QFileInfo::exists(recordPath))
        return fail(kMsgFileExists);

    if (const int code = CheckPresentFields(f))
        return fail(code);

    // A date-time that is not a file-time value counts as missing; the frequency stop date as
    // part of the frequency information.
    const auto start = ParseFileTimeText(f[Field::Start]);
    if (!start)
        return fail(kMsgNoStart);
    const auto stop = ParseFileTimeText(f[Field::Stop]);
    if (!stop)
        return fail(kMsgNoStop);
    // Read for one-time items as well: their frequency stop date must be a valid value even though
    // CheckOrder does not compare it.
    const auto frequencyStop = ParseFileTimeText(f[Field::FrequencyStop]);
    if (!frequencyStop)
        return fail(kMsgNoFrequency);

    if (checkPastTimes) {
        const TDateTime now = clock_();
        const bool adding = mode == ValidationMode::Add;
        // A start or stop equal to the current moment still passes.
        if (now > *start)
            return fail(adding ? kMsgAddStartPassed : kMsgSetStartPassed);
        if (now > *stop)
            return fail(adding ? kMsgAddStopPassed : kMsgSetStopPassed);
    }

    if (const int other = grid_.FindRowByName(name, editedRow)) {
        result.otherItem = grid_.ItemNumberAt(other);
        return fail(kMsgNameExists);
    }
    // CheckOrder gives 0 when it finds nothing wrong, so this return also carries the accepted
    // result.
    return fail(CheckOrder(f, *start, *stop, *frequencyStop));
}

void ScheduleValidator::ShowValidationMessage(const ValidationResult& result) const {
    if (result.code == 0)
        return;
    const QString item = result.code == kMsgNameExists ? result.otherItem : result.itemNumber;
    messages_.ShowResourceMessage(
        {result.code, {item}, MessageFlags::kOk | MessageFlags::kIconWarning, true});
}

// Compares day, then minute, then seconds. Against 10:00:10, a start at 10:00:15 is 5 seconds away
// and raises the question, one at 10:00:16 is 6 away and does not. Rows are asked about one after
// the other, and the first answer other than Yes ends the search.
bool ScheduleValidator::ConfirmStartSpacing(int editedRow, TDateTime start) const {
    const std::int64_t startDay = DayNumber(start);
    const std::int64_t startMs = MsOfDay(start);
    for (int row = 1; row <= grid_.ItemRowCount(); ++row) {
        if (row == editedRow || grid_.ItemNumberAt(row).isEmpty())
            continue;
        const auto item = grid_.ReadItemFromGrid(row);
        if (!item || item->Status == kStatusDone || item->Status == kStatusNotRecorded)
            continue;
        const std::int64_t otherMs = MsOfDay(item->StartDateTime);
        const bool sameMinute =
            DayNumber(item->StartDateTime) == startDay && otherMs / 60'000 == startMs / 60'000;
        const std::int64_t secondsApart = std::llabs(otherMs / 1000 % 60 - startMs / 1000 % 60);
        if (!sameMinute || secondsApart >= 6)
            continue;
        const int answer = messages_.ShowResourceMessage({kMsgStartTooClose,
                                                          {item->ScheduleName},
                                                          MessageFlags::kYesNo | MessageFlags::kIconQuestion,
                                                          false});
        if (answer != kResultYes)
            return false;
    }
    return true;
}

} // namespace kr::schedules
