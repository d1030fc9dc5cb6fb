/*
 * Turns the joined WAVE file into the chosen output format. ConvertJoinedWave picks the path by
 * record-as value, and each path reduces its outcome to true or false, so callers get no error
 * message from here. Any other record-as value converts nothing and yields false.
 */
#include "SongGrabberConvert.h"

#include "Conversions.h"

#include <atomic>

namespace {

// Conversions of the joined file run to completion: the combine dialog has already shown its
// progress, and the kept clip is short compared with what the conversions are built for.
bool ToMp3(const EngineLibrary& engine, const EncoderChoice& encoders, const QString& programFolder,
           const QString& wave, const QString& target, int32_t formatIndex, const QString& encoderName) {
    WaveFileInfo info;
    if (ReadWaveFileInfo(wave, info) != 0)
        return false;
    // The format index means something only together with an encoder and the WAVE's own format, so
    // both are looked up before the engine can translate it into a bit rate. An unknown encoder
    // name ends the attempt.
    const TEncoderInfoObject* encoder = encoders.FindEncoderInfo(encoderName, kEncodingMp3);
    int32_t kbps = 0;
    if (!encoder || engine.VMGetMP3BitRateFromFormatIndex(encoder->EngineIndex, kEncodingMp3, &info.format,
                                                          formatIndex, &kbps) != 0)
        return false;
    // The converter requires both objects, but cancel stays 0 and the progress value is not read.
    const std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    return ConvertWaveToMp3File({wave, target, kbps, 0, programFolder}, cancel, progress).message == 0;
}

bool ToWma(const QString& programFolder, const QString& wave, const QString& target, int32_t formatIndex,
           const QString& encoderName) {
    // The library is loaded for this one conversion. The outcome is held in a variable so that the
    // unload below runs after success and failure alike.
    WmaLibrary library;
    int failure = 0;
    if (!LoadWmaLibrary(library, failure, programFolder))
        return false;
    const std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    const bool converted =
        ConvertWaveToWmaFile(library, {wave, target, formatIndex, encoderName}, cancel, progress).message ==
        0;
    UnloadWmaLibrary(library);
    return converted;
}

} // namespace

bool ConvertJoinedWave(const EngineLibrary& engine, const EncoderChoice& encoders,
                       const QString& programFolder, int32_t recordAs, const QString& wave,
                       const QString& target, int32_t formatIndex, const QString& encoderName) {
    if (recordAs == kRecordAsMp3)
        return ToMp3(engine, encoders, programFolder, wave, target, formatIndex, encoderName);
    if (recordAs == kRecordAsWma)
        return ToWma(programFolder, wave, target, formatIndex, encoderName);
    return false;
}
