// The scheduler's rules on a clock the test sets: when items start and stop, what the list and the
// occurrence files say afterwards, stop all / stop one / keep recording, launch leads, shutdown,
// the device check, the time-change notice and the start-up reconciliation. The recorder here
// writes the planned file like the engine does (or not, for the recording that got no audio);
// the engine itself is exercised by SchedulerEngineTest on the test sound server.
#include "Scheduler.h"
#include "ScheduleTestSupport.h"
#include "SchedulerSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <map>

namespace kr::schedules::test {
namespace {

// Both sides of the device check use this name: the fixture's device list and the records made by
// Item(). A test makes the check fail by changing either one.
const QString kDevice = QStringLiteral("KR_Microphone");

// Timers and socket notifiers need an application object on this thread.
void EnsureApplication() {
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // must be static; locals would dangle as soon as this function returned.
    static int argc = 1;
    static char name[] = "schedules_tests";
    static char* argv[] = {name, nullptr};
    // SetUp calls this for each test, and Qt permits a single application object per process,
    // hence the check.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives as long as the test program
}

// Stands in for the engine behind the scheduler. It notes each request with the test clock's time
// and hands out a numbered session. Start and Stop return 0 throughout, so a start that fails in
// these tests was refused before it got here.
class PlannedFileRecorder : public ScheduleRecorder {
  public:
    int Start(const RecordingRequest& request, void** session) override {
        starts.push_back(request);
        // The time comes from the fixture's clock through the pointer, not from the machine, so a
        // test can check how far ahead of the planned start the call came.
        startedAt.push_back(now ? *now : 0);
        if (writeFiles) {
            // Folder and name are joined without a separator, so the folder has to end in a slash,
            // as the one from Recordings() does.
            QFile file(request.folder + request.fileName);
            file.open(QIODevice::WriteOnly);
            file.write("RIFF");
        }
        *session = reinterpret_cast<void*>(static_cast<std::intptr_t>(++lastHandle));
        // Handles count up from 1, so a session is never null and a stopped one's handle does not
        // come back. False means that nobody has asked this session to go on past its planned end.
        running[*session] = false;
        return 0;
    }
    int Stop(void* session) override {
        // The map holds just the sessions not yet stopped, which is why a test with one item can
        // read running.begin() and know whose flag it is.
        running.erase(session);
        ++stops;
        return 0;
    }
    int Level(void*, int& left, int& right) override {
        // The two channels differ so that their mean, 50, cannot be mistaken for either channel
        // alone.
        left = 40;
        right = 60;
        return 0;
    }
    int SetContinueAfterEnd(void* session, bool on) override {
        running[session] = on;
        return 0;
    }
    int FindEncoder(const QString& name, int type) override {
        return name == QLatin1String("LAME MP3 Encoder") && type == kEngineMp3 ? 0 : -1;
    }
    // Format indexes 0 to 9 are accepted. The 42 in the unsupported-format test falls outside,
    // while the default request passes.
    bool FormatSupported(int, int, const PcmFormat&, int formatIndex) override { return formatIndex < 10; }
    std::uint64_t BytesPerSecond(int, int, const PcmFormat& format, int) override {
        return static_cast<std::uint64_t>(format.BytesPerSecond());
    }

    std::vector<RecordingRequest> starts;
    std::vector<TDateTime> startedAt;
    std::map<void*, bool> running; // session -> continue after end
    int stops = 0;
    int lastHandle = 0;
    bool writeFiles = true;
    // Not owned. It points at the fixture's clock, which is declared before the recorder and so
    // outlives it.
    const TDateTime* now = nullptr;
};

// Builds a valid record that records from the default device; tests then change the one field they
// are about. Without a frequency the item is a one-time one.
TScheduleRecord Item(int number, const QString& name, TDateTime start, TDateTime stop,
                     const char* frequency = FrequencyText::kOneTimeOnly) {
    TScheduleRecord r;
    r.ItemNumber = QString::number(number);
    r.ScheduleName = name;
    r.StartDateTime = start;
    r.StopDateTime = stop;
    // Dates count in days, so a periodic item starting on 10 March gets 9 April as its last day. A
    // one-time item ends on the day of its stop, which is the next day for one that crosses
    // midnight.
    r.FrequencyStopDate = IsPeriodic(QString::fromLatin1(frequency)) ? DateOf(start) + 30 : DateOf(stop);
    r.Frequency = QLatin1String(frequency);
    r.Quality = QStringLiteral("CD");
    r.Stereo = true;
    r.DeviceIndex = 0;
    r.DeviceName = kDevice;
    return r;
}

// Joins a scheduler and a list file in a temporary folder to the fake recorder. Both get the time
// from a lambda that reads `now`, so time stands still until a test assigns it or calls RunUntil.
// Each test gets a fresh folder, list and scheduler.
class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(QDir().mkpath(Recordings()));
        recorder.now = &now;
        // Built here and not in the member list because the path depends on the temporary folder,
        // which is checked first. The scheduler is given *listFile, so the list file has to come
        // before it.
        listFile.emplace(data.path() + QStringLiteral("/app"), sink, [this] { return now; });
        scheduler.emplace(*listFile, recorder, sink, Recordings(), [this] { return now; });
        SchedulerHooks& hooks = scheduler->Hooks();
        // Reads the member at each call, so a test can swap the devices after the scheduler
        // exists; the device check test does so for each of its cases.
        hooks.inputDeviceNames = [this] { return devices; };
        hooks.recordSourceCount = [](int) { return 2; };
        hooks.recordingsFolder = [this] { return Recordings(); };
        // Nothing is started. The command is kept as one string, program and arguments joined by
        // spaces; a program without arguments leaves a trailing space, which matters when
        // comparing whole strings.
        hooks.startProgram = [this](const QString& program, const QStringList& args) {
            launched.push_back(program + u' ' + args.join(u' '));
            return true;
        };
        hooks.confirmShutdown = [] { return true; };
        hooks.shutDown = [this] { ++shutdowns; };
        // The tests call the tick methods themselves and don't wait for a timer to fire. The level
        // timer's isActive() is still checked, as a sign that something is recording.
        scheduler->AttachTimers(&tickTimer, &levelTimer);
    }

    QString Recordings() const { return data.path() + QStringLiteral("/rec/"); }

    // A failed ASSERT returns from this helper alone: the test is marked as failed, but the caller
    // carries on.
    void Write(const std::vector<QString>& lines) {
        for (const QString& line : lines)
            ASSERT_EQ(listFile->AppendItemLine(line), 0);
    }
    // Follows the order of a start-up: the list is read, then its statuses are reconciled before
    // the first tick. Lines are appended to what the list file already holds, so a second Load in
    // one test needs the file removed first, or row 1 would still be the old item.
    void Load(const std::vector<QString>& lines) {
        Write(lines);
        ASSERT_TRUE(scheduler->LoadScheduleList());
        scheduler->ReconcileStatuses();
    }
    // Ticks every 100 ms from now to `until`.
    void RunUntil(TDateTime until) {
        // Ticks before it advances, so the starting time gets a tick too, and the call after the
        // loop covers the end. From 9:59:50 to 9:59:57 that makes about 70 steps. If `until` is
        // already past, there is a single tick and the clock stays put.
        while (now < until) {
            scheduler->ScheduleRecordingTimerTimer();
            // Going through whole milliseconds keeps the rounding of day fractions from adding up
            // over hundreds of steps.
            now = FromMilliseconds(ToMilliseconds(now).value() + 100);
        }
        scheduler->ScheduleRecordingTimerTimer();
    }
    // Tests count rows from 1, as the scheduler's rows do, while the list file counts lines from
    // 0.
    QString Line(int row) { return listFile->ReadItemLine(row - 1).line; }
    // Asks the list file, where Row() asks the scheduler's own rows. Tests look at both, since a
    // status must change in both places.
    QString FieldAt(int row, int field) { return FieldOf(field, Line(row)); }
    const ScheduleRowList::Row& Row(int row) { return scheduler->Rows().RowAt(row); }
    // A missing file gives an empty list, so a test that expects occurrences fails on the size
    // before it indexes into them. Skipping empty parts drops the piece after the last line end.
    QStringList Occurrences(const QString& name) {
        QFile file(listFile->OccurrenceListPath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Declared first, so the zone is set before the clock and the scheduler are built and is the
    // last member to go.
    ScopedTimeZone zone{"UTC"};
    QTemporaryDir data;
    // Ten seconds before the 10:00 start that most items use, which leaves time to check that
    // nothing happens too early.
    TDateTime now = DT(2026, 3, 10, 9, 59, 50);
    RecordingSink sink;
    PlannedFileRecorder recorder;
    std::optional<ScheduleListFile> listFile;
    // Declared after the list file, the recorder and the sink it was built on, so it is destroyed
    // before them.
    std::optional<Scheduler> scheduler;
    QTimer tickTimer;
    QTimer levelTimer;
    QStringList devices{kDevice};
    QStringList launched;
    int shutdowns = 0;
};

TEST_F(SchedulerTest, OneTimeItemStartsEarlyRecordsAndEndsDone) {
    Load({NewItemLine(
        Item(1, QStringLiteral("News"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 30)))});
    // Three seconds ahead is still outside the two-second lead, so no start may have happened.
    RunUntil(DT(2026, 3, 10, 9, 59, 57));
    EXPECT_TRUE(recorder.starts.empty());
    RunUntil(DT(2026, 3, 10, 10, 0, 0));
    // Called up to two seconds ahead, so the stream runs when the start comes.
    ASSERT_EQ(recorder.starts.size(), 1u);
    EXPECT_GE(ToMilliseconds(recorder.startedAt[0]).value(),
              ToMilliseconds(DT(2026, 3, 10, 9, 59, 58)).value());
    // The bounds are 9:59:58 inclusive and 10:00:00 exclusive: a start at the planned time itself
    // would count as too late here.
    EXPECT_LT(recorder.startedAt[0], DT(2026, 3, 10, 10, 0, 0));
    EXPECT_TRUE(Row(1).status.IsRecording);
    EXPECT_FALSE(Row(1).startedLate);
    EXPECT_EQ(FieldAt(1, Field::LastResult), QStringLiteral("Recording"));
    // The name carries hours and minutes but no seconds, so the start at 10:00:00 and the stop at
    // 10:00:30 both appear as H1000.
    const QString planned = Recordings() + QStringLiteral("News - D20260310_H1000_D20260310_H1000.WAV");
    EXPECT_EQ(FieldAt(1, Field::RecordedFile), planned);
    EXPECT_EQ(recorder.starts[0].fileName, QFileInfo(planned).fileName());
    EXPECT_EQ(recorder.starts[0].format.samplesPerSecond, 44100);
    EXPECT_EQ(scheduler->ActiveRecordings(), 1);
    EXPECT_TRUE(levelTimer.isActive());

    // One second past the stop. The level timer has to stop along with the last recording.
    RunUntil(DT(2026, 3, 10, 10, 0, 31));
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_FALSE(Row(1).status.IsRecording);
    EXPECT_EQ(Row(1).status.StatusCode, kStatusDone);
    EXPECT_EQ(FieldAt(1, Field::Status), QStringLiteral("TRUE"));
    EXPECT_EQ(FieldAt(1, Field::LastResult), QStringLiteral("Recorded Successfully"));
    EXPECT_EQ(scheduler->ActiveRecordings(), 0);
    EXPECT_FALSE(levelTimer.isActive());
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(SchedulerTest, RecordingWithoutAudioEndsNotRecorded) {
    // Start and Stop still succeed, so the missing file is the one thing that can turn the result
    // into "Not Recorded".
    recorder.writeFiles = false;
    Load(
        {NewItemLine(Item(1, QStringLiteral("Silent"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 5))),
         NewItemLine(Item(2, QStringLiteral("Daily Silent"), DT(2026, 3, 10, 10, 0, 0),
                          DT(2026, 3, 10, 10, 0, 5), FrequencyText::kDaily))});
    RunUntil(DT(2026, 3, 10, 10, 0, 6));
    EXPECT_EQ(Row(1).status.StatusCode, kStatusNotRecorded);
    EXPECT_EQ(FieldAt(1, Field::Status), QStringLiteral("NOT_RECORDED"));
    EXPECT_EQ(FieldAt(1, Field::LastResult), QStringLiteral("Not Recorded"));
    // A periodic item has its result written per occurrence as well, so the failure must show in
    // that file too.
    const QStringList occurrences = Occurrences(QStringLiteral("Daily Silent"));
    ASSERT_EQ(occurrences.size(), 1);
    EXPECT_EQ(OccurrenceFieldOf(OccurrenceField::Result, occurrences[0]), QStringLiteral("Not Recorded"));
    const std::vector<int> numbers = sink.Numbers();
    // Asks just that 178 is among the messages, as two items end here and others may be shown.
    EXPECT_NE(std::count(numbers.begin(), numbers.end(), 178), 0);
}

TEST_F(SchedulerTest, UnsupportedEncoderFormatFailsTheStart) {
    TScheduleRecord mp3 =
        Item(1, QStringLiteral("Mp3"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 5));
    mp3.RecordAs = 1;
    // This is the name the recorder's FindEncoder knows, so the refusal is left to the format
    // index.
    mp3.EncoderName = QStringLiteral("LAME MP3 Encoder");
    mp3.EncoderFormatIndex = 42; // beyond what the encoder offers
    Load({NewItemLine(mp3)});
    RunUntil(DT(2026, 3, 10, 10, 0, 6));
    EXPECT_TRUE(recorder.starts.empty());
    EXPECT_TRUE(Row(1).status.HasError);
    EXPECT_FALSE(Row(1).status.IsRecording);
    EXPECT_NE(FieldAt(1, Field::LastResult), QStringLiteral("Recording"));
    // An exact match with a single number: the ticks that follow the failed start, with the item's
    // time still running, must not repeat the message.
    EXPECT_EQ(sink.Numbers(), std::vector<int>{158});
    // Tried once, not at every tick.
    RunUntil(DT(2026, 3, 10, 10, 0, 8));
    EXPECT_EQ(sink.Numbers(), std::vector<int>{158});
}

TEST_F(SchedulerTest, StalledTickStartsTheItemLateButNotAfterItsStop) {
    // At 10:00:35 the first item still has more than four minutes to go, while the second ended at
    // 10:00:20. One tick therefore has to start one and leave the other.
    Load({NewItemLine(Item(1, QStringLiteral("Late"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 5, 0))),
          NewItemLine(
              Item(2, QStringLiteral("Gone"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 20)))});
    // These ticks before the start time matter: the scheduler has seen both items while they were
    // still ahead. Without them this would be the case of the next test, where nothing is started.
    RunUntil(DT(2026, 3, 10, 9, 59, 55));
    // A modal message, a suspend or a busy thread: the next tick comes 40 s later.
    now = DT(2026, 3, 10, 10, 0, 35);
    scheduler->ScheduleRecordingTimerTimer();
    ASSERT_EQ(recorder.starts.size(), 1u);
    EXPECT_TRUE(Row(1).status.IsRecording);
    EXPECT_TRUE(Row(1).startedLate);
    EXPECT_FALSE(Row(2).status.IsRecording);
    EXPECT_EQ(Row(2).status.StatusCode, kStatusPending);
}

TEST_F(SchedulerTest, ItemMissedWhileNotRunningIsNotStartedLate) {
    // Set before Load, so the first tick comes after the start. The stop is more than four minutes
    // away, yet the item is not picked up, unlike after a stalled tick.
    now = DT(2026, 3, 10, 10, 0, 30);
    Load({NewItemLine(
        Item(1, QStringLiteral("Missed"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 5, 0)))});
    RunUntil(DT(2026, 3, 10, 10, 0, 40));
    EXPECT_TRUE(recorder.starts.empty());
}

TEST_F(SchedulerTest, KeepRecordingPassesTheStopUntilSwitchedOff) {
    Load({NewItemLine(
        Item(1, QStringLiteral("Keep"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 10)))});
    RunUntil(DT(2026, 3, 10, 10, 0, 1));
    scheduler->SetKeepRecording(true);
    // The switch has to reach the running session, and not just the scheduler's own stop check, or
    // the engine would end the file at the planned time.
    EXPECT_TRUE(recorder.running.begin()->second);
    // Twenty seconds past the planned stop at 10:00:10.
    RunUntil(DT(2026, 3, 10, 10, 0, 30));
    EXPECT_TRUE(Row(1).status.IsRecording);
    EXPECT_EQ(recorder.stops, 0);
    scheduler->SetKeepRecording(false);
    // The session is still in the map here, so switching off does not itself end it. The tick
    // below finds the stop already passed and does.
    EXPECT_FALSE(recorder.running.begin()->second);
    scheduler->ScheduleRecordingTimerTimer();
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_EQ(Row(1).status.StatusCode, kStatusDone);
}

TEST_F(SchedulerTest, StopAllAbortsOneTimeItemsAndReturnsPeriodicOnesToPending) {
    Load({NewItemLine(Item(1, QStringLiteral("Once"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 11, 0, 0))),
          NewItemLine(Item(2, QStringLiteral("Daily"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 11, 0, 0),
                           FrequencyText::kDaily))});
    // With nothing recording, the call leaves just message 112 and stops nothing.
    scheduler->StopAllScheduleRecordings();
    EXPECT_EQ(sink.Numbers(), std::vector<int>{112});
    RunUntil(DT(2026, 3, 10, 10, 0, 20));
    ASSERT_EQ(scheduler->ActiveRecordings(), 2);
    // Keep recording must not hold back a stop the user asked for: both sessions end although it
    // is on.
    scheduler->SetKeepRecording(true);
    scheduler->StopAllScheduleRecordings();
    EXPECT_EQ(recorder.stops, 2);
    EXPECT_TRUE(scheduler->KeepRecording()); // restored afterwards
    EXPECT_EQ(Row(1).status.StatusCode, kStatusDone);
    EXPECT_EQ(FieldAt(1, Field::LastResult), QStringLiteral("User Aborted"));
    // The one-time item's planned stop of 11:00 is replaced by the moment of the abort, about
    // 10:00:20.
    EXPECT_EQ(FieldAt(1, Field::Stop), FileTimeText(now));
    EXPECT_EQ(Row(2).status.StatusCode, kStatusPending);
    const QStringList occurrences = Occurrences(QStringLiteral("Daily"));
    ASSERT_EQ(occurrences.size(), 1);
    // The aborted occurrence goes back to "Scheduled" in its file, in line with the item's pending
    // status.
    EXPECT_EQ(OccurrenceFieldOf(OccurrenceField::Result, occurrences[0]), QStringLiteral("Scheduled"));
    // Not started again in the same run.
    RunUntil(DT(2026, 3, 10, 10, 0, 40));
    // Both items are still inside their planned hour, so each of these ticks could start them
    // again; two starts in total shows that none does.
    EXPECT_EQ(recorder.starts.size(), 2u);
}

TEST_F(SchedulerTest, StopOneLeavesTheOthersRecording) {
    Load({NewItemLine(Item(1, QStringLiteral("A"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 11, 0, 0))),
          NewItemLine(Item(2, QStringLiteral("B"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 11, 0, 0)))});
    RunUntil(DT(2026, 3, 10, 10, 0, 1));
    // Item number and row are both 2 here, so this test does not tell which of them the argument
    // means.
    scheduler->StopScheduleItem(2);
    EXPECT_TRUE(Row(1).status.IsRecording);
    EXPECT_FALSE(Row(2).status.IsRecording);
    EXPECT_EQ(FieldAt(2, Field::LastResult), QStringLiteral("User Aborted"));
    EXPECT_EQ(scheduler->ActiveRecordings(), 1);
}

TEST_F(SchedulerTest, ShutdownRunsOnceAfterAnItemThatAsksForIt) {
    TScheduleRecord item =
        Item(1, QStringLiteral("Last"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 5));
    // Set on the first item alone. Both items end at the same time, and the ticks go on for five
    // more seconds, so a count of 1 rules out a shutdown per item or per tick.
    item.AfterRecordAction = 1;
    Load({NewItemLine(item), NewItemLine(Item(2, QStringLiteral("Other"), DT(2026, 3, 10, 10, 0, 0),
                                              DT(2026, 3, 10, 10, 0, 5)))});
    RunUntil(DT(2026, 3, 10, 10, 0, 10));
    EXPECT_EQ(shutdowns, 1);
}

TEST_F(SchedulerTest, ShutdownCommandRunsWithoutAShell) {
    // Through a shell the words would make the files "powered" and "off; ..." instead.
    const QString marker = data.path() + QStringLiteral("/powered off; touch x");
    // The quotes keep the path with its spaces and semicolon together as one argument.
    ASSERT_TRUE(SystemShutdown(QStringLiteral("touch \"%1\"").arg(marker)));
    // The command runs on its own, so its file may appear a little later. The loop waits up to 100
    // times 50 ms, five seconds, and leaves as soon as the file is there.
    for (int i = 0; i < 100 && !QFileInfo::exists(marker); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/powered")));
}

TEST_F(SchedulerTest, ItemAcrossMidnightStartsAndStopsOnItsOwnDates) {
    now = DT(2026, 3, 10, 22, 59, 50);
    Load(
        {NewItemLine(Item(1, QStringLiteral("Night"), DT(2026, 3, 10, 23, 0, 0), DT(2026, 3, 11, 1, 0, 0)))});
    RunUntil(DT(2026, 3, 10, 23, 0, 1));
    ASSERT_TRUE(Row(1).status.IsRecording);
    // The clock jumps almost two hours, over midnight, between two ticks. The recording goes on
    // because the stop on the 11th is not reached yet.
    now = DT(2026, 3, 11, 0, 59, 59);
    scheduler->ScheduleRecordingTimerTimer();
    EXPECT_TRUE(Row(1).status.IsRecording);
    // Two hours less one second, 7,199,000 ms, counted from the planned start at 23:00:00 even
    // though the recorder was called up to two seconds before it.
    EXPECT_EQ(Row(1).elapsedMs, (2 * 3600 - 1) * 1000 - 0);
    now = DT(2026, 3, 11, 1, 0, 0);
    // A tick exactly at the stop time ends the recording; it need not be later.
    scheduler->ScheduleRecordingTimerTimer();
    EXPECT_FALSE(Row(1).status.IsRecording);
    EXPECT_EQ(Row(1).status.StatusCode, kStatusDone);
}

TEST_F(SchedulerTest, LaunchLeadOfTwoMinutesLaunchesOnceUntilTheClockIsSet) {
    TScheduleRecord item = Item(1, QStringLiteral("Show"), DT(2026, 3, 10, 10, 0, 0),
                                DT(2026, 3, 10, 10, 0, 5), FrequencyText::kDaily);
    item.LaunchAction = 2;
    item.LaunchProgram = QStringLiteral("/bin/true --station 5");
    // Moved back before Load so that the launch moment, 9:58 for a start at 10:00, is still ahead.
    now = DT(2026, 3, 10, 9, 57, 0);
    Load({NewItemLine(item)});
    // The first value is the launch lead in minutes.
    scheduler->SetSettings({2, {}, true});
    RunUntil(DT(2026, 3, 10, 9, 57, 59));
    EXPECT_TRUE(launched.isEmpty());
    RunUntil(DT(2026, 3, 10, 9, 58, 1));
    EXPECT_EQ(launched, QStringList{QStringLiteral("/bin/true --station 5")});
    RunUntil(DT(2026, 3, 10, 10, 0, 10));
    EXPECT_EQ(recorder.starts.size(), 1u);
    EXPECT_EQ(launched.size(), 1);
    // The next day's occurrence is not launched again...
    now = DT(2026, 3, 11, 9, 57, 50);
    // Starts ten seconds before that day's launch moment and runs past the start, so the
    // occurrence does record; just the launch is held back.
    RunUntil(DT(2026, 3, 11, 10, 0, 10));
    EXPECT_EQ(launched.size(), 1);
    EXPECT_EQ(recorder.starts.size(), 2u);
    // ...until the system time is set.
    scheduler->WMTimeChange();
    now = DT(2026, 3, 12, 9, 57, 50);
    // Ends at 9:58:01, before the recording starts, so the second launch comes from the lead and
    // not from the start.
    RunUntil(DT(2026, 3, 12, 9, 58, 1));
    EXPECT_EQ(launched.size(), 2);
}

TEST_F(SchedulerTest, ZeroLeadLaunchesRightAfterEveryStart) {
    TScheduleRecord item =
        Item(1, QStringLiteral("Web"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 5));
    item.LaunchAction = 2;
    item.LaunchProgram = QStringLiteral("/bin/true");
    Load({NewItemLine(item)});
    scheduler->SetSettings({0, {}, true});
    // Several ticks follow the start, so a count of 1 also shows that the launch is not repeated
    // on each of them.
    RunUntil(DT(2026, 3, 10, 10, 0, 1));
    EXPECT_EQ(launched.size(), 1);
}

TEST_F(SchedulerTest, DeviceChecksRefuseTheStart) {
    struct Case {
        QStringList devices;
        int index;
        QString name;
        int message;
    };
    // In order: no device at all, another device at the item's index, index 3 in a list of one,
    // and an item without a device name. Both the index and the name have to match, and an empty
    // device list has its own number.
    const Case cases[] = {
        {{}, 0, kDevice, 100},
        {{QStringLiteral("Other Card")}, 0, kDevice, 99}, // replaced by another device at the index
        {{kDevice}, 3, kDevice, 99},
        {{kDevice}, 0, QString(), 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Load appends, so without this row 1 would stay the first case's item for the whole loop.
        QFile::remove(listFile->ListFilePath());
        sink.shown.clear();
        recorder.starts.clear();
        devices = c.devices;
        // One second before the start is already within the two-second lead, so the first tick
        // tries the item.
        now = DT(2026, 3, 10, 9, 59, 59);
        TScheduleRecord item =
            Item(1, QStringLiteral("Dev"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 5));
        item.DeviceIndex = c.index;
        item.DeviceName = c.name;
        Load({NewItemLine(item)});
        RunUntil(DT(2026, 3, 10, 10, 0, 2));
        EXPECT_TRUE(recorder.starts.empty());
        EXPECT_TRUE(Row(1).status.HasError);
        ASSERT_FALSE(sink.shown.empty());
        // Looks at the last message, so earlier ones from the same case don't matter.
        EXPECT_EQ(sink.shown.back().number, c.message);
    }
}

TEST_F(SchedulerTest, DailyItemWritesItsOccurrencesAndEndsPartiallyRecorded) {
    Load({NewItemLine(Item(1, QStringLiteral("Morning"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 0, 5),
                           FrequencyText::kDaily))});
    RunUntil(DT(2026, 3, 10, 10, 0, 6));
    // One occurrence succeeded, but the item runs until 9 April, so it counts as partial and
    // remains due.
    EXPECT_EQ(Row(1).status.StatusCode, kStatusPartiallyRecorded);
    EXPECT_EQ(FieldAt(1, Field::Status), QStringLiteral("PARTIALY_RECORDED"));
    const QStringList occurrences = Occurrences(QStringLiteral("Morning"));
    ASSERT_EQ(occurrences.size(), 1);
    EXPECT_EQ(OccurrenceFieldOf(OccurrenceField::FileName, occurrences[0]),
              QStringLiteral("Morning - D20260310_H1000_D20260310_H1000.WAV"));
    EXPECT_EQ(OccurrenceFieldOf(OccurrenceField::Result, occurrences[0]),
              QStringLiteral("Recorded Successfully"));
    // Tomorrow's occurrence records again.
    now = DT(2026, 3, 11, 9, 59, 58);
    RunUntil(DT(2026, 3, 11, 10, 0, 6));
    // The second day adds a line to the occurrence file and leaves the first one there.
    EXPECT_EQ(Occurrences(QStringLiteral("Morning")).size(), 2);
}

TEST_F(SchedulerTest, ReconciliationAtStartUp) {
    const QString recorded = Recordings() + QStringLiteral("kept.WAV");
    // The file is created empty and closed at once: its existence is enough for the first item to
    // count as recorded.
    QFile(recorded).open(QIODevice::WriteOnly);
    TScheduleRecord withFile =
        Item(1, QStringLiteral("With File"), DT(2026, 3, 9, 8, 0), DT(2026, 3, 9, 9, 0));
    withFile.RecordedFile = recorded;
    TScheduleRecord ended =
        Item(3, QStringLiteral("Ended"), DT(2026, 1, 1, 8, 0), DT(2026, 1, 1, 9, 0), FrequencyText::kDaily);
    // More than a month before the test's clock, so the daily item has no occurrence left to wait
    // for.
    ended.FrequencyStopDate = DT(2026, 2, 1);
    TScheduleRecord partial =
        Item(4, QStringLiteral("Partial"), DT(2026, 3, 1, 8, 0), DT(2026, 3, 1, 9, 0), FrequencyText::kDaily);
    // Written before Load, because reconciliation has to find this success to call the fourth item
    // partially recorded.
    ASSERT_EQ(listFile->AppendOccurrence(QStringLiteral("Partial"),
                                         OccurrenceLine(QStringLiteral("p.WAV"), partial.StartDateTime,
                                                        partial.StopDateTime,
                                                        QStringLiteral("Recorded Successfully"))),
              0);
    // The first line looks like one left behind in mid-recording, with "Recording" as its last
    // result. Reconciliation has to replace that by what the file on disk shows.
    Load({ScheduleLineOf(withFile, QStringLiteral("FALSE"), QStringLiteral("Recording")),
          NewItemLine(Item(2, QStringLiteral("No File"), DT(2026, 3, 9, 8, 0), DT(2026, 3, 9, 9, 0))),
          NewItemLine(ended), NewItemLine(partial),
          NewItemLine(Item(5, QStringLiteral("Fresh"), DT(2026, 3, 1, 8, 0), DT(2026, 3, 1, 9, 0),
                           FrequencyText::kWeekly)),
          NewItemLine(Item(6, QStringLiteral("Ahead"), DT(2026, 3, 11, 8, 0), DT(2026, 3, 11, 9, 0)))});
    // One pair per line of the list, in the same order: file present, file missing, period over,
    // one success within the period, no occurrences yet, and start still ahead.
    const std::pair<int, const char*> expected[] = {
        {kStatusDone, "Recorded Successfully"}, {kStatusNotRecorded, "Not Recorded"},
        {kStatusDone, "Recorded Successfully"}, {kStatusPartiallyRecorded, "Partially Recorded"},
        {kStatusPending, "Scheduled"},          {kStatusPending, "Scheduled"},
    };
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Row(row).status.StatusCode, expected[row - 1].first);
        EXPECT_EQ(FieldAt(row, Field::LastResult), QLatin1String(expected[row - 1].second));
    }
}

TEST_F(SchedulerTest, BadLinesStayErroneousAndAreNeverStarted) {
    // The stop at 9:00 lies an hour before the start on the same day, which makes the line
    // invalid.
    TScheduleRecord bad = Item(1, QStringLiteral("Bad"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 9, 0, 0));
    Load({NewItemLine(bad)});
    EXPECT_TRUE(Row(1).status.HasError);
    RunUntil(DT(2026, 3, 10, 10, 0, 2));
    EXPECT_TRUE(recorder.starts.empty());
}

TEST_F(SchedulerTest, LevelTickShowsTheMeanAndAnimates) {
    Load({NewItemLine(
        Item(1, QStringLiteral("Level"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 1, 0)))});
    RunUntil(DT(2026, 3, 10, 10, 0, 1));
    scheduler->ScheduleRecordLevelAndBlinkTimerTimer();
    // The mean of the recorder's 40 and 60.
    EXPECT_EQ(Row(1).level, 50);
    // Any frame of the recording animation will do, so the test does not depend on which one comes
    // first.
    EXPECT_GE(Row(1).status.ImageIndex, kImageRecordingFirst);
    EXPECT_LE(Row(1).status.ImageIndex, kImageRecordingLast);
}

TEST_F(SchedulerTest, DateFormatChangeStopsSchedulingAndAsksForARestart) {
    QString format = QStringLiteral("d/M/yyyy");
    int restarts = 0;
    // Captured by reference, so assigning `format` below acts like a change of the system setting
    // while the scheduler runs.
    scheduler->Hooks().currentDateFormat = [&format] { return format; };
    scheduler->Hooks().restartRequested = [&restarts] { ++restarts; };
    Load({NewItemLine(Item(1, QStringLiteral("Fmt"), DT(2026, 3, 10, 10, 0, 0), DT(2026, 3, 10, 10, 1, 0)))});
    scheduler->SetSettings({2, QStringLiteral("d/M/yyyy"), true});
    format = QStringLiteral("d/MM/yyyy"); // only the later letters: not noticed
    RunUntil(DT(2026, 3, 10, 9, 59, 55));
    EXPECT_TRUE(sink.shown.empty());
    format = QStringLiteral("M/d/yyyy");
    // The change is in place from 9:59:55, before the item's two-second lead begins, so no start
    // may slip through.
    RunUntil(DT(2026, 3, 10, 10, 0, 1));
    EXPECT_TRUE(recorder.starts.empty());
    // The request may come more than once; the test asks just that it came.
    EXPECT_GT(restarts, 0);
    EXPECT_EQ(sink.shown.front().number, 10);
    EXPECT_EQ(sink.shown.at(1).number, 180);
}

TEST_F(SchedulerTest, DiskForecastWarnsWhenTheNextDayDoesNotFit) {
    QStringList forecasts;
    scheduler->Hooks().diskForecast = [&forecasts](const QString& text) { forecasts << text; };
    // 900 hours of CD stereo: far beyond any test machine's free space.
    Load({NewItemLine(Item(1, QStringLiteral("Huge"), DT(2026, 3, 10, 12, 0, 0), DT(2026, 4, 17, 0, 0, 0)))});
    // Loading alone brings the forecast; no tick has run. At 176,400 bytes a second the 900 hours
    // come to about 572 GB.
    ASSERT_FALSE(forecasts.isEmpty());
    EXPECT_TRUE(forecasts.back().startsWith(QStringLiteral("The recordings of the next 24 hours need")));
    // An item two days ahead does not count.
    QFile::remove(listFile->ListFilePath());
    Load({NewItemLine(
        Item(1, QStringLiteral("Later"), DT(2026, 3, 12, 12, 0, 0), DT(2026, 3, 12, 13, 0, 0)))});
    // An empty text is how the forecast withdraws its warning, so the hook must be called again
    // even when all fits.
    EXPECT_TRUE(forecasts.back().isEmpty());
}

TEST(SchedulerSystemTest, TimeChangeWatcherArmsOnTheRealtimeClock) {
    EnsureApplication();
    TimeChangeWatcher watcher;
    EXPECT_TRUE(watcher.IsWatching());
    // Without a system bus the sleep lock fails quietly.
    SleepInhibitor inhibitor;
    // Whether or not a lock can be had on this machine, nothing may be held after the release.
    inhibitor.Hold(true);
    inhibitor.Hold(false);
    EXPECT_FALSE(inhibitor.Held());
}

} // namespace
} // namespace kr::schedules::test
