#pragma once

// The choice of encoder and format for a recording: the three quality presets, the program's
// cache of the engine's encoders with their format texts per quality and channel count, the
// lookups the dialogs and the recording starts use on it, the MP3 encoder check and the
// disk-space estimate for a planned recording. No widgets: the scheduler uses it without a window.

#include "LibraryBindings.h"

#include <MmSystem.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The engine's encoding type of a recording.
enum EncodingType : int32_t {
    kEncodingWave = 0,
    kEncodingWma = 1,
    kEncodingMp3 = 2,
};

// The record-as code of the settings, schedule items and instant recordings. Never hand it to
// the engine: convert with EncodingTypeOfRecordAs.
enum RecordAsCode : int32_t {
    kRecordAsWave = 0,
    kRecordAsMp3 = 1,
    kRecordAsWma = 2,
};

int32_t EncodingTypeOfRecordAs(int32_t recordAs);
int32_t RecordAsOfEncodingType(int32_t encodingType);

// The quality presets, in the order the lists offer them.
inline const QString kQualityCd = QStringLiteral("CD");
inline const QString kQualityFmRadio = QStringLiteral("FM Radio");
inline const QString kQualityAmRadio = QStringLiteral("AM Radio");
QStringList QualityPresetNames();

// Fills `format` with the PCM format of the preset (name compared without regard to case).
// A name matching no preset leaves the rate and bits as the caller zeroed them; the result says
// whether the name matched.
bool QualityPresetFormat(const QString& quality, bool stereo, kr::WAVEFORMATEX& format);

// Message numbers of the encoder queries.
enum EncoderChoiceMessage : int {
    kNoEncoderFound = 102,
    kNoFormatForAnyPreset = 105,
    kEncoderListingFailed = 106,
    kEncoderListLowMemory = 107,
    kEncoderRecordMissing = 108,
    kNoValidEncoderFormat = 109,
    kNoFormatForQuality = 110,
    kMp3EncoderMissingQuestion = 168,
};

// The format texts of one encoder for one quality and channel count, in the engine's order:
// the position of a text is the format index the engine is given.
struct TEncoderFormatsObject {
    QString QualityName; // upper case
    bool Stereo = false;
    QStringList FormatTexts;
};

// One encoder of the engine as the cache keeps it.
struct TEncoderInfoObject {
    int32_t EncodingType = kEncodingWave; // kEncodingWma or kEncodingMp3
    int32_t EngineIndex = -1;
    QString EncoderName;
    std::vector<TEncoderFormatsObject> Formats;

    // The format texts for a quality (without regard to case) and channel count; null when the
    // entry has none for it.
    const TEncoderFormatsObject* FormatsFor(const QString& quality, bool stereo) const;
};

struct TEncoderSearchResult {
    std::vector<const TEncoderInfoObject*> Items; // cache entries, valid until the cache refills
};

// The encoder cache and its queries. The engine must stay loaded while this object is used.
class EncoderChoice {
  public:
    // `programFolder` is where the MP3 encoder library is looked for first.
    EncoderChoice(const EngineLibrary& engine, QString programFolder);

    // True when the engine offers at least one encoder.
    bool EncodersAvailable() const;

    // Fills the cache with every available encoder and its formats for all six presets
    // (start-up caching). 0 or a message number.
    int EnumerateEncoders();
    // Fills the cache with the encoders of one type and their formats for one quality and channel
    // count; does nothing when the cache already holds that key. 0 or a message number.
    int InitEncoderInfoForAQuality(const QString& quality, bool stereo, int32_t encodingType);

    // Every cached encoder of the type, in cache order.
    void GetEncoderInfoByRecordingType(int32_t encodingType, int& error, TEncoderSearchResult& result) const;
    // The first cached encoder of that name (without regard to case) and type; null when none.
    const TEncoderInfoObject* FindEncoderInfo(const QString& name, int32_t encodingType) const;
    // The format texts of the named encoder for the quality and channel count (empty when none).
    void GetEncoderFormats(const QString& name, int32_t encodingType, QStringList& list, int& error,
                           bool stereo, const QString& quality) const;

    // Whether the MP3 encoder library is installed. When it is not and `ask` is set, asks message
    // 168 and on Yes opens the download page with the desktop's handler.
    bool CheckMP3Encoder(bool ask) const;
    bool Mp3EncoderInstalled() const;
    // The page offered for downloading the MP3 encoder: the setting "Other Section" / "MP3
    // Encoder Download Page" when set, else the maker's page.
    static QString Mp3DownloadPage();

    const std::vector<std::unique_ptr<TEncoderInfoObject>>& Cache() const { return cache_; }
    void FreeCache();

  private:
    int FillAllFormats(TEncoderInfoObject& entry) const;
    int FillFormats(TEncoderInfoObject& entry, const QString& quality, bool stereo, bool& gotText) const;

    const EngineLibrary& engine_;
    QString programFolder_;
    std::vector<std::unique_ptr<TEncoderInfoObject>> cache_;
    QString cachedQuality_;
    bool cachedStereo_ = false;
    int32_t cachedType_ = -1;
};

// Disk space for a planned recording from `start` to `stop` (at least one second) in `folder`:
// true when the free space is larger than what the format needs; otherwise false with the
// shortfall in KB. `encoderIndex` is -1 for WAVE.
bool DiskSpaceForTimedRecording(const EngineLibrary& engine, const QString& folder, const QDateTime& stop,
                                const QDateTime& start, const kr::WAVEFORMATEX& format, int32_t encodingType,
                                int32_t encoderIndex, int32_t formatIndex, qint64& shortfallKb);

// The stored "Enumerate and cache encoder formats at startup" preference; false when unreadable.
bool EncoderFormatCachingOn();
