#pragma once
// The conversions as routines without windows, for the conversion windows, the Song Grabber and
// the periodic recordings: WAVE to WMA through the WMA library, WMA to WAVE through the playback
// library (WAVE to MP3 is in WaveToMp3.h), and a job that runs one of them on a worker thread
// while a window polls it.

#include "LibraryBindings.h"
#include "WaveToMp3.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct WmaConversion {
    QString input;
    QString output;
    int formatIndex = 0;
    QString encoderName;
};

// `library` must be loaded. Failures come back as their messages (WmaConversionResultToMessage);
// a cancelled conversion as 159. Nothing is left under the output's name unless it succeeded.
ConversionOutcome ConvertWaveToWmaFile(const WmaLibrary& library, const WmaConversion& job,
                                       const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress);
// Failures come back as PlaybackResultToMessage; a cancelled conversion as 159.
ConversionOutcome ConvertWmaToWaveFile(const PlaybackLibrary& library, const QString& input,
                                       const QString& output, const std::atomic<std::uint32_t>& cancel,
                                       std::atomic<int>& progress);

// A routine running on its own thread, with the record its window polls: progress, done, the
// outcome, and the cancel flag the window sets.
class ConversionJob {
  public:
    using Routine = std::function<ConversionOutcome(const std::atomic<std::uint32_t>& cancel,
                                                    std::atomic<int>& progress)>;

    explicit ConversionJob(Routine routine);
    // Waits for the worker.
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    int Progress() const { return progress_.load(); }
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Valid once Done().
    const ConversionOutcome& Outcome() const { return outcome_; }
    void Cancel() { cancel_ = 1; }
    bool Cancelled() const { return cancel_.load() != 0; }
    void Wait();

  private:
    std::atomic<std::uint32_t> cancel_{0};
    std::atomic<int> progress_{0};
    std::atomic<bool> done_{false};
    ConversionOutcome outcome_;
    std::thread worker_;
};
