#include "Conversions.h"

#include "AppConstants.h"
#include "FileJobs.h"

#include <QFile>
#include <QFileInfo>

#include <Brekkon.h>
#include <Mirvane.h>

namespace {

ConversionOutcome PlaceOutput(StagedFile& output) {
    if (!output.Commit())
        return {90, {kr::kApplicationName, SystemErrorText(output.Error())}};
    return {};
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
    // The library polls the flag and writes the percent from this thread; the window reads them
    // through `progress` only.
    std::atomic<bool> running{true};
    std::thread mirror([&] {
        while (running.load()) {
            progress = std::atomic_ref<std::int32_t>(percent).load(std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const std::int32_t code = library.ConvertFileToWMA(
        input.constData(), staged.constData(), job.formatIndex, encoder.constData(), &percent, &spare,
        const_cast<volatile std::uint32_t*>(reinterpret_cast<const volatile std::uint32_t*>(&cancel)),
        &error);
    running = false;
    mirror.join();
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
    std::atomic<bool> running{true};
    std::thread mirror([&] {
        while (running.load()) {
            progress = std::atomic_ref<std::int32_t>(percent).load(std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const std::int32_t code = library.ConvertWmaFileIntoWave(
        in.constData(), out.constData(),
        const_cast<volatile std::uint32_t*>(reinterpret_cast<const volatile std::uint32_t*>(&cancel)),
        &percent, &error);
    running = false;
    mirror.join();
    if (cancel.load())
        return {159, {}};
    if (code != 0)
        return {PlaybackResultToMessage(code), {}};
    ConversionOutcome placed = PlaceOutput(staged);
    if (placed.message == 0)
        progress = 100;
    return placed;
}

ConversionJob::ConversionJob(Routine routine)
    : worker_([this, routine = std::move(routine)] {
          outcome_ = routine(cancel_, progress_);
          done_.store(true, std::memory_order_release);
      }) {}

ConversionJob::~ConversionJob() {
    Wait();
}

void ConversionJob::Wait() {
    if (worker_.joinable())
        worker_.join();
}
