/*
 * Turns the scheduler's recording requests into calls of the loaded engine library and turns the
 * engine's results into message numbers. Start converts the times, the format and the texts into
 * the engine's structures and hands back a session, which the stop, level and continue calls then
 * take. The encoder lookups serve to choose the indexes before a start. The recorder itself holds
 * no session, so the caller keeps it.
 */
#include "SchedulerEngine.h"

#include "ScheduleDateTime.h"

#include <QByteArray>

#include <cstring>

namespace kr::schedules {

namespace {

constexpr int kMsgDateConversion = 4;

// The derived fields come from PcmFormat: 44100 Hz, 16 bits and 2 channels give a block of 2 * 16
// / 8 = 4 bytes and 4 * 44100 = 176400 bytes per second.
WAVEFORMATEX WaveFormatOf(const PcmFormat& format) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = 1; // PCM
    wave.nChannels = static_cast<std::uint16_t>(format.channels);
    wave.nSamplesPerSec = static_cast<std::uint32_t>(format.samplesPerSecond);
    wave.nAvgBytesPerSec = static_cast<std::uint32_t>(format.BytesPerSecond());
    wave.nBlockAlign = static_cast<std::uint16_t>(format.BlockAlign());
    wave.wBitsPerSample = static_cast<std::uint16_t>(format.bitsPerSample);
    wave.cbSize = 0;
    return wave;
}

bool SystemTimeOf(TDateTime dt, SYSTEMTIME& out) {
    const auto parts = DecodeDateTime(dt);
    if (!parts)
        return false;
    out = {};
    out.wYear = static_cast<std::uint16_t>(parts->year);
    out.wMonth = static_cast<std::uint16_t>(parts->month);
    // SYSTEMTIME counts weekdays from 0 for Sunday, hence the subtraction.
    out.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek(DayNumber(dt)) - 1);
    out.wDay = static_cast<std::uint16_t>(parts->day);
    out.wHour = static_cast<std::uint16_t>(parts->hour);
    out.wMinute = static_cast<std::uint16_t>(parts->minute);
    out.wSecond = static_cast<std::uint16_t>(parts->second);
    out.wMilliseconds = static_cast<std::uint16_t>(parts->millisecond);
    return true;
}

// An engine result without a message of its own is passed on unchanged, so a failure can't turn
// into 0, which callers read as success.
int MessageOf(int engineResult) {
    if (engineResult == 0)
        return 0;
    const int message = EngineResultToMessage(engineResult);
    return message != 0 ? message : engineResult;
}

} // namespace

int EngineScheduleRecorder::Start(const RecordingRequest& request, void** session) {
    *session = nullptr;
    SYSTEMTIME start{};
    SYSTEMTIME stop{};
    // Both times are converted before the engine is called, so a date that can't be decoded
    // returns with a null session and nothing started.
    if (!SystemTimeOf(request.start, start) || !SystemTimeOf(request.stop, stop))
        return kMsgDateConversion;
    const WAVEFORMATEX format = WaveFormatOf(request.format);
    EncoderSettings encoder{};
    encoder.size = sizeof(EncoderSettings);
    encoder.formatIndex = request.formatIndex;
    encoder.encoderIndex = request.encoderIndex;
    SilenceSettings silence{};
    RecordingFileEntry entry{};
    entry.size = sizeof(RecordingFileEntry);
    const QByteArray name = request.fileName.toUtf8();
    // The entry is zeroed and the last byte is left out of the copy, so the name stays terminated;
    // a longer name is cut there.
    std::strncpy(entry.name, name.constData(), sizeof(entry.name) - 1);
    entry.start = start;
    entry.stop = stop;
    // The UTF-8 texts are kept in named variables because the engine gets bare pointers into them,
    // which must stay valid through the call.
    const QByteArray folder = request.folder.toUtf8();
    const QByteArray header = request.headerFile.toUtf8();
    return MessageOf(engine_.VMStartTimedRecordingEx(request.deviceId, folder.constData(), &format,
                                                     request.engineType, &start, &stop, &encoder, &silence,
                                                     &entry, 1, session, header.constData()));
}

int EngineScheduleRecorder::Stop(void* session) {
    return MessageOf(engine_.VMStopTimedRecording(session, 1));
}

int EngineScheduleRecorder::Level(void* session, int& left, int& right) {
    std::int32_t l = 0;
    std::int32_t r = 0;
    const int result = MessageOf(engine_.VMGetRecordingLevel(session, &l, &r));
    // Both levels are written on failure too, as 0 if the engine left them untouched.
    left = l;
    right = r;
    return result;
}

int EngineScheduleRecorder::SetContinueAfterEnd(void* session, bool on) {
    return MessageOf(engine_.VMSetContinueRecordingAfterEndTime(session, on ? 1 : 0));
}

int EngineScheduleRecorder::FindEncoder(const QString& name, int engineType) {
    const int count = engine_.VMGetMaxSupportedEncoders();
    for (int index = 0; index < count; ++index) {
        char text[OSTIN_MAX_PATH] = {};
        std::int32_t type = -1;
        // An index the engine can't describe is skipped and the search goes on. The type has to
        // match as well, so equal names under different encodings stay apart.
        if (engine_.VMGetEncoderNameAndType(index, text, &type) != 0 || type != engineType)
            continue;
        if (QString::fromUtf8(text).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

bool EngineScheduleRecorder::FormatSupported(int encoderIndex, int engineType, const PcmFormat& format,
                                             int formatIndex) {
    const WAVEFORMATEX wave = WaveFormatOf(format);
    std::int32_t count = 0;
    if (engine_.VMGetNumDestFormatSupported(encoderIndex, engineType, &wave, &count) != 0)
        return false;
    // Valid indexes run from 0 to count - 1: with 3 formats, 2 passes and 3 doesn't.
    return formatIndex >= 0 && formatIndex < count;
}

std::uint64_t EngineScheduleRecorder::BytesPerSecond(int encoderIndex, int engineType,
                                                     const PcmFormat& format, int formatIndex) {
    const WAVEFORMATEX wave = WaveFormatOf(format);
    std::uint64_t bytes = 0;
    engine_.VMCalculateSpaceRequiredForFormat(encoderIndex, engineType, &wave, formatIndex, &bytes);
    // An engine that gives no size leaves 0 here, and the uncompressed rate is used instead, such
    // as 176400 for 44100 Hz, 16-bit stereo.
    return bytes != 0 ? bytes : static_cast<std::uint64_t>(format.BytesPerSecond());
}

} // namespace kr::schedules
