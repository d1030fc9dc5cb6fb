// Randomized lines against the loader, the validator, the occurrence rules and the file writers:
// nothing crashes or hangs, malformed lines are marked erroneous, and what is written reads back.
#include "OccurrenceRules.h"
#include "ScheduleListFile.h"
#include "ScheduleRowList.h"
#include "ScheduleTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace kr::schedules::test {
namespace {

// The tests put this seed into the generator, so a run can be repeated with the same lines; the
// second test adds 1 to get a sequence of its own.
constexpr std::uint32_t kSeed = 20250305;
// The loader test makes three kinds of line, so its file holds 9000.
constexpr int kLinesPerKind = 3000;

// Every choice is drawn from one generator, so the order of the calls decides what comes out. An
// added or removed draw changes all the lines made after it, even with the same seed.
class LineMaker {
  public:
    explicit LineMaker(std::uint32_t seed) : random_(seed) {}

    // Both ends are included, so an index into a list needs its size less one as the upper end.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }

    // Text of characters that matter to the layout (quotes, commas, digits, blanks) mixed with
    // letters, many-byte characters and the separator itself; no line breaks.
    QString Text(int maxLength) {
        static const QStringList pieces = {"\"",
                                           ",",
                                           "\",\"",
                                           " ",
                                           "\t",
                                           "'",
                                           "0",
                                           "1",
                                           "9",
                                           "-",
                                           "a",
                                           "Z",
                                           "#",
                                           "/",
                                           ".",
                                           "\u00e9",
                                           "\u97f3",
                                           "\u2013",
                                           QString::fromUtf8("\xf0\x9f\x8e\xb5"),
                                           "\r",
                                           "TRUE",
                                           "Daily",
                                           "Week Days",
                                           "133801632000000000"};
        QString text;
        // The drawn length is where adding stops, not a hard limit: pieces go in whole, and the
        // 18-digit one can take the text up to 17 units past it.
        const int length = Pick(0, maxLength);
        while (text.size() < length)
            text += pieces[Pick(0, static_cast<int>(pieces.size()) - 1)];
        return text;
    }

    // Text that can stand between quotes in a line without forming a separator.
    QString FieldText(int maxLength) {
        for (;;) {
            // The text is redrawn until it is free of separators. The search includes the
            // surrounding quotes because a separator can form at the edge: text starting with a
            // comma and a quote would complete one with the opening quote.
            QString text = Text(maxLength);
            // This must come before the search, since taking out a CR that stands between a quote
            // and a comma can bring a separator together.
            text.remove(u'\r');
            if (!(u'"' + text + u'"').contains(QStringLiteral("\",\"")))
                return text;
        }
    }

    TDateTime Moment(TDateTime from, TDateTime to) {
        // Both ends are dereferenced unchecked, so they must be dates that can be expressed in
        // milliseconds. Drawing whole milliseconds lets the value survive the file's format
        // without rounding.
        const std::int64_t a = *ToMilliseconds(from), b = *ToMilliseconds(to);
        return FromMilliseconds(std::uniform_int_distribution<std::int64_t>(a, b)(random_));
    }

    // A valid item: its name is unique by its number, its times lie in the future and keep the
    // duration rules of its frequency.
    TScheduleRecord ValidItem(int number) {
        static const char* frequencies[] = {"One Time Only", "Daily", "Weekly", "Monthly", "Week Days"};
        TScheduleRecord r = MorningShow();
        r.ItemNumber = QString::number(number);
        r.ScheduleName = QStringLiteral("Item %1 - Radio").arg(number);
        r.Frequency = QLatin1String(frequencies[Pick(0, 4)]);
        r.StartDateTime = DropMilliseconds(Moment(DT(2025, 1, 1), DT(2030, 1, 1)));
        // At most 22 hours, which stays below the 24-hour limit of a daily item and so suits every
        // frequency in the list.
        r.StopDateTime = AddTimeUnits(r.StartDateTime, TimeUnit::Minutes, Pick(1, 22 * 60));
        // The frequency stop is the start's date or up to 400 days later, so it never comes before
        // the first day.
        r.FrequencyStopDate = DateOf(r.StartDateTime) + Pick(0, 400);
        // The range begins at 1 so that at least one week day is set.
        r.WeekDays = Pick(1, 127);
        r.Quality = QStringLiteral("FM Radio");
        r.RecordSourceIndex = Pick(0, 5);
        r.DeviceName = FieldText(20);
        r.LaunchAction = Pick(0, 1);
        // The address is filled in only when the launch action is 1, so that the two fields agree.
        r.LaunchUrl =
            r.LaunchAction == 1 ? QStringLiteral("https://example.org/") + FieldText(30) : QString();
        return r;
    }

    // One to three fields are damaged, but the result may still be valid: a swap can pick the same
    // field twice, and a small number may suit the field it lands in. The test therefore does not
    // expect every mutated line to fail.
    QString Mutated(QString line) {
        ScheduleFields fields = ScheduleFieldsOf(line);
        const int mutations = Pick(1, 3);
        for (int i = 0; i < mutations; ++i) {
            auto& field = fields[static_cast<std::size_t>(Pick(0, 21))];
            switch (Pick(0, 5)) {
            case 0:
                field.clear();
                break;
            case 1:
                field = Text(40);
                break;
            case 2:
                // Without arguments the distribution runs from 0 to the largest 64-bit value, so
                // nearly all of these numbers are too big for an int.
                field = QString::number(std::uniform_int_distribution<std::int64_t>()(random_));
                break;
            case 3:
                field = QString::number(Pick(-5, 200));
                break;
            case 4:
                std::swap(field, fields[static_cast<std::size_t>(Pick(0, 21))]);
                break;
            default:
                // This puts a separator inside a field, so the joined line reads back with at
                // least one field too many.
                field += QStringLiteral("\",\"") + Text(10);
                break;
            }
        }
        line = JoinFields(fields);
        if (Chance(20))
            line.truncate(Pick(0, static_cast<int>(line.size())));
        return line;
    }

    std::mt19937 random_;
};

std::size_t SeparatorsIn(const QString& line) {
    std::size_t count = 0;
    // The search starts at 1 to pass over the line's opening quote and then jumps past each match,
    // so overlapping separators count once: a quote, comma, quote, comma, quote in a row is one
    // separator, not two. A line with 22 fields gives 21.
    for (qsizetype from = 1;; ++count) {
        const qsizetype at = line.indexOf(QStringLiteral("\",\""), from);
        if (at < 0)
            return count;
        from = at + 3;
    }
}

TEST(ScheduleFuzz, LoaderAndValidatorMarkEveryMalformedLine) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    LineMaker make(kSeed);
    QStringList lines;
    // Each pass adds garbage, a mutated line and a valid line in that order. The check on every
    // third row below depends on it.
    for (int i = 0; i < kLinesPerKind; ++i) {
        // Garbage, without line breaks and not ending in CR (a file line loses its final CR).
        QString garbage = make.Text(300);
        garbage.remove(u'\r');
        if (make.Chance(50))
            garbage.prepend(u'"');
        lines << garbage;
        // Numbers from 100000 up keep the names of these items apart from those of the valid ones,
        // which use 1 to 3000.
        lines << make.Mutated(NewItemLine(make.ValidItem(100000 + i)));
        lines << NewItemLine(make.ValidItem(i + 1));
    }

    QTemporaryDir root;
    const QString folder = root.path() + "/data/";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The inner block closes the file, and so flushes it, before the store loads it.
        QFile file(folder + kScheduleListFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    }

    RecordingSink sink;
    ScheduleRowList grid;
    // The clock is fixed at 1 December 2024, before the earliest start that ValidItem can draw, so
    // the valid lines do not become outdated as real time goes on. The store below gets the same
    // clock.
    ScheduleValidator validator(grid, root.path() + "/", sink, [] { return DT(2024, 12, 1); });
    ScheduleListFile store(folder, sink, [] { return DT(2024, 12, 1); });
    ASSERT_TRUE(store.LoadScheduleList(grid, validator));
    // Malformed lines keep their rows and are not dropped, which is what lets a row be matched to
    // its line below.
    ASSERT_EQ(grid.ItemRowCount(), lines.size());
    EXPECT_TRUE(sink.shown.empty());

    int marked = 0;
    const TDateTime now = DT(2026, 6, 15, 12);
    for (int row = 1; row <= grid.ItemRowCount(); ++row) {
        // Rows count from 1 and the list from 0.
        const QString& line = lines[row - 1];
        const bool hasError = grid.RowAt(row).status.HasError;
        marked += hasError;
        SCOPED_TRACE(line.toStdString());
        // A line that does not hold exactly 22 fields can never pass.
        if (SeparatorsIn(line) != kScheduleFieldCount - 1) {
            ASSERT_TRUE(hasError);
        }
        // Every third line was left valid.
        if (row % 3 == 0) {
            ASSERT_FALSE(hasError);
        }
        // The loader decides as the validator does on the normalised line.
        const QString normalised = NormaliseScheduleLine(line);
        const int code =
            validator.ValidateScheduleLine(normalised, false, row, ValidationMode::Load, true).code;
        // Code 47 is left out of the comparison; for any other code, the loader's mark must be set
        // exactly when the code is not 0.
        if (code != 47) {
            ASSERT_EQ(hasError, code != 0);
        }

        // The dialog's checks and the rules of time run on anything without harm.
        validator.ValidateScheduleLine(line, true, -1, ValidationMode::Add, false);
        // The moment of 15 June 2026 lies inside the range of the drawn starts, so some items have
        // already begun and others have not.
        const Occurrence o = OccurrenceToday(line, now);
        if (o.due) {
            ASSERT_EQ(DayNumber(o.start), DayNumber(now));
        }
        const TDateTime next = NextStart(line, now);
        // Only periodic lines with a known frequency are held to a start after now. For other
        // lines the call is made just to see that it returns.
        if (next != 0 && IsPeriodic(FieldOf(Field::Frequency, line)) &&
            FrequencyOf(FieldOf(Field::Frequency, line)) != Frequency::Unknown) {
            ASSERT_GT(next, now);
        }
    }
    EXPECT_GT(marked, kLinesPerKind); // all garbage and most mutations
}

TEST(ScheduleFuzz, WrittenLinesReadBackAsNormalised) {
    LineMaker make(kSeed + 1);
    QTemporaryDir root;
    RecordingSink sink;
    ScheduleListFile store(root.path() + "/data", sink);
    // This list mirrors the file: every change to the store is repeated here, and the two are
    // compared line by line at the end.
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        QString line = make.Chance(50) ? make.Mutated(NewItemLine(make.ValidItem(i))) : make.Text(200);
        line.remove(u'\r');
        // An empty list leaves nothing to replace or delete, so the first action is an append.
        // Afterwards two of the four choices append and one deletes, so the list tends to grow.
        const int action = expected.isEmpty() ? 0 : make.Pick(0, 3);
        const int index = expected.isEmpty() ? 0 : make.Pick(0, static_cast<int>(expected.size()) - 1);
        switch (action) {
        case 0:
        case 1:
            ASSERT_EQ(store.AppendItemLine(line), 0);
            // The store writes the normalised form, so the raw line would be the wrong thing to
            // expect.
            expected << NormaliseScheduleLine(line);
            break;
        case 2:
            ASSERT_EQ(store.ReplaceItemLine(index, line), 0);
            expected[index] = NormaliseScheduleLine(line);
            break;
        default:
            ASSERT_EQ(store.DeleteItemLine(index), 0);
            // Later lines move up by one, as they must in the file; otherwise the following
            // replacements would hit different lines in the two.
            expected.removeAt(index);
            break;
        }
    }
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ(store.ReadItemLine(i).line, expected[i]) << i;

    // Every field of random records survives the file.
    for (int i = 0; i < 2000; ++i) {
        TScheduleRecord r;
        // FieldText keeps separators out of every text field. One inside a value would shift all
        // the fields behind it when the line is split again.
        r.ItemNumber = make.FieldText(6);
        r.ScheduleName = make.FieldText(40);
        r.RecordedFile = make.FieldText(60);
        // These are the first and last moments that the file's time format can hold, down to the
        // millisecond.
        r.StartDateTime = make.Moment(DT(1601, 1, 1), DT(9999, 12, 31, 23, 59, 59, 999));
        r.StopDateTime = make.Moment(DT(1601, 1, 1), DT(9999, 12, 31, 23, 59, 59, 999));
        r.FrequencyStopDate = make.Moment(DT(1601, 1, 1), DT(9999, 12, 31));
        r.Frequency = make.FieldText(12);
        r.RecordSourceIndex = make.Pick(-1000, 1000);
        r.Quality = make.FieldText(10);
        r.Stereo = make.Chance(50);
        r.LaunchAction = make.Pick(0, 2);
        r.LaunchUrl = make.FieldText(50);
        r.LaunchProgram = make.FieldText(50);
        r.RecordAs = make.Pick(0, 2);
        r.EncoderName = make.FieldText(20);
        r.EncoderFormatIndex = make.Pick(0, 40);
        r.WeekDays = make.Pick(0, 127);
        r.DeviceIndex = make.Pick(-1, 9);
        r.DeviceName = make.FieldText(30);
        r.AfterRecordAction = make.Pick(0, 1);
        const QString line = ScheduleLineOf(r, QStringLiteral("FALSE"), make.FieldText(10));
        // The whole record is compared, so a field that is lost, swapped or rounded on its way
        // through the line fails here, and the line is printed with it.
        ASSERT_EQ(ScheduleRecordFromLine(line), r) << line.toStdString();
    }
    EXPECT_TRUE(sink.shown.empty());
}

} // namespace
} // namespace kr::schedules::test
