// Which items are accepted: every code of the line validation in its order, the start-spacing
// question, unique names for new items and the program text of a launch.
#include "ScheduleValidator.h"
#include "ProgramText.h"
#include "ScheduleNames.h"
#include "ScheduleRowList.h"
#include "ScheduleTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace kr::schedules::test {
namespace {

// Fixture for the validator: each test gets its own temporary recordings folder, a grid whose row
// 1 already holds item 7, "Taken Name", and a sink that records messages instead of showing them.
// A test may add rows or change the sink's answer without affecting other tests, because gtest
// builds a new fixture object for each one.
class Validation : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        recordings_ = folder_.path() + "/";
        // Both extensions are needed: code 34 is expected once for the item's default recording
        // format and once with RecordAs "1" and an encoder, and the files must be there before a
        // validator looks for them.
        Touch(recordings_ + "Existing Show.WAV");
        Touch(recordings_ + "Existing Show.MP3");
        program_ = recordings_ + "tool";
        Touch(program_);
        QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Item number 7 differs from the "1" that MorningShow() gives, so a test can tell the
        // number of the line being checked from that of the item it clashes with.
        TScheduleRecord taken = MorningShow();
        taken.ItemNumber = QStringLiteral("7");
        taken.ScheduleName = QStringLiteral("Taken Name");
        grid_.AddItemRow(taken, false);
    }

    // Opening for writing is enough to create an empty file; the tests need its presence, not its
    // content. The ASSERT ends only this helper, so SetUp goes on after a failure, though the test
    // is still marked as failed.
    static void Touch(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The clock is fixed at 1 March 2025, 12:00, so the past-time checks give the same result on
    // whatever day the tests run. The folder is a parameter because the path-length case needs a
    // different one.
    ScheduleValidator ValidatorIn(const QString& folder) {
        return ScheduleValidator(grid_, folder, sink_, [] { return DT(2025, 3, 1, 12); });
    }

    // The directory is deleted with its content when this object is destroyed, so the files last
    // exactly as long as the test.
    QTemporaryDir folder_;
    QString recordings_;
    QString program_;
    ScheduleRowList grid_;
    RecordingSink sink_;
};

// One case per code, in the order the checks run; each case breaks only its own rule.
TEST_F(Validation, EachCheckReturnsItsCode) {
    const TScheduleRecord base = MorningShow();
    // 242 characters with both slashes. The 16-character name used with it makes 258 before any
    // extension, which is refused with code 3; the folder need not exist for that.
    const QString longFolder = "/" + QString(240, u'x') + "/";
    const QString longProgram = "/" + QString(300, u'p');
    // 28 February 09:00 lies before the fixed clock and 5 March 09:00 after it. In the cases for
    // 183 and 186 the stop is also earlier than the start, which alone would give 48, so they also
    // show that the past-time checks come first.
    const QString past = FileTime(DT(2025, 2, 28, 9));
    const QString future = FileTime(DT(2025, 3, 5, 9));

    // The defaults describe loading a stored line: no past-time checks and no look for an existing
    // file. An empty folder stands for recordings_. Codes 35, 36 and 37 occur twice, since an
    // empty field is caught early and an unreadable time only after all the fields have been
    // checked for presence. The duration cases sit exactly on the refused bound: 5 March 06:30 to
    // 15 April 22:30 is 41 days and 16 hours, or 1000:00; a daily item may not last 24:00, nor a
    // weekly one 168:00.
    const struct {
        int code;
        QString line;
        bool checkPastTimes = false;
        ValidationMode mode = ValidationMode::Load;
        bool skipFileCheck = true;
        QString folder = {};
    } cases[] = {
        {31, LineWith(base, {{Field::ItemNumber, ""}})},
        {32, LineWith(base, {{Field::ScheduleName, "   "}})},
        {33, LineWith(base, {{Field::ScheduleName, "News #1"}})},
        {33, LineWith(base, {{Field::ScheduleName, "News \u2013 Evening"}})},
        {194, LineWith(base, {{Field::ScheduleName, QString(131, u'n')}})},
        {194, LineWith(base, {{Field::ScheduleName, QString(67, u'\u97f3')}})}, // 201 bytes in UTF-8
        {3, LineWith(base, {{Field::ScheduleName, QString(16, u'n')}}), false, ValidationMode::Load, true,
         longFolder},
        {34, LineWith(base, {{Field::ScheduleName, "Existing Show"}}), false, ValidationMode::Add, false},
        {34,
         LineWith(
             base,
             {{Field::ScheduleName, "Existing Show"}, {Field::RecordAs, "1"}, {Field::EncoderName, "LAME"}}),
         false, ValidationMode::Add, false},
        {35, LineWith(base, {{Field::Start, ""}})},
        {36, LineWith(base, {{Field::Stop, ""}})},
        {37, LineWith(base, {{Field::Frequency, ""}})},
        {38, LineWith(base, {{Field::Frequency, "Week Days"}, {Field::WeekDays, "0"}})},
        {38, LineWith(base, {{Field::Frequency, "Week Days"}, {Field::WeekDays, "Mon"}})},
        {39, LineWith(base, {{Field::Status, ""}})},
        {40, LineWith(base, {{Field::RecordSource, ""}})},
        {41, LineWith(base, {{Field::Quality, ""}})},
        {42, LineWith(base, {{Field::Stereo, ""}})},
        {57, LineWith(base, {{Field::LaunchAction, ""}})},
        {29, LineWith(base, {{Field::LaunchAction, "2"}, {Field::LaunchProgram, longProgram}})},
        {54, LineWith(base, {{Field::LaunchAction, "2"}, {Field::LaunchProgram, ""}})},
        {55, LineWith(base, {{Field::LaunchAction, "2"}, {Field::LaunchProgram, "/no/such/program --now"}})},
        {56, LineWith(base, {{Field::LaunchAction, "1"}, {Field::LaunchUrl, ""}})},
        {45, LineWith(base, {{Field::RecordAs, ""}})},
        {43, LineWith(base, {{Field::RecordAs, "1"}, {Field::EncoderName, ""}})},
        {44,
         LineWith(base, {{Field::RecordAs, "1"}, {Field::EncoderName, "LAME"}, {Field::EncoderFormat, ""}})},
        {46, LineWith(base, {{Field::LastResult, ""}})},
        {35, LineWith(base, {{Field::Start, "yesterday"}})},
        {36, LineWith(base, {{Field::Stop, "-1"}})},
        {37, LineWith(base, {{Field::FrequencyStop, "99999999999999999999"}})},
        {182, LineWith(base, {{Field::Start, past}}), true, ValidationMode::Add, false},
        {183, LineWith(base, {{Field::Start, future}, {Field::Stop, past}}), true, ValidationMode::Add,
         false},
        {185, LineWith(base, {{Field::Start, past}}), true, ValidationMode::Change, true},
        {186, LineWith(base, {{Field::Start, future}, {Field::Stop, past}}), true, ValidationMode::Change,
         true},
        {47, LineWith(base, {{Field::ScheduleName, " Taken Name "}})},
        {48, LineWith(base, {{Field::Stop, FileTime(DT(2025, 3, 4, 9))}})},
        {49, LineWith(base, {{Field::Stop, FileTime(DT(2025, 3, 5, 6, 30))}})},
        {50,
         LineWith(base, {{Field::Frequency, "Weekly"}, {Field::FrequencyStop, FileTime(DT(2025, 3, 4))}})},
        {51, LineWith(base, {{Field::Stop, FileTime(DT(2025, 4, 15, 22, 30))}})},
        {30, LineWith(base, {{Field::Frequency, "Daily"}, {Field::Stop, FileTime(DT(2025, 3, 6, 6, 30))}})},
        {58, LineWith(base, {{Field::Frequency, "Weekly"}, {Field::Stop, FileTime(DT(2025, 3, 12, 6, 30))}})},
        {0, LineWith(base)},
        {0, LineWith(base, {{Field::ScheduleName, "Drive-Time"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Built anew for each case because the folder is set at construction.
        const ScheduleValidator validator = ValidatorIn(c.folder.isEmpty() ? recordings_ : c.folder);
        // The -1 means that no grid row is being edited, so row 1 takes part in the name
        // comparison and " Taken Name " clashes with it once its outer spaces are ignored.
        const ValidationResult result =
            validator.ValidateScheduleLine(c.line, c.checkPastTimes, -1, c.mode, c.skipFileCheck);
        EXPECT_EQ(result.code, c.code);
        // The item number is expected back whatever the code, including 0, and is empty in the
        // case for code 31.
        EXPECT_EQ(result.itemNumber, FieldOf(Field::ItemNumber, c.line));
    }
    EXPECT_TRUE(sink_.shown.empty()) << "validation itself shows nothing";
}

// Counterpart of the table above: values one step inside the refused bounds, and rules that do not
// apply to the given kind of item, must all give 0.
TEST_F(Validation, ChecksPassAtTheirLimits) {
    const TScheduleRecord base = MorningShow();
    const ScheduleValidator validator = ValidatorIn(recordings_);
    // The last argument turns the existing-file check off in every mode but Add, so a case chooses
    // that check through its mode alone.
    auto code = [&](const QString& line, ValidationMode mode = ValidationMode::Load, bool check = false) {
        return validator.ValidateScheduleLine(line, check, -1, mode, mode != ValidationMode::Add).code;
    };
    // Two separate limits apply to the name. 130 characters pass and 131 do not, although 131
    // bytes would be well within the byte limit.
    EXPECT_EQ(code(LineWith(base, {{Field::ScheduleName, QString(130, u'n')}})), 0);
    // Each of these characters takes 3 bytes in UTF-8: 66 of them make 198 bytes and pass, while
    // 67 make 201 and are refused with 194.
    EXPECT_EQ(code(LineWith(base, {{Field::ScheduleName, QString(66, u'\u97f3')}})), 0);
    // A file of that name exists, but the check runs only when adding from the dialog.
    EXPECT_EQ(code(LineWith(base, {{Field::ScheduleName, "Existing Show"}})), 0);
    EXPECT_EQ(code(LineWith(base, {{Field::ScheduleName, "Existing Show"}}), ValidationMode::Change), 0);
    // A WMA item is not asked for its encoder.
    EXPECT_EQ(
        code(LineWith(base, {{Field::RecordAs, "2"}, {Field::EncoderName, ""}, {Field::EncoderFormat, ""}})),
        0);
    // "Week Days" is compared in exact case here.
    EXPECT_EQ(code(LineWith(base, {{Field::Frequency, "week days"}, {Field::WeekDays, "0"}})), 0);
    // The frequency stop date matters for periodic items only.
    EXPECT_EQ(code(LineWith(base, {{Field::FrequencyStop, FileTime(DT(2025, 1, 1))}})), 0);
    EXPECT_EQ(code(LineWith(base, {{Field::Stop, FileTime(DT(2025, 4, 15, 22, 29))}})), 0); // 999:59
    // 23:59 long, one minute short of the 24:00 that code 30 refuses.
    EXPECT_EQ(
        code(LineWith(base, {{Field::Frequency, "Daily"}, {Field::Stop, FileTime(DT(2025, 3, 6, 6, 29))}})),
        0);
    // Six days and 23:59, or 167:59, one minute short of the full week that code 58 refuses.
    EXPECT_EQ(
        code(LineWith(base, {{Field::Frequency, "Weekly"}, {Field::Stop, FileTime(DT(2025, 3, 12, 6, 29))}})),
        0);
    // Only the program part has to exist; the arguments after it, quoted ones included, are not
    // taken as part of the path.
    EXPECT_EQ(code(LineWith(
                  base, {{Field::LaunchAction, "2"}, {Field::LaunchProgram, program_ + " --now \"a b\""}})),
              0);
    EXPECT_EQ(code(LineWith(base, {{Field::LaunchAction, "1"}, {Field::LaunchUrl, "https://example.org/"}})),
              0);
    // Start and stop in the future pass the past-time checks.
    EXPECT_EQ(code(LineWith(base), ValidationMode::Add, true), 0);
}

TEST_F(Validation, NameCheckExcludesTheEditedRowAndReportsTheOtherItem) {
    const ScheduleValidator validator = ValidatorIn(recordings_);
    const QString line = LineWith(MorningShow(), {{Field::ScheduleName, "Taken Name"}});
    const ValidationResult clash =
        validator.ValidateScheduleLine(line, false, -1, ValidationMode::Change, true);
    EXPECT_EQ(clash.code, 47);
    EXPECT_EQ(clash.itemNumber, QStringLiteral("1"));
    EXPECT_EQ(clash.otherItem, QStringLiteral("7"));
    // The 1 is a grid row, not an item number: row 1 holds item 7. With that row left out, an item
    // can keep its own name when it is changed.
    EXPECT_EQ(validator.ValidateScheduleLine(line, false, 1, ValidationMode::Change, true).code, 0);
    // Names compare in exact case.
    EXPECT_EQ(validator
                  .ValidateScheduleLine(LineWith(MorningShow(), {{Field::ScheduleName, "taken name"}}), false,
                                        -1, ValidationMode::Add, true)
                  .code,
              0);

    // The message names the item that already has the name, 7, rather than the line's own item 1.
    validator.ShowValidationMessage(clash);
    ASSERT_EQ(sink_.shown.size(), 1u);
    EXPECT_EQ(sink_.shown[0].number, 47);
    EXPECT_EQ(sink_.shown[0].arguments, QStringList{"7"});
    EXPECT_EQ(sink_.shown[0].flags, MessageFlags::kIconWarning);
    EXPECT_TRUE(sink_.shown[0].appendCode);
}

TEST_F(Validation, ANameHoldingTheFieldSeparatorIsRefused) {
    const ScheduleValidator validator = ValidatorIn(recordings_);
    // The dialog builds the line from the name as typed; the separator shifts every later field.
    TScheduleRecord r = MorningShow();
    // The text holds a quote, a comma and a quote, the sequence that ends one field and starts the
    // next. The expected code is the name's own 33, not that of some later field spoiled by the
    // shift.
    r.ScheduleName = QStringLiteral(R"(Show","Two)");
    const ValidationResult result =
        validator.ValidateScheduleLine(NewItemLine(r), true, -1, ValidationMode::Add, false);
    EXPECT_EQ(result.code, 33);
}

// Covers which rows count as too close to a new start and how the answers decide the result. Row 1
// starts at 06:30, far from the times used here, so it never appears among the questions.
TEST_F(Validation, StartSpacingAsksAboutLiveItemsOfTheSameMinute) {
    auto row = [this](const char* number, const char* name, TDateTime start, std::int32_t status) {
        TScheduleRecord r = MorningShow();
        r.ItemNumber = QLatin1String(number);
        r.ScheduleName = QLatin1String(name);
        r.StartDateTime = start;
        r.Status = status;
        grid_.AddItemRow(r, false);
    };
    // Rows 3, 4 and 6 start within five seconds of 10:00:05 as well, yet no question is expected
    // for them: two have a finished or missed status and one has no item number. A partially
    // recorded item still counts.
    row("8", "Ten O'Clock", DT(2025, 3, 5, 10, 0, 0), kStatusPending);         // row 2
    row("9", "Finished", DT(2025, 3, 5, 10, 0, 2), kStatusDone);               // row 3
    row("10", "Missed", DT(2025, 3, 5, 10, 0, 3), kStatusNotRecorded);         // row 4
    row("11", "Part Way", DT(2025, 3, 5, 10, 0, 4), kStatusPartiallyRecorded); // row 5
    row("", "Empty Row", DT(2025, 3, 5, 10, 0, 1), kStatusPending);            // row 6
    const ScheduleValidator validator = ValidatorIn(recordings_);

    // Five seconds is still too close and six is not: a start at 10:00:06 is 6 seconds from row 2
    // but only 2 from row 5. The next day's case repeats row 2's clock time, so the date must be
    // compared too.
    const struct {
        const char* what;
        TDateTime start;
        int editedRow;
        std::vector<QString> askedAbout;
    } cases[] = {
        {"five seconds apart", DT(2025, 3, 5, 10, 0, 5), -1, {"Ten O'Clock", "Part Way"}},
        {"six seconds apart", DT(2025, 3, 5, 10, 0, 6), -1, {"Part Way"}},
        {"the edited row is left out", DT(2025, 3, 5, 10, 0, 5), 2, {"Part Way"}},
        {"another minute", DT(2025, 3, 5, 10, 1, 0), -1, {}},
        {"another day", DT(2025, 3, 6, 10, 0, 0), -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sink keeps collecting across calls, so it has to be emptied or questions from the
        // previous case would be counted again.
        sink_.shown.clear();
        sink_.answer = kResultYes;
        EXPECT_TRUE(validator.ConfirmStartSpacing(c.editedRow, c.start));
        std::vector<QString> asked;
        for (const auto& m : sink_.shown) {
            EXPECT_EQ(m.number, 190);
            EXPECT_EQ(m.flags, MessageFlags::kYesNo | MessageFlags::kIconQuestion);
            // value(0) gives an empty string if the message has no argument, so a missing name
            // shows up as a failed comparison and not as an out-of-range access.
            asked.push_back(m.arguments.value(0));
        }
        // The order matters too: questions come in grid row order.
        EXPECT_EQ(asked, c.askedAbout);
    }
    sink_.shown.clear();
    sink_.answer = kResultNo;
    // Two rows are close to this start, so a single recorded question proves that the loop ended
    // at the first No.
    EXPECT_FALSE(validator.ConfirmStartSpacing(-1, DT(2025, 3, 5, 10, 0, 5)));
    EXPECT_EQ(sink_.shown.size(), 1u) << "No stops at the first question";
}

TEST(MakeUniqueName, CountsUpUntilTheNameIsFree) {
    ScheduleRowList grid;
    // Numbering by row count gives each added item its own non-empty number.
    auto add = [&grid](const QString& name) {
        TScheduleRecord r = MorningShow();
        r.ItemNumber = QString::number(grid.ItemRowCount() + 1);
        r.ScheduleName = name;
        grid.AddItemRow(r, false);
    };
    // In an empty grid the name is free and comes back without a suffix.
    EXPECT_EQ(MakeUniqueName(grid, QLatin1String(kFirstScheduleName)),
              QStringLiteral("New Scheduled Recording"));
    add(QStringLiteral("New Scheduled Recording"));
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("New Scheduled Recording")),
              QStringLiteral("New Scheduled Recording-1"));
    add(QStringLiteral("New Scheduled Recording-1"));
    // A number already at the end is counted up, giving "-2" and not "-1-1".
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("New Scheduled Recording-1")),
              QStringLiteral("New Scheduled Recording-2"));
    // Starting from the bare name, "-1" is tried first, found taken, and passed over for "-2".
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("New Scheduled Recording")),
              QStringLiteral("New Scheduled Recording-2"));

    add(QStringLiteral("Jazz-A"));
    add(QStringLiteral("Jazz-A-1"));
    // The "A" after the dash is not a number, so it stays part of the name and a new suffix is
    // added after it.
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("Jazz-A")), QStringLiteral("Jazz-A-2"));
    add(QStringLiteral("Talk-009"));
    // Counting up drops the leading zeros: 009 becomes 10, not 010.
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("Talk-009")), QStringLiteral("Talk-10"));
    add(QStringLiteral("Big-99999999999999999999"));
    // Twenty nines do not fit in a 64-bit integer, so the suffix must not be counted up in one;
    // the carry makes it a digit longer.
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("Big-99999999999999999999")),
              QStringLiteral("Big-100000000000000000000"));
    add(QStringLiteral("Dash-"));
    // With no digits after the dash there is nothing to count up, so "-1" is appended and both
    // dashes remain.
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("Dash-")), QStringLiteral("Dash--1"));
    // Names differing only in case count as different, as in the validator's name check, so this
    // one is free.
    EXPECT_EQ(MakeUniqueName(grid, QStringLiteral("new scheduled recording")),
              QStringLiteral("new scheduled recording"));
}

// Fixture with real files, two of them with a space in their name, because where an unquoted text
// is split depends on which files exist.
class ProgramTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        for (const QString& name :
             {QStringLiteral("my tool"), QStringLiteral("my tool.EXE"), QStringLiteral("plain")}) {
            QFile file(folder_.path() + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Only builds the path; tests also use it for files that are deliberately absent.
    QString In(const QString& name) const { return folder_.path() + "/" + name; }
    QTemporaryDir folder_;
};

TEST_F(ProgramTextTest, SplitsProgramAndArguments) {
    // An unquoted path with spaces is taken whole if such a file exists; otherwise it ends at the
    // first space, so "missing prog -a" gives the program "missing". A quoted path is taken as
    // written, even if absent, and an unclosed quote runs to the end of the text. The argument
    // text keeps its leading spaces. Nothing is interpreted as a shell would: ";" becomes an
    // ordinary argument, and single quotes stay in theirs.
    const struct {
        QString text;
        QString program;
        QString argumentText;
        QStringList arguments;
    } cases[] = {
        {In("my tool") + " --url \"http://a b\" x",
         In("my tool"),
         " --url \"http://a b\" x",
         {"--url", "http://a b", "x"}},
        {In("my tool.EXE") + " -q", In("my tool.EXE"), " -q", {"-q"}},
        {In("my tool"), In("my tool"), "", {}},
        {"\"" + In("no such dir/prog") + "\" \"two words\" 3",
         In("no such dir/prog"),
         " \"two words\" 3",
         {"two words", "3"}},
        {"\"" + In("unterminated"), In("unterminated"), "", {}},
        {In("missing prog") + " -a", In("missing"), " prog -a", {"prog", "-a"}},
        {"  " + In("plain") + "  ; rm -rf /", In("plain"), "  ; rm -rf /", {";", "rm", "-rf", "/"}},
        {"sh -c \"echo 'hi'\"", "sh", " -c \"echo 'hi'\"", {"-c", "echo 'hi'"}},
        {"", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ProgramText split = SplitProgramText(c.text);
        EXPECT_EQ(split.program, c.program);
        EXPECT_EQ(split.argumentText, c.argumentText);
        EXPECT_EQ(split.arguments, c.arguments);
        EXPECT_FALSE(split.tooLong);
    }
    // The file is empty and was created without execute permission, so being present is enough
    // here.
    EXPECT_TRUE(ProgramFileExists(In("plain")));
    EXPECT_TRUE(ProgramFileExists(QStringLiteral("sh"))); // found in PATH
    EXPECT_FALSE(ProgramFileExists(In("")));              // a folder is not a program
    EXPECT_FALSE(ProgramFileExists(QStringLiteral("no-such-program-kr")));
}

TEST_F(ProgramTextTest, TooLongTextsAreRefusedWithMessage29) {
    RecordingSink sink;
    // The argument text counts with its leading space: 1 + 260 = 261 characters, one more than is
    // accepted.
    const QString longArguments = In("plain") + " " + QString(260, u'a');
    EXPECT_TRUE(SplitProgramText(longArguments).tooLong);
    // The "4" is the item number, which only serves as the argument of the message.
    EXPECT_FALSE(SplitProgramTextForLaunch(longArguments, QStringLiteral("4"), sink).has_value());
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].number, 29);
    EXPECT_EQ(sink.shown[0].arguments, QStringList{"4"});
    EXPECT_EQ(sink.shown[0].flags, MessageFlags::kIconWarning);

    // A space and 259 letters make exactly 260. The program path comes on top of that, so the
    // limit holds for the argument text and not for the whole.
    const QString atLimit = In("plain") + QString(259, u'a').prepend(u' ');
    EXPECT_FALSE(SplitProgramText(atLimit).tooLong);
    const auto split = SplitProgramTextForLaunch(atLimit, QStringLiteral("4"), sink);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->program, In("plain"));
    // Still the one message from the refused text: a successful split adds none.
    EXPECT_EQ(sink.shown.size(), 1u);
    // The program part has a limit of its own: 261 characters without any arguments are too long.
    EXPECT_TRUE(SplitProgramText("/" + QString(260, u'p')).tooLong);
}

} // namespace
} // namespace kr::schedules::test
