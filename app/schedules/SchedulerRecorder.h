#pragma once
// The recording engine as the scheduler uses it: a timed recording into one planned file, its
// stop, its level, and the encoder lookups a start needs. The program implements it over the
// engine library; nothing here needs a window.
#include "ScheduleDateTime.h"

#include <QString>

#include <cstdint>

namespace kr::schedules {

// The engine's encoding types (not the record-as codes of a schedule line).
enum EngineEncoding : int { kEngineWave = 0, kEngineWma = 1, kEngineMp3 = 2 };

struct PcmFormat {
    int samplesPerSecond = 44100;
    int bitsPerSample = 16;
    int channels = 2;

    int BlockAlign() const { return channels * bitsPerSample / 8; }
    int BytesPerSecond() const { return BlockAlign() * samplesPerSecond; }
};

struct RecordingRequest {
    int deviceId = 0;
    QString folder; // ends with "/"
    PcmFormat format;
    int engineType = kEngineWave;
    TDateTime start = 0;
    TDateTime stop = 0;
    int encoderIndex = -1;
    int formatIndex = 0;
    QString fileName; // relative to the folder
    QString headerFile;
};

class ScheduleRecorder {
  public:
    virtual ~ScheduleRecorder() = default;

    // 0 with the session in `session`, or the number of the message that says why not.
    virtual int Start(const RecordingRequest& request, void** session) = 0;
    // Stops and drains the session; 0 or a message number. The session is gone after success.
    virtual int Stop(void* session) = 0;
    virtual int Level(void* session, int& left, int& right) = 0;
    virtual int SetContinueAfterEnd(void* session, bool on) = 0;
    // The engine's index of the encoder with this name and encoding type; -1 when there is none.
    virtual int FindEncoder(const QString& name, int engineType) = 0;
    virtual bool FormatSupported(int encoderIndex, int engineType, const PcmFormat& format,
                                 int formatIndex) = 0;
    // Bytes a second of recording takes in the file.
    virtual std::uint64_t BytesPerSecond(int encoderIndex, int engineType, const PcmFormat& format,
                                         int formatIndex) = 0;
};

} // namespace kr::schedules
