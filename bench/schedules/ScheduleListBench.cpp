// What the schedule list costs: loading and validating 10,000 items at start-up, beside awk
// splitting the same file into its fields (both as whole processes) and beside a bare read and
// split of it (both inside this process), in interleaved pairs, as pair-by-pair ratios; and one
// pass of the scheduler's occurrence check over 1,000 items (the scheduler ticks every 100 ms).
#include "OccurrenceRules.h"
#include "PairedRuns.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "ScheduleRowList.h"
#include "ScheduleValidator.h"
#include "Scheduler.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace kr::schedules;

namespace {

using Clock = std::chrono::steady_clock;

// Lets the list code run unattended: each message is answered with yes at once and merely counted,
// so that the summary can tell how many a load raised.
class SilentSink : public ScheduleMessageSink {
  public:
    int ShowResourceMessage(const ResourceMessage&) override {
        ++shown;
        return kResultYes;
    }
    int shown = 0;
};

// The best of `runs` timings, in milliseconds.
double BestMs(int runs, const std::function<void()>& work) {
    // The start value is larger than a real timing, so the first run replaces it. The smallest
    // time is kept because other activity on the machine can only lengthen a run.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Builds the same record for the same n, so repeated runs work on equal lists. For n = 7 it is a
// weekly item on 8 March 2025 from 00:07 to 00:15, with a launch address because 7 is odd.
// Multiples of 5 become the one-time items.
TScheduleRecord ItemNumber(int n) {
    static const char* frequencies[] = {"One Time Only", "Daily", "Weekly", "Monthly", "Week Days"};
    TScheduleRecord r;
    r.ItemNumber = QString::number(n);
    r.ScheduleName = QStringLiteral("Radio Show %1").arg(n);
    r.RecordedFile = QStringLiteral("Radio Show %1 - D20250305_H0630_D20250305_H0800").arg(n);
    // Date values count in days, so adding n % 365 moves the day, and a minute is 1/1440.
    const TDateTime day = *EncodeDateTime({2025, 3, 1, 0, 0, 0, 0}) + n % 365;
    r.StartDateTime = day + (n % 1440) / 1440.0;
    // The length runs from 1 to 180 minutes and cannot be zero, so the stop lies after the start.
    r.StopDateTime = r.StartDateTime + (1 + n % 180) / 1440.0;
    r.FrequencyStopDate = day + 365;
    r.Frequency = QLatin1String(frequencies[n % 5]);
    r.Quality = QStringLiteral("CD");
    r.Stereo = true;
    r.LaunchAction = n % 2;
    r.LaunchUrl = r.LaunchAction == 1 ? QStringLiteral("https://radio.example/%1").arg(n) : QString();
    r.RecordAs = 1;
    r.EncoderName = QStringLiteral("LAME MP3 Encoder");
    r.EncoderFormatIndex = 9;
    // The value stays between 1 and 127, so at least one of the seven low bits is set.
    r.WeekDays = 1 + n % 127;
    r.DeviceName = QStringLiteral("Built-in Audio Analog Stereo");
    return r;
}

// Loads and validates the list in `root`/data/ as the program does at start-up; answers the rows.
int LoadList(const QString& root, ScheduleMessageSink& sink, int* erroneous = nullptr) {
    // Store, grid and validator are new on each call, so a repeated load starts with no rows from
    // the one before.
    ScheduleListFile store(root + "/data/", sink);
    ScheduleRowList grid;
    ScheduleValidator validator(grid, root + "/", sink);
    store.LoadScheduleList(grid, validator);
    const int rows = grid.ItemRowCount();
    if (erroneous) {
        *erroneous = 0;
        // Item rows are numbered from 1, so the last one is row number `rows` itself.
        for (int r = 1; r <= rows; ++r)
            *erroneous += grid.RowAt(r).status.HasError;
    }
    return rows;
}

} // namespace

// A recorder that is never asked to start: the benchmark's items are not due.
class IdleRecorder : public ScheduleRecorder {
  public:
    int Start(const RecordingRequest&, void**) override { return 1; }
    int Stop(void*) override { return 0; }
    int Level(void*, int&, int&) override { return 0; }
    int SetContinueAfterEnd(void*, bool) override { return 0; }
    int FindEncoder(const QString&, int) override { return 0; }
    bool FormatSupported(int, int, const PcmFormat&, int) override { return true; }
    std::uint64_t BytesPerSecond(int, int, const PcmFormat& format, int) override {
        return static_cast<std::uint64_t>(format.BytesPerSecond());
    }
};

// The scheduler's 100 ms tick over a list of `items` (every frequency), at a moment when none
// of them is due: the cost the program pays ten times a second.
double SchedulerTickMs(const QString& folder, int items) {
    SilentSink sink;
    ScheduleListFile store(folder + "tick/", sink);
    // Opening a file for writing does not create its folder, so the folder has to exist first.
    QDir().mkpath(folder + "tick/");
    QFile file(store.ListFilePath());
    file.open(QIODevice::WriteOnly);
    for (int n = 1; n <= items; ++n)
        file.write(NewItemLine(ItemNumber(n)).toUtf8() + "\r\n");
    file.close();
    // This is 00:00:54, as 0.4 minutes are 24 seconds. With 1,000 items the starts lie between
    // 00:01 and 16:40 and the recordings end the same day, so at this moment none is starting or
    // running. A longer list would need this checked again, since item 1440 starts at 00:00.
    const TDateTime now = *EncodeDateTime({2025, 6, 2, 0, 0, 30, 0}) + 0.4 / 1440.0;
    IdleRecorder recorder;
    // The clock handed to the scheduler stands still, so no item can become due while the ticks
    // are timed.
    Scheduler scheduler(store, recorder, sink, folder, [now] { return now; });
    scheduler.LoadScheduleList();
    constexpr int kTicks = 500;
    // One timing covers 500 ticks, because a single tick may be too short to time well; the
    // division brings it back to one tick.
    return BestMs(3,
                  [&] {
                      for (int tick = 0; tick < kTicks; ++tick)
                          scheduler.ScheduleRecordingTimerTimer();
                  }) /
           kTicks;
}

// `KelvraRecord --list-schedules` on a list of `items` items in a private home, beside awk printing
// the same fields of the same file.
void ListSchedulesFigures(const QString& root, const QByteArray& content, int items) {
    const QString program = QCoreApplication::applicationDirPath() + "/../bin/KelvraRecord";
    // The comparison is left out without a message when the program is not there.
    if (!QFileInfo::exists(program))
        return;
    const QString home = root + "/listing-home";
    const QString data = home + "/data/" + QLatin1String(kAppDataSubfolder);
    QDir().mkpath(data);
    QFile file(data + "/" + QLatin1String(kScheduleListFileName));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    // The child gets its home, data and configuration folders inside the temporary root, so it
    // reads the list written above and not that of the user running the benchmark. DISPLAY is
    // taken away, so the listing has to work without an X display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.remove("DISPLAY");
    int printed = 0;
    const double listMs = BestMs(3, [&] {
        QProcess listing;
        listing.setProcessEnvironment(env);
        listing.start(program, {QStringLiteral("--list-schedules")});
        listing.waitForFinished(-1);
        // One line of the output is not counted as an item: 10,001 line ends give 10,000.
        printed = static_cast<int>(listing.readAllStandardOutput().count('\n')) - 1;
    });
    const double awkMs = BestMs(3, [&] {
        QProcess awk;
        // The separator is the three characters between two quoted fields, so awk splits the lines
        // without removing the outer quotes.
        awk.start(QStringLiteral("awk"), {QStringLiteral("-F"), QStringLiteral("\",\""),
                                          QStringLiteral("{ print $1, $2, $7, $8 }"), file.fileName()});
        awk.waitForFinished(-1);
        awk.readAllStandardOutput();
    });
    std::printf(
        "KelvraRecord --list-schedules on %d items (%d printed): %8.2f ms   goal 1000 ms   ratio to goal "
        "%.3f   ratio to awk %.1f\n",
        items, printed, listMs, listMs / 1000.0, listMs / awkMs);
}

// Writes one generated list and measures it from several sides: load as a process, load in this
// process, occurrence checks, the listing command and the scheduler tick. The list file is
// replaced halfway by a shorter one, so the steps that need the 10,000 items must come before that
// or use the copy kept in `content`.
int main(int argc, char** argv) {
    // Our side of the start-up comparison as a process of its own: schedules_bench --load <root>.
    if (argc == 3 && QByteArray(argv[1]) == "--load") {
        // The child prints nothing and reports by exit status, so a load that yields no rows
        // counts as a failed run.
        SilentSink sink;
        return LoadList(QString::fromLocal8Bit(argv[2]), sink) > 0 ? 0 : 1;
    }
    const int pairs = argc > 1 ? std::atoi(argv[1]) : bench::kDefaultPairs;
    QCoreApplication app(argc, argv);
    constexpr int kLoadItems = 10'000;
    constexpr int kPassItems = 1'000;
    QTemporaryDir root;
    const QString folder = root.path() + "/data/";
    QDir().mkpath(folder);
    SilentSink sink;
    // This must be the data folder under the root that LoadList builds for itself, as both have to
    // arrive at the same list file.
    ScheduleListFile store(folder, sink);

    QByteArray content;
    for (int n = 1; n <= kLoadItems; ++n)
        content += NewItemLine(ItemNumber(n)).toUtf8() + "\r\n";
    {
        // The inner block closes the file at its end, which flushes it before LoadList and the
        // child processes read it.
        QFile file(store.ListFilePath());
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }

    int erroneous = 0;
    // This first load is not timed. Its row count becomes the expected value for the timed loads
    // in this process.
    const int rows = LoadList(root.path(), sink, &erroneous);
    std::printf("Schedule list: %d items, %.1f KiB, %d rows loaded, %d erroneous, %d messages\n", kLoadItems,
                content.size() / 1024.0, rows, erroneous, sink.shown);
    const std::string self = bench::OwnFolder().append("schedules_bench").string();
    const std::string list = store.ListFilePath().toStdString();
    const auto processes = bench::RunInterleaved(
        pairs,
        [&] {
            // The benchmark starts itself again with --load, so that our side pays for process
            // start-up just as awk does.
            return bench::RunProcess({self, "--load", root.path().toStdString()});
        },
        [&] {
            // Adding up NF makes awk really split each line; without a use of the fields it could
            // skip that work.
            return bench::RunProcess({"awk", "-F", "\",\"", "{ n += NF } END { print n }", list}, {},
                                     "/dev/null");
        });
    bench::PrintPairs(
        "Start-up load and validation (process) beside awk -F '\",\"' splitting the same file (process):",
        "ours", "awk", processes);
    // A load counts as successful only when it gives the same number of rows as the first one.
    const auto inProcess = bench::RunInterleaved(
        pairs, [&] { return bench::RunInProcess([&] { return LoadList(root.path(), sink) == rows; }); },
        [&] {
            return bench::RunInProcess([&] {
                QFile file(store.ListFilePath());
                file.open(QIODevice::ReadOnly);
                std::size_t fields = 0;
                // A line with k separators has k + 1 fields. The total is used in the return
                // value, so the counting cannot be dropped as unused work.
                for (const QByteArray& line : file.readAll().split('\n'))
                    fields += line.count("\",\"") + 1;
                return fields > 0;
            });
        });
    bench::PrintPairs("LoadScheduleList beside a bare read and split of the file (both in this process):",
                      "load", "read", inProcess);

    // One scheduler pass: today's occurrence of each of 1,000 periodic items.
    std::vector<QString> lines;
    for (int n = 1; n <= kPassItems; ++n) {
        TScheduleRecord r = ItemNumber(n);
        // One-time items are turned into daily ones so that the whole pass is over periodic items.
        // This changes 200 of the 1,000, those whose number is a multiple of 5.
        if (r.Frequency == QLatin1String(FrequencyText::kOneTimeOnly))
            r.Frequency = QStringLiteral("Daily");
        lines.push_back(NewItemLine(r));
    }
    const TDateTime now = *EncodeDateTime({2025, 6, 2, 0, 0, 30, 0});
    constexpr int kPasses = 2000;
    // Adding up the results keeps the calls from being optimised away. The sum runs over all timed
    // passes, so it is not the number due in one pass.
    int due = 0;
    const double inMemoryMs = BestMs(5,
                                     [&] {
                                         for (int pass = 0; pass < kPasses; ++pass)
                                             for (const QString& line : lines)
                                                 due += OccurrenceToday(line, now).due;
                                     }) /
                              kPasses;

    // The same pass as the scheduler makes it: each item's line read from the list file.
    {
        // Opening for writing truncates the file, so from here on it holds the 1,000 periodic
        // items only.
        QFile file(store.ListFilePath());
        file.open(QIODevice::WriteOnly);
        for (const QString& line : lines)
            file.write(line.toUtf8() + "\r\n");
    }
    std::printf("  (waiting 2.1 s so that the list file's stamp is trusted)\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    constexpr int kFilePasses = 200;
    const double fromFileMs = BestMs(3,
                                     [&] {
                                         // Lines in the file are addressed from 0, unlike the grid
                                         // rows, which begin at 1.
                                         for (int pass = 0; pass < kFilePasses; ++pass)
                                             for (int i = 0; i < kPassItems; ++i)
                                                 due += OccurrenceToday(store.ReadItemLine(i).line, now).due;
                                     }) /
                              kFilePasses;

    // The number per pass is counted afresh here, because `due` has gathered 5 x 2000 + 3 x 200 =
    // 10,600 passes.
    std::printf("Occurrence pass over %d periodic items (%d due today per pass):\n", kPassItems,
                due > 0 ? static_cast<int>(
                              std::count_if(lines.begin(), lines.end(),
                                            [&](const QString& l) { return OccurrenceToday(l, now).due; }))
                        : 0);
    std::printf("  OccurrenceToday on lines in memory: %8.3f ms per pass   goal 1 ms   ratio to goal %.3f\n",
                inMemoryMs, inMemoryMs);
    // The same figure fits both columns: of a 100 ms tick, 1 ms is 1 percent.
    std::printf(
        "  ReadItemLine + OccurrenceToday:     %8.3f ms per pass   share of the 100 ms tick %.2f %%\n",
        fromFileMs, fromFileMs);

    // The original 10,000 lines are passed from memory, since the list file no longer holds them.
    ListSchedulesFigures(root.path(), content, kLoadItems);
    // The tick measurement writes its list into a folder of its own and leaves the one in data/
    // alone.
    const double tickMs = SchedulerTickMs(root.path() + "/", kPassItems);
    std::printf(
        "Scheduler tick over %d items (none due):  %8.3f ms per tick   goal 1 ms   ratio to goal %.3f\n",
        kPassItems, tickMs, tickMs);
    return 0;
}
