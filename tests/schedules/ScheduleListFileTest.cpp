// The schedule list file and the occurrence list files on disk: every operation, the start-up
// loader, and what a missing or read-only folder and a failing write do.
#include "ScheduleListFile.h"
#include "ScheduleRowList.h"
#include "ScheduleTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace kr::schedules::test {
namespace {

// Runs the schedule list store against real files in a temporary folder and compares its return
// codes, the messages it shows and the bytes left on disk. Each test takes stores from the
// fixture, which share one folder, one message sink and a fixed clock, while the two helpers here
// read and write files without going through the store. Messages pile up in the sink until
// ExpectMessages compares and clears them, so each check covers what happened since the previous
// one. Two scope guards make the folder read-only or writes fail, and both must end before the
// files can be changed again.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites the file in place. A failed ASSERT leaves just this helper, so the calling test would
// carry on.
void WriteAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// Number, name and frequency vary, while the times stay those of MorningShow, 06:30 to 08:00 on 5
// March 2025.
TScheduleRecord Item(const char* number, const QString& name,
                     const char* frequency = FrequencyText::kOneTimeOnly) {
    TScheduleRecord r = MorningShow();
    r.ItemNumber = QLatin1String(number);
    r.ScheduleName = name;
    r.Frequency = QLatin1String(frequency);
    return r;
}

// GoogleTest builds a new fixture for each test, so folder and messages start empty. The data
// folder is only named here, not created, which lets tests see whether the store creates it.
class ListFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        folder_ = root_.path() + "/share/Velmora Audio Kelvra Record/";
    }

    // Each call gives a new store over the same folder, so a second one knows only what is on
    // disk. The fixed clock makes the stop time of an aborted recording predictable.
    ScheduleListFile Store() {
        return ScheduleListFile(folder_, sink_, [] { return DT(2025, 3, 5, 7, 15, 30); });
    }
    QString ListPath() const { return folder_ + "KRNewScheduleList.txt"; }

    // The rows a fresh start-up would show.
    ScheduleRowList Reload() {
        ScheduleRowList grid;
        // The validator looks at the same grid that the loader is filling, so a name is compared
        // with the rows loaded before it.
        ScheduleValidator validator(grid, root_.path() + "/", sink_);
        EXPECT_TRUE(Store().LoadScheduleList(grid, validator));
        return grid;
    }

    // Compares the exact order and count of the codes. Clearing at the end keeps them out of the
    // next check, so a test must call this at each point where it wants a fresh start.
    void ExpectMessages(std::vector<int> numbers) {
        EXPECT_EQ(sink_.Numbers(), numbers);
        for (const auto& m : sink_.shown) {
            EXPECT_EQ(m.flags, MessageFlags::kIconError) << m.number;
            EXPECT_TRUE(m.appendCode) << m.number;
        }
        sink_.shown.clear();
    }

    QTemporaryDir root_;
    QString folder_;
    RecordingSink sink_;
};

TEST_F(ListFile, LinesAreAddedReadReplacedAndDeleted) {
    ScheduleListFile store = Store();
    // Without a list file, reading, replacing and deleting report 68, and the code is both
    // returned and shown.
    EXPECT_EQ(store.ReadItemLine(0).code, 68);
    ExpectMessages({68});
    EXPECT_EQ(store.ReplaceItemLine(0, NewItemLine(Item("1", "A"))), 68);
    EXPECT_EQ(store.DeleteItemLine(0), 68);
    ExpectMessages({68, 68});

    // The folder is created on demand; lines are UTF-8 and end with CR LF.
    EXPECT_EQ(store.AppendItemLine(NewItemLine(Item("1", "Frühstück"))), 0);
    EXPECT_EQ(store.AppendItemLine(NewItemLine(Item("2", "Second"))), 0);
    EXPECT_EQ(store.AppendItemLine(QStringLiteral(R"("3","Short")")), 0);
    ExpectMessages({});
    const QByteArray bytes = ReadAll(ListPath());
    const QList<QByteArray> lines = bytes.split('\n');
    // Splitting three lines that each end in a line feed gives four parts, the last one empty.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(lines[0], NewItemLine(Item("1", "Frühstück")).toUtf8() + "\r");
    EXPECT_TRUE(lines[0].contains("Fr\xc3\xbchst\xc3\xbc"
                                  "ck"));
    // Appended lines are normalised to 22 fields; the last field given has no closing separator.
    EXPECT_EQ(lines[2], QByteArray(R"("3","","","","","","","","","","","","","","","","","","","","","")"
                                   "\r"));

    EXPECT_EQ(store.ReadItemLine(1).line, NewItemLine(Item("2", "Second")));
    EXPECT_EQ(store.ReadItemLine(3).code, 163);
    EXPECT_EQ(store.ReadItemLine(-1).code, 163);
    EXPECT_EQ(store.ReplaceItemLine(3, NewItemLine(Item("4", "D"))), 163);
    EXPECT_EQ(store.DeleteItemLine(3), 163);
    ExpectMessages({163, 163, 163, 163});

    EXPECT_EQ(store.ReplaceItemLine(2, QStringLiteral(R"("3","Third","x")")), 0);
    // A replacement is normalised like an appended line, so its last value, x, is lost for want of
    // a closing separator.
    EXPECT_EQ(store.ReadItemLine(2).line, NormaliseScheduleLine(uR"("3","Third","x")"));

    // Removing the middle item keeps the stored numbers: a restart shows 1 and 3.
    EXPECT_EQ(store.DeleteItemLine(1), 0);
    // Deleting shifts the later lines down: item 3 now has index 1 in the file but is row 2 of the
    // grid, whose rows count from 1.
    const ScheduleRowList grid = Reload();
    ASSERT_EQ(grid.ItemRowCount(), 2);
    EXPECT_EQ(grid.ItemNumberAt(1), QStringLiteral("1"));
    EXPECT_EQ(grid.ItemNumberAt(2), QStringLiteral("3"));

    // Removing every item leaves an empty file, which reads as empty text.
    EXPECT_EQ(store.DeleteItemLine(1), 0);
    EXPECT_EQ(store.DeleteItemLine(0), 0);
    EXPECT_TRUE(QFile::exists(ListPath()));
    EXPECT_EQ(QFileInfo(ListPath()).size(), 0);
    // In an empty file even index 5 gives code 0 and empty text, not 163. An empty file is thus
    // told apart from a missing one, which gives 68.
    const ItemLineResult empty = store.ReadItemLine(5);
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(empty.line.isEmpty());
    ExpectMessages({});
}

TEST_F(ListFile, StatusEventsRewriteFieldsEightAndTwentyOne) {
    ScheduleListFile store = Store();
    ASSERT_EQ(store.AppendItemLine(NewItemLine(Item("1", "Once"))), 0);
    ASSERT_EQ(store.AppendItemLine(NewItemLine(Item("2", "Every Day", FrequencyText::kDaily))), 0);
    const QString originalStop = FileTime(MorningShow().StopDateTime);
    const QString now = FileTime(DT(2025, 3, 5, 7, 15, 30));

    const struct {
        int index;
        const char* event;
        const char* field8;
        QString field5;
    } cases[] = {
        {0, "Recording", "FALSE", originalStop},
        {0, "Recorded Successfully", "TRUE", originalStop},
        {1, "Partially Recorded", "PARTIALY_RECORDED", originalStop},
        {1, "Not Recorded", "NOT_RECORDED", originalStop},
        {1, "Scheduled", "PENDING", originalStop},
        {1, "User Aborted", "TRUE", originalStop}, // a periodic item keeps its stop
        {0, "user aborted", "TRUE", now},          // a one-time item stops now
    };
    // The cases build on each other, since each changes the stored line. The one that moves the
    // stop of item 1 has to come last, because the earlier ones still expect the original stop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_EQ(store.UpdateItemStatus(c.index, QLatin1String(c.event)), 0);
        const QString line = store.ReadItemLine(c.index).line;
        EXPECT_EQ(FieldOf(Field::Status, line), QLatin1String(c.field8));
        // Field 21 keeps the event exactly as passed, even in lower case, while field 8 gets the
        // matching list word.
        EXPECT_EQ(FieldOf(Field::LastResult, line), QLatin1String(c.event));
        EXPECT_EQ(FieldOf(Field::Stop, line), c.field5);
        EXPECT_EQ(FieldOf(Field::ScheduleName, line),
                  c.index == 0 ? QStringLiteral("Once") : QStringLiteral("Every Day"));
    }

    ASSERT_EQ(
        store.SetRecordedFile(1, QStringLiteral("/music/Every Day - D20250305_H0630_D20250305_H0800.WAV")),
        0);
    // The status here comes from the last event sent to this item, User Aborted. Comparing the
    // whole line also shows that setting the file changes no other field.
    const QString expected =
        LineWith(Item("2", "Every Day", FrequencyText::kDaily),
                 {{Field::RecordedFile, "/music/Every Day - D20250305_H0630_D20250305_H0800.WAV"},
                  {Field::Status, "TRUE"},
                  {Field::LastResult, "User Aborted"}});
    EXPECT_EQ(store.ReadItemLine(1).line, expected);

    EXPECT_EQ(store.UpdateItemStatus(2, QStringLiteral("Recording")), 163);
    ExpectMessages({163});
}

TEST_F(ListFile, LoadingKeepsEveryLineAndMarksTheBadOnes) {
    ASSERT_TRUE(QDir().mkpath(folder_));
    const TScheduleRecord good = Item("1", "Good");
    // The content mixes CR LF, a bare line feed and a last line without an ending, and each must
    // still give one row.
    const QByteArray content =
        LineWith(good).toUtf8() + "\r\n" +
        LineWith(Item("2", "Status Scheduled"), {{Field::Status, "Scheduled"}}).toUtf8() + "\n" +
        LineWith(Item("3", "Status Recording"), {{Field::Status, "Recording"}}).toUtf8() + "\r\n" +
        LineWith(Item("4", "Status Odd"), {{Field::Status, "partialy_recorded"}}).toUtf8() + "\r\n" +
        LineWith(Item("5", "Good")).toUtf8() + "\r\n" +                     // a second "Good": 47
        QByteArray(R"("6","Short","file","133801632000000000")") + "\r\n" + // fewer than 22 fields
        "\r\n" +                                                            // an empty line is an item too
        LineWith(Item("8", "Status Done"), {{Field::Status, "COMPLETED"}}).toUtf8(); // no final line end
    WriteAll(ListPath(), content);

    const ScheduleRowList grid = Reload();
    ASSERT_EQ(grid.ItemRowCount(), 8);
    const struct {
        const char* number;
        const char* name;
        std::int32_t status;
        bool error;
    } rows[] = {
        {"1", "Good", kStatusPending, false},
        {"2", "Status Scheduled", kStatusPending, false},
        {"3", "Status Recording", kStatusPending, false},
        {"4", "Status Odd", kStatusPartiallyRecorded, false},
        {"5", "Good", kStatusPending, true},
        {"6", "Short", kStatusPending, true},
        {"", "", kStatusPending, true},
        {"8", "Status Done", kStatusDone, false},
    };
    for (int row = 1; row <= 8; ++row) {
        const auto& expected = rows[row - 1];
        const auto& actual = grid.RowAt(row);
        SCOPED_TRACE(row);
        EXPECT_EQ(actual.record.ItemNumber, QLatin1String(expected.number));
        EXPECT_EQ(actual.record.ScheduleName, QLatin1String(expected.name));
        EXPECT_EQ(actual.record.Status, expected.status);
        EXPECT_EQ(actual.status.StatusCode, expected.status);
        EXPECT_EQ(actual.status.ImageIndex, StatusImageIndex(expected.status));
        EXPECT_EQ(actual.status.HasError, expected.error);
        // Row 3 has Recording in field 8, yet loading does not bring back a running recording.
        EXPECT_FALSE(actual.status.IsRecording);
        EXPECT_FALSE(actual.status.Launched);
    }
    // The grid keeps the times of the good lines; the short line's stop reads as empty.
    EXPECT_EQ(grid.RowAt(1).record.StartDateTime, good.StartDateTime);
    EXPECT_EQ(grid.RowAt(1).record.FrequencyStopDate, good.FrequencyStopDate);
    // The start time is the last value of the short line and has no closing separator, so it reads
    // as empty and becomes 0.
    EXPECT_EQ(grid.RowAt(6).record.StartDateTime, 0.0);
    EXPECT_EQ(grid.RowAt(6).record.Frequency, QString());
    // Loading reads; it writes nothing back.
    EXPECT_EQ(ReadAll(ListPath()), content);
    // Bad lines are only marked in their rows, so a start-up with many of them shows no message.
    ExpectMessages({});
}

TEST_F(ListFile, LoadingWithoutAFileIsAnEmptyList) {
    const ScheduleRowList grid = Reload();
    EXPECT_EQ(grid.ItemRowCount(), 0);
    // The loader creates the missing folder itself and takes a missing file as an empty list,
    // where ReadItemLine would report 68.
    EXPECT_TRUE(QFileInfo(folder_).isDir());
    ExpectMessages({});
}

TEST_F(ListFile, LoadingFailuresAreReported) {
    // A list file that cannot be read: 165.
    ASSERT_TRUE(QDir().mkpath(ListPath()));
    // A folder now stands at the path of the list file, so the path exists but cannot be opened as
    // a file, even by root.
    ScheduleRowList grid;
    ScheduleValidator validator(grid, root_.path() + "/", sink_);
    EXPECT_FALSE(Store().LoadScheduleList(grid, validator));
    ExpectMessages({165});
    // The same obstacle gives a different code for each operation: 165 for loading, 162 for
    // reading and 164 for writing.
    EXPECT_EQ(Store().ReadItemLine(0).code, 162);
    EXPECT_EQ(Store().AppendItemLine(NewItemLine(Item("1", "A"))), 164);
    ExpectMessages({162, 164});
    ASSERT_TRUE(QDir().rmdir(ListPath()));

    // A grid that takes no more rows: 15.
    class FullGrid : public ScheduleRowList {
      public:
        // Takes the first row and refuses the next, which makes loading stop in the middle of a
        // two-line file.
        bool AddItemRow(const TScheduleRecord& record, bool hasError) override {
            return ItemRowCount() < 1 && ScheduleRowList::AddItemRow(record, hasError);
        }
    } full;
    ScheduleListFile store = Store();
    ASSERT_EQ(store.AppendItemLine(NewItemLine(Item("1", "A"))), 0);
    ASSERT_EQ(store.AppendItemLine(NewItemLine(Item("2", "B"))), 0);
    ScheduleValidator fullValidator(full, root_.path() + "/", sink_);
    EXPECT_FALSE(store.LoadScheduleList(full, fullValidator));
    // The row loaded before the refusal stays in the grid, so a false result does not mean an
    // empty grid.
    EXPECT_EQ(full.ItemRowCount(), 1);
    ExpectMessages({15});
}

TEST_F(ListFile, ChangesMadeByOthersAreSeen) {
    ScheduleListFile store = Store();
    ASSERT_EQ(store.AppendItemLine(NewItemLine(Item("1", "Mine"))), 0);
    ASSERT_EQ(store.ReadItemLine(0).line, NewItemLine(Item("1", "Mine")));
    // Same size, different text, written in place by another program.
    WriteAll(ListPath(), NewItemLine(Item("1", "Your")).toUtf8() + "\r\n");
    // Mine and Your have the same length, so the file size cannot reveal the change. A store that
    // trusted a remembered copy on that basis would return the old text.
    EXPECT_EQ(store.ReadItemLine(0).line, NewItemLine(Item("1", "Your")));
    WriteAll(ListPath(), QByteArray());
    EXPECT_EQ(store.ReadItemLine(0).line, QString());
    ExpectMessages({});
}

TEST_F(ListFile, AFolderThatCannotBeCreatedGivesTheMessages) {
    // Below a regular file no folder can be made, not even by root.
    WriteAll(root_.path() + "/share", "not a folder");
    ScheduleListFile store = Store();
    EXPECT_EQ(store.AppendItemLine(NewItemLine(Item("1", "A"))), 164);
    EXPECT_EQ(store.ReadItemLine(0).code, 68);
    EXPECT_EQ(store.UpdateItemStatus(0, QStringLiteral("Recording")), 68);
    EXPECT_EQ(store.AppendOccurrence(QStringLiteral("A"), QStringLiteral(R"("f.WAV","1","2","Recording")")),
              164);
    // Appending needs the folder and fails with 164, while reading and updating find no file and
    // give 68. Replacing or looking up an occurrence returns false without a message, which the
    // later empty check confirms.
    ExpectMessages({164, 68, 68, 164});
    EXPECT_FALSE(
        store.ReplaceOccurrence(QStringLiteral("A"), QStringLiteral(R"("f.WAV","1","2","Recording")")));
    EXPECT_FALSE(store.IsOccurrenceRecorded(QStringLiteral("A"), QStringLiteral(R"("f.WAV","1","2","x")")));
    ScheduleRowList grid;
    ScheduleValidator validator(grid, root_.path() + "/", sink_);
    // Loading still succeeds with an empty list, so the folder that could not be made goes
    // unreported here.
    EXPECT_TRUE(store.LoadScheduleList(grid, validator));
    EXPECT_EQ(grid.ItemRowCount(), 0);
    ExpectMessages({});
}

// Makes a folder read-only for this process. Root passes every permission check, so a root
// process also takes the identity of "nobody" for the scope.
class ReadOnlyFolder {
  public:
    // The temporary root is opened to others first, because nobody could not pass through a folder
    // private to its owner. Both permission changes must come before the switch of user, as they
    // need the owner's rights.
    ReadOnlyFolder(const QString& folder, const QString& root) : folder_(folder) {
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                        QFile::ExeGroup);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        // Only the effective user changes, so the process can go back to root later.
        if (::geteuid() == 0)
            switchedUser_ = ::seteuid(65534) == 0;
    }
    // The identity comes back first, since nobody does not own the folder and could not change its
    // permissions. Making it writable again also lets the temporary folder be removed.
    ~ReadOnlyFolder() {
        if (switchedUser_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // False if the process is still root after the constructor. The test then stops instead of
    // checking against permissions that have no effect.
    bool Works() const { return ::geteuid() != 0; }

  private:
    QString folder_;
    bool switchedUser_ = false;
};

TEST_F(ListFile, AReadOnlyFolderLeavesTheFileAsItWas) {
    ScheduleListFile store = Store();
    ASSERT_EQ(store.AppendItemLine(NewItemLine(Item("1", "A"))), 0);
    ASSERT_EQ(store.AppendItemLine(NewItemLine(Item("2", "B"))), 0);
    ASSERT_EQ(store.AppendOccurrence(QStringLiteral("A"), QStringLiteral(R"("a.WAV","1","2","Recording")")),
              0);
    // The store may read as nobody inside the scope, so both files must be readable by others.
    // They stay writable for their owner, so in a run without root it is the folder alone that
    // blocks the changes.
    QFile::setPermissions(ListPath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    QFile::setPermissions(folder_ + "A.TXT",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    const QByteArray before = ReadAll(ListPath());
    {
        ReadOnlyFolder readOnly(folder_, root_.path());
        ASSERT_TRUE(readOnly.Works());
        ScheduleListFile reader = Store();
        EXPECT_EQ(reader.ReadItemLine(1).line, NewItemLine(Item("2", "B")));
        EXPECT_EQ(reader.ReplaceItemLine(0, NewItemLine(Item("1", "Changed"))), 164);
        EXPECT_EQ(reader.DeleteItemLine(0), 164);
        EXPECT_EQ(reader.AppendItemLine(NewItemLine(Item("3", "C"))), 164);
        EXPECT_EQ(reader.UpdateItemStatus(1, QStringLiteral("Recording")), 164);
        EXPECT_EQ(
            reader.AppendOccurrence(QStringLiteral("A"), QStringLiteral(R"("b.WAV","1","2","Recording")")),
            164);
        EXPECT_FALSE(
            reader.ReplaceOccurrence(QStringLiteral("A"), QStringLiteral(R"("a.WAV","1","2","Done")")));
        // What was saved before still reads.
        EXPECT_EQ(reader.ReadItemLine(0).line, NewItemLine(Item("1", "A")));
    }
    // Six changes were refused but five messages appear, because a failing ReplaceOccurrence only
    // returns false.
    ExpectMessages({164, 164, 164, 164, 164});
    EXPECT_EQ(ReadAll(ListPath()), before);
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files), (QStringList{"A.TXT", "KRNewScheduleList.txt"}));
}

// Lets every write of this process beyond `bytes` fail, as a full disk would.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write call fails and the store can handle it.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal handler returns, so no write can meet the low limit
    // while the default action is active.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(ListFile, AFailingWriteLeavesThePreviousFileIntact) {
    ScheduleListFile store = Store();
    for (int i = 1; i <= 6; ++i)
        ASSERT_EQ(store.AppendItemLine(
                      NewItemLine(Item(std::to_string(i).c_str(), QStringLiteral("Item %1").arg(i)))),
                  0);
    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ(
            store.AppendOccurrence(QStringLiteral("Item 1"),
                                   OccurrenceLine(QStringLiteral("occurrence %1.WAV").arg(i), DT(2025, 3, i),
                                                  DT(2025, 3, i, 1), QStringLiteral("Recording"))),
            0);
    const QByteArray list = ReadAll(ListPath());
    const QByteArray occurrences = ReadAll(folder_ + "Item 1.TXT");
    // Both files must be well above the 500 bytes allowed below, or rewriting them would succeed
    // and the test would prove nothing.
    ASSERT_GT(list.size(), 1024);
    ASSERT_GT(occurrences.size(), 512);
    {
        // The limit holds for every file this process writes, so the scope contains just the calls
        // that should fail.
        FileSizeLimit disk(500);
        EXPECT_EQ(store.ReplaceItemLine(5, NewItemLine(Item("6", "Changed"))), 164);
        EXPECT_EQ(store.DeleteItemLine(0), 164);
        EXPECT_EQ(store.AppendItemLine(NewItemLine(Item("7", "New"))), 164);
        EXPECT_EQ(store.UpdateItemStatus(2, QStringLiteral("Recorded Successfully")), 164);
        EXPECT_EQ(store.SetRecordedFile(2, QStringLiteral("/music/x.WAV")), 164);
        EXPECT_EQ(store.AppendOccurrence(QStringLiteral("Item 1"),
                                         QStringLiteral(R"("n.WAV","1","2","Recording")")),
                  164);
        EXPECT_FALSE(store.ReplaceOccurrence(QStringLiteral("Item 1"),
                                             OccurrenceLine(QStringLiteral("occurrence 6.WAV"),
                                                            DT(2025, 3, 6), DT(2025, 3, 6, 1),
                                                            QStringLiteral("Recorded Successfully"))));
    }
    ExpectMessages({164, 164, 164, 164, 164, 164});
    // The old content can survive a failed write only if the new text is completed elsewhere
    // before it takes the place of the file.
    EXPECT_EQ(ReadAll(ListPath()), list);
    EXPECT_EQ(ReadAll(folder_ + "Item 1.TXT"), occurrences);
    // No half-written temporary file is left behind.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Item 1.TXT", "KRNewScheduleList.txt"}));
    // And the store works again once there is room.
    EXPECT_EQ(store.ReplaceItemLine(5, NewItemLine(Item("6", "Changed"))), 0);
    EXPECT_EQ(FieldOf(Field::ScheduleName, store.ReadItemLine(5).line), QStringLiteral("Changed"));
}

TEST_F(ListFile, OccurrenceListFiles) {
    ScheduleListFile store = Store();
    const QString name = QStringLiteral("Jazz Night");
    // The number is padded to two digits and fills both places in the name, so day 5 gives
    // D20250305 twice.
    auto line = [](int day, const char* result) {
        return OccurrenceLine(
            QStringLiteral("Jazz Night - D202503%1_H2000_D202503%1_H2200.MP3").arg(day, 2, 10, QChar(u'0')),
            DT(2025, 3, day, 20), DT(2025, 3, day, 22), QLatin1String(result));
    };
    EXPECT_FALSE(store.IsOccurrenceRecorded(name, line(5, "Recording")));
    // Replacing in a missing file appends.
    EXPECT_TRUE(store.ReplaceOccurrence(name, line(5, "Recording")));
    EXPECT_EQ(store.AppendOccurrence(name, line(6, "Recording")), 0);
    EXPECT_EQ(store.AppendOccurrence(name, line(7, "Recording")), 0);
    EXPECT_EQ(store.OccurrenceListPath(name), folder_ + "Jazz Night.TXT");
    EXPECT_TRUE(QFile::exists(folder_ + "Jazz Night.TXT"));

    EXPECT_TRUE(store.ReplaceOccurrence(name, line(6, "Recorded Successfully")));
    // The lookup ignores the result in the line passed in and goes by the one stored for that
    // occurrence. That is why asking with Recording gives true here.
    EXPECT_TRUE(store.IsOccurrenceRecorded(name, line(6, "Recording")));
    EXPECT_FALSE(store.IsOccurrenceRecorded(name, line(5, "Recording")));
    EXPECT_FALSE(store.IsOccurrenceRecorded(name, line(8, "Recording")));
    EXPECT_TRUE(store.ReplaceOccurrence(name, line(7, "recorded successfully")));
    // The stored result must match letter for letter, unlike in ListFieldForEvent, which ignores
    // case.
    EXPECT_FALSE(store.IsOccurrenceRecorded(name, line(7, "Recording"))) << "exact case";
    // An occurrence that is not listed is not added by a replace.
    EXPECT_TRUE(store.ReplaceOccurrence(name, line(9, "Scheduled")));
    // Day 9 is absent although its replace returned true, so that result does not prove that a
    // line was stored.
    EXPECT_EQ(ReadAll(folder_ + "Jazz Night.TXT"),
              (line(5, "Recording") + "\r\n" + line(6, "Recorded Successfully") + "\r\n" +
               line(7, "recorded successfully") + "\r\n")
                  .toUtf8());
    ExpectMessages({});
}

TEST_F(ListFile, OccurrenceNamesCannotLeaveTheFolder) {
    ScheduleListFile store = Store();
    const QString line = QStringLiteral(R"("x.WAV","1","2","Recording")");
    // The length 3 is given explicitly because the text holds a null character, where a plain
    // conversion would stop after the a.
    for (const QString& name : {QStringLiteral("../../escape"), QStringLiteral("a/b"), QString(),
                                QStringView(u"a\0b", 3).toString()}) {
        // An empty path marks a refused name. Appending turns it into 164, while the other two
        // calls return false silently.
        EXPECT_TRUE(store.OccurrenceListPath(name).isEmpty());
        EXPECT_EQ(store.AppendOccurrence(name, line), 164);
        EXPECT_FALSE(store.ReplaceOccurrence(name, line));
        EXPECT_FALSE(store.IsOccurrenceRecorded(name, line));
    }
    ExpectMessages({164, 164, 164, 164});
    // From the data folder, two levels up is the temporary root, where ../../escape would have put
    // its file.
    EXPECT_FALSE(QFile::exists(root_.path() + "/escape.TXT"));
    EXPECT_FALSE(QFile::exists(root_.path() + "/share/escape.TXT"));
}

TEST(ScheduleDataFolder, FollowsXdgDataHome) {
    QTemporaryDir home;
    // A null result means the variable was not set, as opposed to set but empty, and decides below
    // between removing and restoring it. Other tests in the process share the environment.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // EXPECT and not ASSERT, so that a mismatch still reaches the lines that restore the variable.
    EXPECT_EQ(DefaultScheduleDataFolder(), home.path() + "/Velmora Audio Kelvra Record/");
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
}

} // namespace
} // namespace kr::schedules::test
