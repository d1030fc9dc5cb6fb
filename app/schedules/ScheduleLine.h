#pragma once
// Lines of the schedule list file (22 fields) and of the occurrence list files (4 fields).
//
// Every field is quoted and fields are separated by the three characters "," with no escaping:
// field n is the text between the (n-1)-th and the n-th separator, field 1 starts after the opening
// quote and the last field ends before the line's last character. A field whose separators are
// missing reads as empty.
#include "ScheduleDateTime.h"
#include "ScheduleRecord.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace kr::schedules {

inline constexpr std::size_t kScheduleFieldCount = 22;
inline constexpr std::size_t kOccurrenceFieldCount = 4;

// Field numbers of the schedule list line (1-based, as in the file layout).
namespace Field {
enum : int {
    ItemNumber = 1,
    ScheduleName,
    RecordedFile,
    Start,
    Stop,
    FrequencyStop,
    Frequency,
    Status,
    RecordSource,
    Quality,
    Stereo,
    LaunchAction,
    LaunchUrl,
    LaunchProgram,
    RecordAs,
    EncoderName,
    EncoderFormat,
    WeekDays,
    DeviceIndex,
    DeviceName,
    LastResult,
    AfterRecordAction,
};
} // namespace Field

namespace OccurrenceField {
enum : int { FileName = 1, Start, Stop, Result };
} // namespace OccurrenceField

template <std::size_t N> using FieldViews = std::array<QStringView, N>;
using ScheduleFields = std::array<QString, kScheduleFieldCount>;

// All fields of a line at once, as views into `line` (which must outlive them).
FieldViews<kScheduleFieldCount> ScheduleFieldViews(QStringView line);
FieldViews<kOccurrenceFieldCount> OccurrenceFieldViews(QStringView line);
// A value can stand between quotes only when the quoted value holds no "," (the value neither
// contains it, nor starts with ," nor ends with ",); otherwise the line reads back differently.
bool FitsInField(QStringView value);
// True when every field of the line, as read, fits: the line reads back as it was written.
bool SplitsIntoFields(QStringView line);

QString FieldOf(int n, QStringView line);
QString OccurrenceFieldOf(int n, QStringView line);

QString JoinFields(const ScheduleFields& fields);
ScheduleFields ScheduleFieldsOf(QStringView line);
// The line rebuilt from its 22 fields as read.
QString NormaliseScheduleLine(QStringView line);

// Integer fields: decimal, optionally signed, surrounding blanks ignored.
std::optional<int> ParseIntField(QStringView field);
QString BoolFieldText(bool value);

// The line of an item with the given field 8 and field 21 texts.
QString ScheduleLineOf(const TScheduleRecord& record, const QString& field8, const QString& field21);
// A new item: field 8 "FALSE", field 21 "Scheduled".
QString NewItemLine(const TScheduleRecord& record);
// A changed item: field 3 empty, field 8 takes the previous field 21 (so it reads back as pending),
// field 21 unchanged.
QString ChangedItemLine(const TScheduleRecord& record, QStringView previousLine);
// Every field of the line; numbers that do not read are 0, date-times that do not read are 0.
TScheduleRecord ScheduleRecordFromLine(QStringView line);
// What the grid keeps of a line: fields 1, 2, 4, 5, 6, 7 and the status of field 8.
TScheduleRecord GridRecordFromLine(QStringView line);

QString OccurrenceLine(const QString& fileName, TDateTime start, TDateTime stop, const QString& result);

// "<trimmed name> - D<yyyymmdd>_H<hhmm>_D<yyyymmdd>_H<hhmm>", without folder, extension or the
// " - n" that keeps it apart from an item of that name.
QString RecordedFileStem(const QString& scheduleName, TDateTime start, TDateTime stop);
// ".MP3" for record-as 1, ".WMA" for 2, ".WAV" otherwise.
QString RecordedFileExtension(int recordAs);

} // namespace kr::schedules
