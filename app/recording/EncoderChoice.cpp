/*
 * Asks the engine for its encoders, keeps them in a cache with their format texts, and answers
 * lookups from that cache alone. EnumerateEncoders fills it for every preset,
 * InitEncoderInfoForAQuality for a single quality, channel count and type, so one of them has to
 * run before a lookup can find anything. Both go through FillFormats, which turns a preset into a
 * PCM source format and asks the engine what it can encode that to. The code mappings, the MP3
 * encoder check and the disk-space estimate work without the cache.
 */
#include "EncoderChoice.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "SettingsStore.h"

#include <Varnenc.h>

#include <QDebug>

#include <algorithm>
#include <array>
#include <new>

namespace {

constexpr int kEngineTextBytes = 260;
constexpr int kFormatTextBytes = 261;

// The name is a reference to one of the header's constants, which live as long as the program, so
// the table copies no string.
struct Preset {
    const QString& name;
    uint32_t rate;
    uint16_t bits;
};

const std::array<Preset, 3>& Presets() {
    static const std::array<Preset, 3> presets = {{
        {kQualityCd, 44100, 16},
        {kQualityFmRadio, 22050, 16},
        {kQualityAmRadio, 11025, 8},
    }};
    return presets;
}

// The order in which start-up caching fills an encoder's six format records.
struct PresetKey {
    const QString& quality;
    bool stereo;
};
const std::array<PresetKey, 6>& AllPresetKeys() {
    static const std::array<PresetKey, 6> keys = {{
        {kQualityAmRadio, true},
        {kQualityCd, true},
        {kQualityFmRadio, true},
        {kQualityCd, false},
        {kQualityAmRadio, false},
        {kQualityFmRadio, false},
    }};
    return keys;
}

// Callers read 0 as success, so an engine error that has no message of its own becomes the general
// listing message instead of 0.
int EngineMessage(int code) {
    const int message = EngineResultToMessage(code);
    return message != 0 ? message : kEncoderListingFailed;
}

const QString kMp3DownloadPageSetting = QStringLiteral("MP3 Encoder Download Page");
const QString kDefaultMp3DownloadPage =
    QStringLiteral("https://www.velmora-audio.example/support/mp3-encoder/");

} // namespace

// The two numberings swap MP3 and WMA: record-as 1 (MP3) becomes encoding type 2, and record-as 2
// (WMA) becomes 1. Passing one for the other would silently pick the wrong encoder. An unknown
// code counts as WAVE.
int32_t EncodingTypeOfRecordAs(int32_t recordAs) {
    switch (recordAs) {
    case kRecordAsMp3:
        return kEncodingMp3;
    case kRecordAsWma:
        return kEncodingWma;
    default:
        return kEncodingWave;
    }
}

int32_t RecordAsOfEncodingType(int32_t encodingType) {
    switch (encodingType) {
    case kEncodingMp3:
        return kRecordAsMp3;
    case kEncodingWma:
        return kRecordAsWma;
    default:
        return kRecordAsWave;
    }
}

QStringList QualityPresetNames() {
    return {kQualityCd, kQualityFmRadio, kQualityAmRadio};
}

// Rate and bits are written only on a match, so the caller has to pass a zeroed format; otherwise
// old values would flow into the derived fields below.
bool QualityPresetFormat(const QString& quality, bool stereo, kr::WAVEFORMATEX& format) {
    format.wFormatTag = 1;
    format.nChannels = stereo ? 2 : 1;
    format.cbSize = 0;
    bool matched = false;
    for (const Preset& preset : Presets()) {
        if (quality.compare(preset.name, Qt::CaseInsensitive) == 0) {
            format.nSamplesPerSec = preset.rate;
            format.wBitsPerSample = preset.bits;
            matched = true;
            break;
        }
    }
    // Both fields follow from the ones above, so they come last. CD in stereo gives 2 * 16 / 8 = 4
    // bytes per block and 44100 * 4 = 176400 bytes per second; AM Radio in mono gives 1 and 11025.
    format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return matched;
}

// The result points into Formats, so it is valid only while the entry lives and no further record
// is added.
const TEncoderFormatsObject* TEncoderInfoObject::FormatsFor(const QString& quality, bool stereo) const {
    for (const TEncoderFormatsObject& record : Formats)
        if (record.Stereo == stereo && record.QualityName.compare(quality, Qt::CaseInsensitive) == 0)
            return &record;
    return nullptr;
}

EncoderChoice::EncoderChoice(const EngineLibrary& engine, QString programFolder)
    : engine_(engine), programFolder_(std::move(programFolder)) {}

// The order of the tests matters: the engine function is called only after the library is known to
// be loaded and the pointer set.
bool EncoderChoice::EncodersAvailable() const {
    return engine_.IsLoaded() && engine_.VMGetMaxSupportedEncoders && engine_.VMGetMaxSupportedEncoders() > 0;
}

// Ends every entry pointer handed out by the lookups. The cached key stays as it is, which is why
// InitEncoderInfoForAQuality also tests for an empty cache before trusting the key.
void EncoderChoice::FreeCache() {
    cache_.clear();
}

// Adds one record to the entry, even when no text could be read for it. On an engine error nothing
// is added and the message number is returned. `gotText` is only ever raised, so a caller can
// carry it through several calls.
int EncoderChoice::FillFormats(TEncoderInfoObject& entry, const QString& quality, bool stereo,
                               bool& gotText) const {
    kr::WAVEFORMATEX format{};
    QualityPresetFormat(quality, stereo, format);
    int32_t count = 0;
    const int result =
        engine_.VMGetNumDestFormatSupported(entry.EngineIndex, entry.EncodingType, &format, &count);
    if (result != 0)
        return EngineMessage(result);
    TEncoderFormatsObject record;
    record.QualityName = quality.toUpper();
    record.Stereo = stereo;
    for (int32_t j = 0; j < count; ++j) {
        // A fresh zeroed buffer for each format keeps the text of the previous one from showing
        // through.
        std::array<char, kFormatTextBytes> text{};
        if (engine_.VMGetDestFormatDetails(entry.EngineIndex, entry.EncodingType, &format, j, text.data()) ==
            0)
            record.FormatTexts << QString::fromUtf8(text.data());
    }
    gotText = gotText || !record.FormatTexts.isEmpty();
    entry.Formats.push_back(std::move(record));
    return 0;
}

// One flag runs through all six calls, so a single text for any preset is enough to keep the
// encoder. The first engine error ends the filling.
int EncoderChoice::FillAllFormats(TEncoderInfoObject& entry) const {
    bool gotText = false;
    for (const PresetKey& key : AllPresetKeys()) {
        const int result = FillFormats(entry, key.quality, key.stereo, gotText);
        if (result != 0)
            return result;
    }
    return gotText ? 0 : kNoFormatForAnyPreset;
}

int EncoderChoice::EnumerateEncoders() {
    if (!EncodersAvailable())
        return kNoEncoderFound;
    try {
        FreeCache();
        const int32_t count = engine_.VMGetMaxSupportedEncoders();
        for (int32_t i = 0; i < count; ++i) {
            if (engine_.VMIsEncoderAvailable(i) == 0)
                continue;
            std::array<char, kEngineTextBytes> name{};
            int32_t type = 0;
            // Here an engine error ends the whole listing with a message, whereas
            // InitEncoderInfoForAQuality passes over the encoder concerned and goes on.
            const int result = engine_.VMGetEncoderNameAndType(i, name.data(), &type);
            if (result != 0)
                return EngineMessage(result);
            auto entry = std::make_unique<TEncoderInfoObject>();
            entry->EncodingType = type;
            entry->EngineIndex = i;
            entry->EncoderName = QString::fromUtf8(name.data());
            const int filled = FillAllFormats(*entry);
            if (filled == kNoFormatForAnyPreset)
                continue; // an encoder without any format is never offered
            if (filled != 0)
                return filled;
            cache_.push_back(std::move(entry));
        }
        // Start-up caching holds every quality: the per-quality key no longer describes the cache.
        cachedQuality_.clear();
        // No encoding type is -1, so the next request for a single quality cannot match the key
        // and refills the cache.
        cachedType_ = -1;
        return 0;
    } catch (const std::bad_alloc&) {
        return kEncoderListLowMemory;
    }
}

// Returns 0 even when no encoder qualifies; the caller learns that from an empty lookup. An empty
// cache never counts as a hit, so such a request asks the engine again each time.
int EncoderChoice::InitEncoderInfoForAQuality(const QString& quality, bool stereo, int32_t encodingType) {
    if (!cache_.empty() && quality.compare(cachedQuality_, Qt::CaseInsensitive) == 0 &&
        stereo == cachedStereo_ && encodingType == cachedType_)
        return 0;
    if (!EncodersAvailable())
        return kNoEncoderFound;
    try {
        FreeCache();
        const int32_t count = engine_.VMGetMaxSupportedEncoders();
        for (int32_t i = 0; i < count; ++i) {
            if (engine_.VMIsEncoderAvailable(i) == 0)
                continue;
            std::array<char, kEngineTextBytes> name{};
            int32_t type = 0;
            // The type is tested before the formats are queried, which spares the engine calls for
            // encoders of the other type.
            if (engine_.VMGetEncoderNameAndType(i, name.data(), &type) != 0 || type != encodingType)
                continue;
            auto entry = std::make_unique<TEncoderInfoObject>();
            entry->EncodingType = type;
            entry->EngineIndex = i;
            entry->EncoderName = QString::fromUtf8(name.data());
            bool gotText = false;
            if (FillFormats(*entry, quality, stereo, gotText) != 0 || !gotText)
                continue;
            cache_.push_back(std::move(entry));
        }
        cachedQuality_ = quality;
        cachedStereo_ = stereo;
        cachedType_ = encodingType;
        return 0;
    } catch (const std::bad_alloc&) {
        return kEncoderListLowMemory;
    }
}

// The type filter is needed because start-up caching stores all types side by side. No match is
// not an error: `error` stays 0 and Items is empty.
void EncoderChoice::GetEncoderInfoByRecordingType(int32_t encodingType, int& error,
                                                  TEncoderSearchResult& result) const {
    error = 0;
    result.Items.clear();
    try {
        for (const auto& entry : cache_)
            if (entry && entry->EncodingType == encodingType)
                result.Items.push_back(entry.get());
    } catch (const std::bad_alloc&) {
        error = kEncoderListLowMemory;
    }
}

const TEncoderInfoObject* EncoderChoice::FindEncoderInfo(const QString& name, int32_t encodingType) const {
    for (const auto& entry : cache_)
        if (entry && entry->EncodingType == encodingType &&
            entry->EncoderName.compare(name, Qt::CaseInsensitive) == 0)
            return entry.get();
    return nullptr;
}

// The list is replaced only when a record is found. With an unknown encoder or quality it keeps
// its contents and `error` stays 0, so pass an empty list to tell the cases apart.
void EncoderChoice::GetEncoderFormats(const QString& name, int32_t encodingType, QStringList& list,
                                      int& error, bool stereo, const QString& quality) const {
    error = 0;
    const TEncoderInfoObject* entry = FindEncoderInfo(name, encodingType);
    if (entry == nullptr)
        return;
    if (const TEncoderFormatsObject* record = entry->FormatsFor(quality, stereo)) {
        list.clear();
        list << record->FormatTexts;
    }
}

bool EncoderChoice::Mp3EncoderInstalled() const {
    // The temporary UTF-8 bytes live until the end of the full expression, which covers the call
    // that reads them.
    return FindLAMEEncoder(programFolder_.toUtf8().constData()) == VARNENC_OK;
}

QString EncoderChoice::Mp3DownloadPage() {
    QString page = kDefaultMp3DownloadPage;
    ReadSettingString(settings::kOtherSection, kMp3DownloadPageSetting, page);
    // A stored value of nothing but spaces counts as not set and gives way to the default page.
    return page.trimmed().isEmpty() ? kDefaultMp3DownloadPage : page.trimmed();
}

// Returns false even after a Yes, since opening the page installs nothing; the caller has to check
// again later.
bool EncoderChoice::CheckMP3Encoder(bool ask) const {
    if (Mp3EncoderInstalled())
        return true;
    if (ask && ShowResourceMessage(kMp3EncoderMissingQuestion, {}, mb::ResultNo, false, kr::kApplicationTitle,
                                   mb::YesNo | mb::IconQuestion) == mb::ResultYes)
        ReportShellExecuteError(OpenWebAddress(Mp3DownloadPage()));
    return false;
}

bool DiskSpaceForTimedRecording(const EngineLibrary& engine, const QString& folder, const QDateTime& stop,
                                const QDateTime& start, const kr::WAVEFORMATEX& format, int32_t encodingType,
                                int32_t encoderIndex, int32_t formatIndex, qint64& shortfallKb) {
    shortfallKb = 0;
    uint64_t bytesPerSecond = 0;
    if (engine.VMCalculateSpaceRequiredForFormat)
        engine.VMCalculateSpaceRequiredForFormat(encoderIndex, encodingType, &format, formatIndex,
                                                 &bytesPerSecond);
    // A stop at or before the start would give zero or negative seconds and so no need at all; one
    // second is the least that is counted.
    const qint64 seconds = std::max<qint64>(1, start.secsTo(stop));
    const qint64 needed = static_cast<qint64>(bytesPerSecond) * seconds;
    // A negative answer is treated as no free space.
    const qint64 freeSpace = std::max<qint64>(0, DiskFreeOfPath(folder));
    if (freeSpace > needed)
        return true;
    // The added 1024 keeps the shortfall from showing as 0 KB. At 176400 bytes per second, 60
    // seconds need 10584000 bytes; with 10000000 free the result is 585024 / 1024 = 571 KB, and
    // with exactly the needed amount free it is 1 KB.
    shortfallKb = freeSpace == 0 ? needed / 1024 : (needed + 1024 - freeSpace) / 1024;
    return false;
}

bool EncoderFormatCachingOn() {
    bool on = false;
    if (ReadSettingBool(settings::kEncoderFormatsSection, settings::kStartupLoadEncoderFormats, on) !=
        SettingOk)
        return false;
    return on;
}
