// Lines of the schedule list and occurrence list files: field reading, normalisation, building,
// the record round trip, the status vocabulary and the recorded file's base name.
#include "ScheduleNames.h"
#include "ScheduleRowList.h"
#include "ScheduleTestSupport.h"

namespace kr::schedules::test {
namespace {

// Checks, in memory, how schedule items become lines of 22 quoted fields and back again. Records
// go out through the line builders and return through the full reader or the shorter grid reader,
// and single fields are picked out by number to see what was stored. Further checks cover the
// words that stand for a status and the name given to a recorded file, which depends on the
// schedules already in a grid. The tests share no state, and several start from the same
// MorningShow record.
QString FullLine() {
    QStringList fields;
    for (int n = 1; n <= 22; ++n)
        fields << QStringLiteral("f%1").arg(n);
    return u'"' + fields.join(QStringLiteral("\",\"")) + u'"';
}

// A field ends at the next "," after its start. In the line ",","2","3" the text from the second
// character on is ,","2" and so on, so the first separator found there leaves a single comma as
// field 1. Searching from the first character would match at once and lose that value.
TEST(ScheduleLine, FieldsAreReadBetweenSeparators) {
    const struct {
        QString line;
        std::vector<std::pair<int, QString>> expected; // field number and its text
    } cases[] = {
        {FullLine(), {{1, "f1"}, {2, "f2"}, {11, "f11"}, {21, "f21"}, {22, "f22"}}},
        // The last field present in a short line has no closing separator: it reads as empty.
        {R"("1","Name","x")", {{1, "1"}, {2, "Name"}, {3, ""}, {4, ""}, {22, ""}}},
        {R"("only")", {{1, ""}, {2, ""}, {22, ""}}},
        {"", {{1, ""}, {22, ""}}},
        {R"(")", {{1, ""}}},
        // Field 1 starts after the opening quote, so a value "," there is its own text.
        {R"(",","2","3")", {{1, ","}, {2, "2"}, {3, ""}}},
        {R"("1",",","3","4")", {{1, "1"}, {2, ","}, {3, "3"}}},
        // No escaping: quotes, single quotes and commas are plain characters of a field.
        {R"("1","it's, ""quoted""","3")", {{1, "1"}, {2, "it's, \"\"quoted\"\""}}},
        // A value holding "," splits into two fields and pushes the rest into field 22.
        {R"("1","a","b","3","4","5","6","7","8","9","10","11","12","13","14","15","16","17","18","19","20","21","22")",
         {{2, "a"}, {3, "b"}, {4, "3"}, {21, "20"}, {22, "21\",\"22"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        for (const auto& [n, text] : c.expected)
            EXPECT_EQ(FieldOf(n, c.line), text) << "field " << n;
    }
    // A value that cannot stand between quotes garbles the line; the check sees it afterwards.
    TScheduleRecord r = MorningShow();
    for (const char* fine : {",", "\"", "a,b", "\"quoted\"", "x\"", ",y"}) {
        r.LaunchUrl = QLatin1String(fine);
        EXPECT_TRUE(SplitsIntoFields(NewItemLine(r))) << fine;
        EXPECT_EQ(ScheduleRecordFromLine(NewItemLine(r)), r) << fine;
    }
    // The three values hold a separator outright, complete one with their closing quote, or
    // complete one with their opening quote. For example a", followed by its closing quote spells
    // a",", so a reader would end the field after the a.
    for (const char* bad : {R"(a","b)", R"(a",)", R"(,"b)"}) {
        r.LaunchUrl = QLatin1String(bad);
        EXPECT_FALSE(FitsInField(r.LaunchUrl)) << bad;
        EXPECT_FALSE(SplitsIntoFields(NewItemLine(r))) << bad;
    }
    // Numbers just outside 1 to 22 give empty text. QString() also equals a non-null empty string,
    // so this does not tell the two apart.
    EXPECT_EQ(FieldOf(0, FullLine()), QString());
    EXPECT_EQ(FieldOf(23, FullLine()), QString());
}

TEST(ScheduleLine, OccurrenceFields) {
    const QString line =
        OccurrenceLine(QStringLiteral("Show - D20250305_H0630_D20250305_H0800.WAV"), DT(2025, 3, 5, 6, 30),
                       DT(2025, 3, 5, 8), QStringLiteral("Recording"));
    // Times are written as counts of 100 ns. The two differ by 54000000000, which is 5400 seconds
    // or the 90 minutes from 06:30 to 08:00, and they match the wall-clock times read as UTC, with
    // no zone offset.
    EXPECT_EQ(line, QStringLiteral(R"("Show - D20250305_H0630_D20250305_H0800.WAV","133856298000000000",)"
                                   R"("133856352000000000","Recording")"));
    EXPECT_EQ(OccurrenceFieldOf(1, line), QStringLiteral("Show - D20250305_H0630_D20250305_H0800.WAV"));
    EXPECT_EQ(ParseFileTimeText(OccurrenceFieldOf(2, line)), DT(2025, 3, 5, 6, 30));
    EXPECT_EQ(ParseFileTimeText(OccurrenceFieldOf(3, line)), DT(2025, 3, 5, 8));
    EXPECT_EQ(OccurrenceFieldOf(4, line), QStringLiteral("Recording"));
    // With three values the fourth field is empty, while in the full line above it is read up to
    // the closing quote.
    EXPECT_EQ(OccurrenceFieldOf(4, QStringLiteral(R"("a","b","c")")), QString());
}

TEST(ScheduleLine, NormalisationRebuildsTwentyTwoFields) {
    const QString shortLine = QStringLiteral(R"("4","Name","Recorded","133801632000000000")");
    // The fourth value, a start time, is followed by no separator, so it reads as empty and is
    // dropped. Three filled and nineteen empty fields remain, and a second pass must change
    // nothing more.
    const QString normalised = NormaliseScheduleLine(shortLine);
    EXPECT_EQ(
        normalised,
        QStringLiteral(R"("4","Name","Recorded","","","","","","","","","","","","","","","","","","","")"));
    EXPECT_EQ(NormaliseScheduleLine(normalised), normalised);
    EXPECT_EQ(NormaliseScheduleLine(FullLine()), FullLine());
}

TEST(ScheduleLine, EveryFieldOfARecordRoundTrips) {
    TScheduleRecord r;
    r.ItemNumber = QStringLiteral("12");
    r.ScheduleName = QStringLiteral("Nachtkonzert – Ö1 'live', part 2");
    r.RecordedFile = QStringLiteral("/home/u/Music/Kelvra Record Trial Files/x.MP3");
    // The 125 milliseconds are 1250000 units of 100 ns, so a writer that cut times to whole
    // seconds would fail here.
    r.StartDateTime = DT(2025, 1, 1, 23, 0, 0, 125);
    r.StopDateTime = DT(2025, 1, 2, 1, 0, 30);
    r.FrequencyStopDate = DT(2025, 12, 31);
    r.Frequency = QStringLiteral("Week Days");
    r.RecordSourceIndex = 3;
    r.Quality = QStringLiteral("FM Radio");
    r.Stereo = true;
    r.LaunchAction = 2;
    r.LaunchUrl = QString();
    r.LaunchProgram = QStringLiteral("/usr/bin/env --debug");
    r.RecordAs = 1;
    r.EncoderName = QStringLiteral("LAME MP3 Encoder");
    r.EncoderFormatIndex = 14;
    // Two bits, together 18, so a reader that kept just one of them would be noticed.
    r.WeekDays = 2 | 16;
    r.DeviceIndex = 1;
    r.DeviceName = QStringLiteral("Remapped kr_speakers.monitor");
    r.AfterRecordAction = 1;

    // The text for field 8 is passed beside the record, so each case pairs it with the status the
    // reader must derive from it.
    const struct {
        const char* field8;
        std::int32_t status;
    } statuses[] = {{"FALSE", kStatusPending},
                    {"TRUE", kStatusDone},
                    {"NOT_RECORDED", kStatusNotRecorded},
                    {"PARTIALY_RECORDED", kStatusPartiallyRecorded}};
    for (const auto& s : statuses) {
        TScheduleRecord expected = r;
        expected.Status = s.status;
        const QString line = ScheduleLineOf(expected, QLatin1String(s.field8), QStringLiteral("Scheduled"));
        EXPECT_EQ(ScheduleRecordFromLine(line), expected) << s.field8;
        EXPECT_EQ(FieldOf(Field::LastResult, line), QStringLiteral("Scheduled"));
    }

    // The other booleans and actions, and a negative number.
    r.Stereo = false;
    r.LaunchAction = 1;
    r.LaunchUrl = QStringLiteral("https://radio.example/stream?a=1&b=2");
    r.LaunchProgram.clear();
    r.AfterRecordAction = 0;
    r.RecordSourceIndex = -1;
    // NewItemLine puts FALSE into field 8, which reads back as pending. The records compare equal
    // because r still has its default status.
    EXPECT_EQ(ScheduleRecordFromLine(NewItemLine(r)), r);
    EXPECT_EQ(FieldOf(Field::RecordSource, NewItemLine(r)), QStringLiteral("-1"));
    EXPECT_EQ(FieldOf(Field::Stereo, NewItemLine(r)), QStringLiteral("FALSE"));
}

TEST(ScheduleLine, NewAndChangedItemLines) {
    const TScheduleRecord r = MorningShow();
    const QString added = NewItemLine(r);
    EXPECT_EQ(added,
              QStringLiteral(R"("1","Morning Show","Morning Show - D20250305_H0630_D20250305_H0800",)"
                             R"("133856298000000000","133856352000000000","133882848000000000",)"
                             R"("One Time Only","FALSE","0","CD","TRUE","0","","","0","","0","127","0",)"
                             R"("Monitor of kr_speakers","Scheduled","0")"));

    const QString previous =
        LineWith(r, {{Field::Status, "TRUE"}, {Field::LastResult, "Recorded Successfully"}});
    TScheduleRecord changed = r;
    changed.ScheduleName = QStringLiteral("Morning Show Long");
    // The last result of the previous line goes into both field 8 and field 21. Field 8 then holds
    // no known status word, so the item reads as pending again, and the recorded file is cleared.
    const QString line = ChangedItemLine(changed, previous);
    EXPECT_EQ(FieldOf(Field::RecordedFile, line), QString());
    EXPECT_EQ(FieldOf(Field::Status, line), QStringLiteral("Recorded Successfully"));
    EXPECT_EQ(FieldOf(Field::LastResult, line), QStringLiteral("Recorded Successfully"));
    EXPECT_EQ(FieldOf(Field::ScheduleName, line), QStringLiteral("Morning Show Long"));
    EXPECT_EQ(GridRecordFromLine(line).Status, kStatusPending);
}

TEST(ScheduleLine, GridKeepsOnlyItsFields) {
    const TScheduleRecord r = MorningShow();
    // The grid reader leaves the file, quality and device empty. Code that needs them has to read
    // the whole line with ScheduleRecordFromLine.
    const TScheduleRecord grid = GridRecordFromLine(LineWith(r, {{Field::Status, "PARTIALY_RECORDED"}}));
    EXPECT_EQ(grid.ItemNumber, r.ItemNumber);
    EXPECT_EQ(grid.ScheduleName, r.ScheduleName);
    EXPECT_EQ(grid.StartDateTime, r.StartDateTime);
    EXPECT_EQ(grid.StopDateTime, r.StopDateTime);
    EXPECT_EQ(grid.FrequencyStopDate, r.FrequencyStopDate);
    EXPECT_EQ(grid.Frequency, r.Frequency);
    EXPECT_EQ(grid.Status, kStatusPartiallyRecorded);
    EXPECT_EQ(grid.RecordedFile, QString());
    EXPECT_EQ(grid.Quality, QString());
    EXPECT_EQ(grid.DeviceName, QString());
}

TEST(ScheduleStatus, ReadAndWriteTables) {
    // Case is ignored, but the spelling with one L is the one that counts. The spelling with two
    // falls through to pending like any unknown word, so respelling the stored word would turn
    // saved items into pending ones.
    const struct {
        const char* field8;
        std::int32_t status;
    } read[] = {{"COMPLETED", kStatusDone},
                {"completed", kStatusDone},
                {"TRUE", kStatusDone},
                {"PENDING", kStatusPending},
                {"NOT_RECORDED", kStatusNotRecorded},
                {"PARTIALY_RECORDED", kStatusPartiallyRecorded},
                {"partialy_recorded", kStatusPartiallyRecorded},
                {"PARTIALLY_RECORDED", kStatusPending},
                {"FALSE", kStatusPending},
                {"Scheduled", kStatusPending},
                {"Recording", kStatusPending},
                {"", kStatusPending}};
    for (const auto& c : read)
        EXPECT_EQ(StatusFromListField(QString::fromLatin1(c.field8)), c.status) << c.field8;

    // An aborted recording is stored as TRUE and so reads back as done. FALSE and PENDING differ
    // in the file, yet both read back as pending.
    const struct {
        const char* event;
        const char* field8;
    } write[] = {{"Recorded Successfully", "TRUE"},
                 {"recorded successfully", "TRUE"},
                 {"User Aborted", "TRUE"},
                 {"Recording", "FALSE"},
                 {"Partially Recorded", "PARTIALY_RECORDED"},
                 {"Not Recorded", "NOT_RECORDED"},
                 {"Scheduled", "PENDING"},
                 {"anything", "PENDING"}};
    for (const auto& c : write)
        EXPECT_EQ(ListFieldForEvent(QString::fromLatin1(c.event)), QLatin1String(c.field8)) << c.event;

    const struct {
        std::int32_t status;
        const char* text;
        int image;
    } shown[] = {{kStatusPending, "Pending", 32},
                 {kStatusDone, "Done", 1},
                 {kStatusNotRecorded, "Not Recorded", 2},
                 {kStatusPartiallyRecorded, "Partially Recorded", 35}};
    for (const auto& c : shown) {
        EXPECT_EQ(StatusText(c.status), QLatin1String(c.text));
        EXPECT_EQ(StatusFromText(QString::fromLatin1(c.text)), c.status);
        EXPECT_EQ(StatusImageIndex(c.status), c.image);
    }
    EXPECT_EQ(StatusFromText(u"Recording"), kStatusPending);
}

TEST(RecordedFileName, BaseNameOfTheItemAndItsTimes) {
    ScheduleRowList grid;
    // The 59 seconds are cut off, not rounded up, so the name says H0630.
    const TDateTime start = DT(2024, 3, 5, 6, 30, 59);
    const TDateTime stop = DT(2024, 3, 5, 8, 0);
    const QString expected = QStringLiteral("Morning Show - D20240305_H0630_D20240305_H0800");
    EXPECT_EQ(RecordedFileBaseName(grid, QStringLiteral("  Morning Show "), start, stop), expected);

    // A schedule bearing that very name pushes the file to the first free number.
    TScheduleRecord other = MorningShow();
    other.ScheduleName = expected;
    grid.AddItemRow(other, false);
    // Candidates are compared with the schedule names in the grid: the plain name is taken, so " -
    // 1" is used, and once that is taken too, " - 2".
    EXPECT_EQ(RecordedFileBaseName(grid, QStringLiteral("Morning Show"), start, stop), expected + " - 1");
    other.ScheduleName = expected + " - 1";
    other.ItemNumber = QStringLiteral("2");
    grid.AddItemRow(other, false);
    EXPECT_EQ(RecordedFileBaseName(grid, QStringLiteral("Morning Show"), start, stop), expected + " - 2");

    EXPECT_EQ(RecordedFileStem(QStringLiteral("Late"), DT(2024, 12, 31, 23, 0), DT(2025, 1, 1, 1, 5)),
              QStringLiteral("Late - D20241231_H2300_D20250101_H0105"));
    EXPECT_EQ(RecordedFileExtension(0), QStringLiteral(".WAV"));
    EXPECT_EQ(RecordedFileExtension(1), QStringLiteral(".MP3"));
    EXPECT_EQ(RecordedFileExtension(2), QStringLiteral(".WMA"));
    // A format number outside the known ones falls back to .WAV.
    EXPECT_EQ(RecordedFileExtension(7), QStringLiteral(".WAV"));
}

} // namespace
} // namespace kr::schedules::test
