/*
 * Answers preset, encoder and disk-space questions by asking the engine anew on each call; nothing
 * is kept between calls. PresetWaveFormat supplies the PCM format that the encoder list and the
 * space estimate take as their source format, so it normally comes first. An encoder index and a
 * format position from the list are what the estimate expects back.
 */
#include "InstantRecEngineQueries.h"

#include "SettingsStore.h"

#include <array>

namespace {
struct Preset {
    const char* name;
    uint32_t rate;
    uint16_t bits;
};
constexpr std::array<Preset, 3> kPresets = {
    {{"CD", 44100, 16}, {"FM Radio", 22050, 16}, {"AM Radio", 11025, 8}}};

// The result points into the constant table, so it stays valid for the whole run; null means the
// name is no preset.
const Preset* FindPreset(const QString& quality) {
    for (const Preset& preset : kPresets)
        if (quality.compare(QLatin1String(preset.name), Qt::CaseInsensitive) == 0)
            return &preset;
    return nullptr;
}
} // namespace

// The format is reset first, so nothing the caller left in it survives. FM Radio in mono gives 1 *
// 16 / 8 = 2 bytes per block and 22050 * 2 = 44100 bytes per second; an unknown name gives 0 for
// both.
bool PresetWaveFormat(const QString& quality, bool stereo, kr::WAVEFORMATEX& format) {
    format = kr::WAVEFORMATEX{};
    format.wFormatTag = 1;
    format.nChannels = stereo ? 2 : 1;
    const Preset* preset = FindPreset(quality);
    if (preset) {
        format.nSamplesPerSec = preset->rate;
        format.wBitsPerSample = preset->bits;
    }
    format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    return preset != nullptr;
}

QString PresetParameterText(const QString& quality) {
    const Preset* preset = FindPreset(quality);
    if (!preset)
        return {};
    return QStringLiteral("%1 Bits, %2 Hz").arg(preset->bits).arg(preset->rate);
}

// An engine error on one encoder only drops that encoder, so an empty result can mean an unloaded
// engine, no encoder of the type, or none with a readable format.
std::vector<EngineEncoderEntry> EngineEncodersOfType(const EngineLibrary& engine, int32_t type,
                                                     const kr::WAVEFORMATEX& format) {
    std::vector<EngineEncoderEntry> encoders;
    if (!engine.IsLoaded())
        return encoders;
    const int32_t count = engine.VMGetMaxSupportedEncoders();
    for (int32_t i = 0; i < count; ++i) {
        if (!engine.VMIsEncoderAvailable(i))
            continue;
        char name[260] = {};
        int32_t encoderType = 0;
        // Name and type come from the same call, so the type can only be compared after it
        // succeeded.
        if (engine.VMGetEncoderNameAndType(i, name, &encoderType) != 0 || encoderType != type)
            continue;
        EngineEncoderEntry entry{i, QString::fromUtf8(name), {}};
        int32_t formats = 0;
        if (engine.VMGetNumDestFormatSupported(i, type, &format, &formats) != 0)
            continue;
        for (int32_t j = 0; j < formats; ++j) {
            char text[261] = {};
            if (engine.VMGetDestFormatDetails(i, type, &format, j, text) == 0)
                entry.formats << QString::fromUtf8(text);
        }
        if (!entry.formats.isEmpty())
            encoders.push_back(std::move(entry));
    }
    return encoders;
}

bool EngineDiskSpaceForTimedRecording(const EngineLibrary& engine, const QString& folder,
                                      const QDateTime& stop, const QDateTime& start,
                                      const kr::WAVEFORMATEX& format, int32_t type, int32_t encoder,
                                      int32_t formatIndex, qint64& shortfallKb) {
    shortfallKb = 0;
    const qint64 freeSpace = std::max<qint64>(DiskFreeOfPath(folder), 0);
    uint64_t bytesPerSecond = 0;
    engine.VMCalculateSpaceRequiredForFormat(encoder, type, &format, formatIndex, &bytesPerSecond);
    // Counts at least one second, so a stop before the start cannot make the need negative.
    const qint64 seconds = std::max<qint64>(start.secsTo(stop), 1);
    const qint64 needed = static_cast<qint64>(bytesPerSecond) * seconds;
    if (freeSpace > needed)
        return true;
    // At 11025 bytes per second an hour needs 39690000 bytes; with 39000000 free the shortfall is
    // 691024 / 1024 = 674 KB. Free space equal to the need is not enough and reports 1 KB.
    shortfallKb = freeSpace == 0 ? needed / 1024 : (needed + 1024 - freeSpace) / 1024;
    return false;
}
