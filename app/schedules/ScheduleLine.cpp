/*
 * Turns schedule list lines into records and back, and builds occurrence lines and the names of
 * recorded files. Fields are parted by quote, comma, quote and nothing is escaped, so values
 * holding that sequence must be kept out beforehand with FitsInField. Reading goes through one
 * splitter that yields views into the line, valid only as long as the line's text. Fields that are
 * missing or unreadable turn into empty text, 0 or false instead of an error.
 */
#include "ScheduleLine.h"

#include <algorithm>

namespace kr::schedules {

namespace {

constexpr QStringView kSeparator = u"\",\"";

// The scheduler splits lines on every tick: a plain scan for the three characters is several
// times faster here than the general substring search.
qsizetype FindSeparator(QStringView line, qsizetype from) {
    const char16_t* text = line.utf16();
    // The bound leaves room for three characters, so shorter lines give -1.
    for (qsizetype i = from; i + 2 < line.size(); ++i)
        if (text[i] == u'"' && text[i + 1] == u',' && text[i + 2] == u'"')
            return i;
    return -1;
}

// Separators are found left to right without overlapping, after the opening quote.
template <std::size_t N> FieldViews<N> SplitFields(QStringView line) {
    std::array<qsizetype, N - 1> separators{};
    std::size_t found = 0;
    // Starts at 1 to pass the opening quote and goes on behind each separator found, so two
    // matches never share a quote.
    for (qsizetype from = 1; found < N - 1; ++found) {
        const qsizetype at = FindSeparator(line, from);
        if (at < 0)
            break;
        separators[found] = at;
        from = at + kSeparator.size();
    }
    FieldViews<N> fields{};
    for (std::size_t n = 1; n <= N; ++n) {
        // A field needs a mark on both sides. With three fields wanted, "a","b" has one separator:
        // field 1 is a, while b has no closing separator and stays empty.
        const bool hasOpening = n == 1 || n - 1 <= found;
        const bool hasClosing = n == N || n <= found;
        if (!hasOpening || !hasClosing)
            continue;
        const qsizetype begin = n == 1 ? 1 : separators[n - 2] + kSeparator.size();
        // The last field runs up to the closing quote, so surplus separators remain inside it.
        const qsizetype end = n == N ? line.size() - 1 : separators[n - 1];
        // A line too short for both quotes gives an end at or below begin, which must not reach
        // sliced.
        if (end > begin)
            fields[n - 1] = line.sliced(begin, end - begin);
    }
    return fields;
}

// n counts from 1; outside 1 to N the result is empty. The whole line is split on each call, so
// for several fields ScheduleFieldViews is cheaper.
template <std::size_t N> QString FieldAt(int n, QStringView line) {
    if (n < 1 || n > static_cast<int>(N))
        return {};
    return SplitFields<N>(line)[static_cast<std::size_t>(n - 1)].toString();
}

// Unreadable fields become 0.0, midnight on 30 December 1899.
TDateTime DateTimeField(QStringView field) {
    return ParseFileTimeText(field).value_or(0.0);
}

int IntField(QStringView field) {
    return ParseIntField(field).value_or(0);
}

QString TwoDigits(int value) {
    return PadLeftZeros(QString::number(value), 2);
}

// 1 January 2025 06:00 gives D20250101_H0600. A date that cannot be decoded falls back to the
// default parts, D18991230_H0000.
QString StampOf(TDateTime dt) {
    const DateTimeParts p = DecodeDateTime(dt).value_or(DateTimeParts{});
    return QStringLiteral("D") + QString::number(p.year) + TwoDigits(p.month) + TwoDigits(p.day) +
           QStringLiteral("_H") + TwoDigits(p.hour) + TwoDigits(p.minute);
}

} // namespace

FieldViews<kScheduleFieldCount> ScheduleFieldViews(QStringView line) {
    return SplitFields<kScheduleFieldCount>(line);
}

FieldViews<kOccurrenceFieldCount> OccurrenceFieldViews(QStringView line) {
    return SplitFields<kOccurrenceFieldCount>(line);
}

// Besides the separator itself, partial ones at the ends are refused, as they complete one with
// the neighbouring quotes: the value x", before a separator would be read back as x.
bool FitsInField(QStringView value) {
    return !value.contains(kSeparator) && !value.startsWith(u",\"") && !value.endsWith(u"\",");
}

// Surplus separators sit in the last field and make this false; fields missing from a short line
// are empty and pass.
bool SplitsIntoFields(QStringView line) {
    const auto fields = ScheduleFieldViews(line);
    return std::all_of(fields.begin(), fields.end(), FitsInField);
}

QString FieldOf(int n, QStringView line) {
    return FieldAt<kScheduleFieldCount>(n, line);
}

QString OccurrenceFieldOf(int n, QStringView line) {
    return FieldAt<kOccurrenceFieldCount>(n, line);
}

QString JoinFields(const ScheduleFields& fields) {
    qsizetype length = 2 + static_cast<qsizetype>(fields.size() - 1) * kSeparator.size();
    for (const QString& field : fields)
        length += field.size();
    QString line;
    line.reserve(length);
    line += u'"';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += kSeparator;
        line += fields[i];
    }
    line += u'"';
    return line;
}

ScheduleFields ScheduleFieldsOf(QStringView line) {
    const auto views = ScheduleFieldViews(line);
    ScheduleFields fields;
    for (std::size_t i = 0; i < views.size(); ++i)
        fields[i] = views[i].toString();
    return fields;
}

// Gives a line the full number of fields; missing ones become empty.
QString NormaliseScheduleLine(QStringView line) {
    return JoinFields(ScheduleFieldsOf(line));
}

// Empty for blank text, other characters or a number beyond int; blanks around the number are
// allowed.
std::optional<int> ParseIntField(QStringView field) {
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString BoolFieldText(bool value) {
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// The order of this list is the field numbering that the readers rely on. The record's Status is
// not written; fields 8 and 21 come from the caller.
QString ScheduleLineOf(const TScheduleRecord& r, const QString& field8, const QString& field21) {
    return JoinFields({
        r.ItemNumber,
        r.ScheduleName,
        r.RecordedFile,
        FileTimeText(r.StartDateTime),
        FileTimeText(r.StopDateTime),
        FileTimeText(r.FrequencyStopDate),
        r.Frequency,
        field8,
        QString::number(r.RecordSourceIndex),
        r.Quality,
        BoolFieldText(r.Stereo),
        QString::number(r.LaunchAction),
        r.LaunchUrl,
        r.LaunchProgram,
        QString::number(r.RecordAs),
        r.EncoderName,
        QString::number(r.EncoderFormatIndex),
        QString::number(r.WeekDays),
        QString::number(r.DeviceIndex),
        r.DeviceName,
        field21,
        QString::number(r.AfterRecordAction),
    });
}

QString NewItemLine(const TScheduleRecord& record) {
    return ScheduleLineOf(record, QStringLiteral("FALSE"), QLatin1String(EventText::kScheduled));
}

// Clears the recorded file in a copy of the record, and puts the last result of the previous line
// in both field 8 and field 21.
QString ChangedItemLine(const TScheduleRecord& record, QStringView previousLine) {
    TScheduleRecord changed = record;
    changed.RecordedFile.clear();
    const QString lastResult = FieldOf(Field::LastResult, previousLine);
    return ScheduleLineOf(changed, lastResult, lastResult);
}

// Other members keep their defaults. ScheduleRecordFromLine starts from this record and adds the
// rest.
TScheduleRecord GridRecordFromLine(QStringView line) {
    const auto f = ScheduleFieldViews(line);
    auto field = [&f](int n) { return f[static_cast<std::size_t>(n - 1)]; };
    TScheduleRecord r;
    r.ItemNumber = field(Field::ItemNumber).toString();
    r.ScheduleName = field(Field::ScheduleName).toString();
    r.StartDateTime = DateTimeField(field(Field::Start));
    r.StopDateTime = DateTimeField(field(Field::Stop));
    r.FrequencyStopDate = DateTimeField(field(Field::FrequencyStop));
    r.Frequency = field(Field::Frequency).toString();
    r.Status = StatusFromListField(field(Field::Status));
    return r;
}

TScheduleRecord ScheduleRecordFromLine(QStringView line) {
    const auto f = ScheduleFieldViews(line);
    auto field = [&f](int n) { return f[static_cast<std::size_t>(n - 1)]; };
    TScheduleRecord r = GridRecordFromLine(line);
    r.RecordedFile = field(Field::RecordedFile).toString();
    r.RecordSourceIndex = IntField(field(Field::RecordSource));
    r.Quality = field(Field::Quality).toString();
    r.Stereo = field(Field::Stereo).compare(u"TRUE", Qt::CaseInsensitive) == 0;
    r.LaunchAction = IntField(field(Field::LaunchAction));
    r.LaunchUrl = field(Field::LaunchUrl).toString();
    r.LaunchProgram = field(Field::LaunchProgram).toString();
    r.RecordAs = IntField(field(Field::RecordAs));
    r.EncoderName = field(Field::EncoderName).toString();
    r.EncoderFormatIndex = IntField(field(Field::EncoderFormat));
    r.WeekDays = IntField(field(Field::WeekDays));
    r.DeviceIndex = IntField(field(Field::DeviceIndex));
    r.DeviceName = field(Field::DeviceName).toString();
    r.AfterRecordAction = IntField(field(Field::AfterRecordAction));
    return r;
}

QString OccurrenceLine(const QString& fileName, TDateTime start, TDateTime stop, const QString& result) {
    QString line;
    for (const QString& field : {fileName, FileTimeText(start), FileTimeText(stop), result}) {
        // The line is empty only before the first field; afterwards it holds at least the opening
        // quote, so an empty fileName is still followed by a separator.
        line += line.isEmpty() ? QStringView(u"\"") : kSeparator;
        line += field;
    }
    return line + u'"';
}

// A schedule News from 06:00 to 07:00 on 1 January 2025 gives "News -
// D20250101_H0600_D20250101_H0700". Seconds are left out.
QString RecordedFileStem(const QString& scheduleName, TDateTime start, TDateTime stop) {
    return scheduleName.trimmed() + QStringLiteral(" - ") + StampOf(start) + u'_' + StampOf(stop);
}

// Codes other than 1 and 2 get the WAVE extension.
QString RecordedFileExtension(int recordAs) {
    switch (recordAs) {
    case 1:
        return QStringLiteral(".MP3");
    case 2:
        return QStringLiteral(".WMA");
    default:
        return QStringLiteral(".WAV");
    }
}

} // namespace kr::schedules
