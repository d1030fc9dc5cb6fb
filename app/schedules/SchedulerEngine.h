#pragma once
// The scheduler's recorder over the recording engine library the program loaded.
#include "LibraryBindings.h"
#include "SchedulerRecorder.h"

namespace kr::schedules {

class EngineScheduleRecorder : public ScheduleRecorder {
  public:
    // The library must stay loaded while the recorder is used.
    explicit EngineScheduleRecorder(const EngineLibrary& engine) : engine_(engine) {}

    int Start(const RecordingRequest& request, void** session) override;
    int Stop(void* session) override;
    int Level(void* session, int& left, int& right) override;
    int SetContinueAfterEnd(void* session, bool on) override;
    int FindEncoder(const QString& name, int engineType) override;
    bool FormatSupported(int encoderIndex, int engineType, const PcmFormat& format, int formatIndex) override;
    std::uint64_t BytesPerSecond(int encoderIndex, int engineType, const PcmFormat& format,
                                 int formatIndex) override;

  private:
    const EngineLibrary& engine_;
};

} // namespace kr::schedules
