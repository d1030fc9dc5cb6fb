/*
 * Converts into a staged temporary file and commits it to the output's name only after the library
 * returned 0 and no cancel was seen. Both conversions refuse an output that is the input, then
 * give the library the staged path while a ProgressMirror passes its percent on to the caller's
 * atomic. ConversionJob runs such a routine on its own thread and shares the cancel flag, the
 * progress and the outcome with whoever polls it.
 */
#include "Conversions.h"

#include "AppConstants.h"
#include "FileJobs.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <Brekkon.h>
#include <Mirvane.h>

namespace {

ConversionOutcome PlaceOutput(StagedFile& output) {
    if (!output.Commit())
        return {90, {kr::kApplicationName, SystemErrorText(output.Error())}};
    return {};
}

// The libraries write their percent on the converting thread; while one converts, this copies it
// into `progress`, which is all the window reads.
class ProgressMirror {
  public:
    // running_ is declared before thread_ and so is already true when the new thread first tests
    // it; swapping the two members would break that.
    ProgressMirror(std::int32_t& percent, std::atomic<int>& progress)
        : thread_([this, &percent, &progress] {
              while (running_.load()) {
                  progress = std::atomic_ref<std::int32_t>(percent).load(std::memory_order_relaxed);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    // After the join nothing reads `percent`, a local of the conversion, or writes `progress` any
    // more.
    ~ProgressMirror() {
        running_ = false;
        thread_.join();
    }
    ProgressMirror(const ProgressMirror&) = delete;
    ProgressMirror& operator=(const ProgressMirror&) = delete;

  private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// The libraries poll a volatile flag; ours is atomic, of the same size and layout.
volatile std::uint32_t* CancelFlag(const std::atomic<std::uint32_t>& cancel) {
    return const_cast<volatile std::uint32_t*>(reinterpret_cast<const volatile std::uint32_t*>(&cancel));
}

} // namespace

ConversionOutcome ConvertWaveToWmaFile(const WmaLibrary& library, const WmaConversion& job,
                                       const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress) {
    progress = 0;
    if (SameFile(job.input, job.output))
        return {290, {job.output}};
    StagedFile output(job.output);
    if (!output.Create())
        return {WmaConversionResultToMessage(BREKKON_CANNOT_CREATE_FILE), {}};
    output.Close();
    const QByteArray input = QFile::encodeName(job.input);
    const QByteArray staged = QFile::encodeName(output.TemporaryPath());
    const QByteArray encoder = job.encoderName.toUtf8();
    std::int32_t percent = 0;
    std::int32_t spare = 0;
    std::int32_t error = 0;
    std::int32_t code = 0;
    {
        // The block ends the mirror before `progress` is set to 100 below; a mirror still running
        // could put an older percent back.
        const ProgressMirror mirror(percent, progress);
        code = library.ConvertFileToWMA(input.constData(), staged.constData(), job.formatIndex,
                                        encoder.constData(), &percent, &spare, CancelFlag(cancel), &error);
    }
    // Tested before the code, so a cancel that arrives as the library finishes still gives 159 and
    // the staged file is not committed.
    if (cancel.load())
        return {159, {}};
    if (code != 0)
        return {WmaConversionResultToMessage(code), {}};
    ConversionOutcome placed = PlaceOutput(output);
    if (placed.message == 0)
        progress = 100;
    return placed;
}

ConversionOutcome ConvertWmaToWaveFile(const PlaybackLibrary& library, const QString& input,
                                       const QString& output, const std::atomic<std::uint32_t>& cancel,
                                       std::atomic<int>& progress) {
    progress = 0;
    if (SameFile(input, output))
        return {290, {output}};
    StagedFile staged(output);
    if (!staged.Create())
        return {PlaybackResultToMessage(MIRVANE_ERROR_CREATE_OUTPUT), {}};
    staged.Close();
    const QByteArray in = QFile::encodeName(input);
    const QByteArray out = QFile::encodeName(staged.TemporaryPath());
    std::int32_t percent = 0;
    std::int32_t error = 0;
    std::int32_t code = 0;
    {
        const ProgressMirror mirror(percent, progress);
        code = library.ConvertWmaFileIntoWave(in.constData(), out.constData(), CancelFlag(cancel), &percent,
                                              &error);
    }
    if (cancel.load())
        return {159, {}};
    if (code != 0)
        return {PlaybackResultToMessage(code), {}};
    ConversionOutcome placed = PlaceOutput(staged);
    if (placed.message == 0)
        progress = 100;
    return placed;
}

// worker_ is the last member, so the flags and outcome_ exist before the routine can touch them.
ConversionJob::ConversionJob(Routine routine)
    : worker_([this, routine = std::move(routine)] {
          outcome_ = routine(cancel_, progress_);
          // The release store pairs with the acquire load in Done(): a window that sees true also
          // sees the finished outcome_.
          done_.store(true, std::memory_order_release);
      }) {}

ConversionJob::~ConversionJob() {
    Wait();
}

// The joinable test lets the destructor call this again after an explicit Wait().
void ConversionJob::Wait() {
    if (worker_.joinable())
        worker_.join();
}
