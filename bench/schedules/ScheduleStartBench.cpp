// How close to its planned start a schedule recording begins. The scheduler records a one-time
// item through the real engine on the test sound server; a click is played into the speakers at a
// known wall-clock moment one second after the planned start (timed by the latency the server
// reports for the playback stream); the click is then looked for in the file. With the file
// beginning exactly at the planned start, the click lies at 1000 ms.
//   scripts/with-test-sound-server.sh build/bench/schedules_start_bench
#include "CustomMessageUnit.h"
#include "LibraryBindings.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "Scheduler.h"
#include "SchedulerDevices.h"
#include "SchedulerEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kr::schedules;

namespace {

// Shows message numbers on the console and answers no, so that a run never waits for a person.
class PrintingSink : public ScheduleMessageSink {
  public:
    int ShowResourceMessage(const ResourceMessage& message) override {
        std::printf("message %d\n", message.number);
        return kResultNo;
    }
};

// Wall-clock time is needed because the planned start is a time of day; a steady clock has no
// fixed relation to it.
std::int64_t EpochMsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Plays silence, and one click whose first sample leaves the speakers at `clickEpochMs`.
class ClickPlayer : public QThread {
  public:
    explicit ClickPlayer(std::int64_t clickEpochMs) : clickEpochMs_(clickEpochMs) {}
    // Written by the player thread, so it may be read only after wait() has returned.
    std::int64_t reportedLatencyUs = 0;

  protected:
    void run() override {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // The server is asked to keep about 20 ms queued, which is 3528 bytes at 44.1 kHz, 16-bit
        // stereo. The other sizes are left to the server by the value -1.
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(20'000, &spec));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        int error = 0;
        pa_simple* stream = pa_simple_new(nullptr, "schedules_start_bench", PA_STREAM_PLAYBACK, "kr_speakers",
                                          "click", &spec, nullptr, &attr, &error);
        // Without a stream no click is played, so that run will find none in its file.
        if (!stream)
            return;
        constexpr int kFrames = 441; // 10 ms
        std::vector<std::int16_t> silence(kFrames * 2, 0);
        bool clicked = false;
        // Silence goes on for 1.5 s after the click, so the stream does not end right behind it.
        const std::int64_t endMs = clickEpochMs_ + 1500;
        while (EpochMsNow() < endMs) {
            // The latency is asked for anew before each block, in microseconds. The blocking write
            // further down paces the loop, so it does not spin.
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            // The next frame written is heard after what is queued now.
            const double heardAtMs = EpochMsNow() + latency / 1000.0;
            std::vector<std::int16_t> block = silence;
            // A block lasts 10 ms, so this picks the first one that ends after the wanted moment.
            // If it will be heard 4 ms before the click is due, the click begins at frame 176 (4 x
            // 44.1, rounded) and lasts 44 frames, about 1 ms. When the moment has already passed,
            // the click starts at frame 0.
            if (!clicked && heardAtMs + 10.0 > clickEpochMs_) {
                const int offset =
                    std::max(0, static_cast<int>(std::lround((clickEpochMs_ - heardAtMs) * 44.1)));
                // The end is limited to the block, so a click that begins near its end is cut
                // short instead of writing past the buffer.
                for (int frame = offset; frame < std::min(kFrames, offset + 44); ++frame)
                    block[frame * 2] = block[frame * 2 + 1] = 30000;
                clicked = true;
                reportedLatencyUs = static_cast<std::int64_t>(latency);
            }
            pa_simple_write(stream, block.data(), block.size() * sizeof(std::int16_t), &error);
        }
        pa_simple_drain(stream, &error);
        pa_simple_free(stream);
    }

  private:
    std::int64_t clickEpochMs_;
};

// Milliseconds from the start of the WAVE file to the first loud sample; -1 when none.
double ClickOffsetMs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    // The samples begin 8 bytes after the chunk name is found: 4 for the name and 4 for the chunk
    // size.
    const int dataAt = bytes.indexOf("data");
    if (dataAt < 0)
        return -1;
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData() + dataAt + 8);
    const qsizetype count = (bytes.size() - dataAt - 8) / 2;
    // The result holds for 16-bit stereo at 44.1 kHz, which the recording must therefore use. Two
    // samples make a frame and 44.1 frames a millisecond, so sample 88,200 is frame 44,100 and
    // gives 1000 ms.
    for (qsizetype i = 0; i < count; ++i)
        if (std::abs(samples[i]) > 8000)
            return (i / 2) / 44.1;
    return -1;
}

} // namespace

// For each run, a one-time item is put on the list, the click player is started beside it, and the
// event loop turns until the scheduler reports the item done. Only then is the recording's name
// read back from the list and the click looked for.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetMessagesUnattended(true);
    EngineLibrary engine;
    int failure = 0;
    if (!LoadEngineLibrary(engine, failure, QCoreApplication::applicationDirPath() + "/../bin")) {
        std::printf("the engine did not load (%d)\n", failure);
        return 1;
    }
    QTemporaryDir root;
    const QString recordings = root.path() + "/rec/";
    QDir().mkpath(recordings);
    PrintingSink sink;
    ScheduleListFile listFile(root.path() + "/data", sink);
    EngineScheduleRecorder recorder(engine);
    Scheduler scheduler(listFile, recorder, sink, recordings);
    // The hooks are set before the first list is loaded and before the timer runs, so the
    // scheduler has them from the first tick on.
    scheduler.Hooks().inputDeviceNames = InputDeviceNames;
    scheduler.Hooks().selectDeviceAndSource = SelectDeviceAndSource;
    scheduler.Hooks().recordingsFolder = [recordings] { return recordings; };
    QTimer tick;
    QTimer level;
    tick.setInterval(100);
    scheduler.AttachTimers(&tick, &level);
    QObject::connect(&tick, &QTimer::timeout, &scheduler, &Scheduler::ScheduleRecordingTimerTimer);

    constexpr int kRuns = 3;
    std::vector<double> errors;
    for (int run = 0; run < kRuns; ++run) {
        // Whole seconds are cut off before 4 are added, so the start lies more than 3 and at most
        // 4 seconds ahead: 10,250 ms becomes 14,000 ms. That leaves time to load the list and open
        // the playback stream.
        const std::int64_t startEpochMs = (EpochMsNow() / 1000 + 4) * 1000; // a whole second ahead
        const TDateTime start = *LocalDateTimeFromEpochMs(startEpochMs);
        TScheduleRecord item;
        item.ItemNumber = QString::number(run + 1);
        item.ScheduleName = QStringLiteral("Dot %1").arg(run + 1);
        item.StartDateTime = start;
        // Three seconds of recording leave two seconds after the click, so a late start still
        // catches it.
        item.StopDateTime = *LocalDateTimeFromEpochMs(startEpochMs + 3000);
        item.FrequencyStopDate = DateOf(start);
        item.Frequency = QStringLiteral("One Time Only");
        item.Quality = QStringLiteral("CD");
        item.Stereo = true;
        item.DeviceName = InputDeviceNames().value(0);
        QFile::remove(listFile.ListFilePath());
        listFile.AppendItemLine(NewItemLine(item));
        scheduler.LoadScheduleList();
        ClickPlayer player(startEpochMs + 1000);
        player.start();
        tick.start();
        QElapsedTimer waited;
        waited.start();
        // The item needs at most about 7 seconds, 4 until the start and 3 of recording, so 9
        // seconds end a run that got stuck. Events are processed in the loop because the tick
        // timer cannot fire without them.
        while (waited.elapsed() < 9000 && scheduler.Rows().RowAt(1).status.StatusCode != kStatusDone)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        tick.stop();
        // The thread has to end before the player goes out of scope, and before its reported
        // latency is read.
        player.wait();
        // The item was added without a file name, so the name is taken from the line as it stands
        // in the list after the recording.
        const QString file = FieldOf(Field::RecordedFile, listFile.ReadItemLine(0).line);
        const double offset = ClickOffsetMs(file);
        std::printf("run %d: click found at %8.2f ms (planned 1000 ms), playback latency reported %.2f ms\n",
                    run + 1, offset, player.reportedLatencyUs / 1000.0);
        // A run without a click is left out of the accuracy, and the run count in the summary
        // shows it. A click at 1003.2 ms enters as 3.2, an early one as a negative number.
        if (offset >= 0)
            errors.push_back(offset - 1000.0);
    }
    if (errors.empty())
        return 1;
    double worst = 0;
    // The sign is dropped for the worst case: errors of -4 and 3 ms give 4.00 ms and a ratio to
    // the goal of 0.40.
    for (const double e : errors)
        worst = std::max(worst, std::abs(e));
    std::printf(
        "Scheduled start accuracy: worst |error| %.2f ms over %zu runs   goal 10 ms   ratio to goal %.2f\n",
        worst, errors.size(), worst / 10.0);
    UnloadEngineLibrary(engine);
    return 0;
}
