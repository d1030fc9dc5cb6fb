#include "SongGrabberConvert.h"

#include <Varnenc.h>

#include <QFile>
#include <QtEndian>

#include <vector>

namespace {

constexpr qint64 kWaveHeaderBytes = 46;

bool ToMp3(const EngineLibrary& engine, const EncoderChoice& encoders, const QString& programFolder,
           const QString& wave, const QString& target, int32_t formatIndex, const QString& encoderName) {
    QFile input(wave);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = input.read(kWaveHeaderBytes);
    if (header.size() != kWaveHeaderBytes)
        return false;
    kr::WAVEFORMATEX format{};
    std::memcpy(&format, header.constData() + 20, sizeof(format));
    const TEncoderInfoObject* encoder = encoders.FindEncoderInfo(encoderName, kEncodingMp3);
    int32_t kbps = 0;
    if (!encoder || engine.VMGetMP3BitRateFromFormatIndex(encoder->EngineIndex, kEncodingMp3, &format,
                                                          formatIndex, &kbps) != 0)
        return false;
    VarnencBitRate bitRate{static_cast<uint32_t>(kbps), {0, 0}};
    VarnencStream stream = nullptr;
    const QByteArray folder = programFolder.toUtf8();
    if (InitLAMEWaveMP3Conversion(folder.constData(), &format, &bitRate, &stream) != VARNENC_OK)
        return false;
    uint32_t outputLength = 0, inputLength = 0;
    bool ok =
        GetSuggestedLengthOfBuffersForLame(&bitRate, &format, &outputLength, &inputLength) == VARNENC_OK;
    QFile output(target);
    ok = ok && output.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<uint8_t> mp3(outputLength);
    const uint32_t chunk =
        format.nBlockAlign ? inputLength / format.nBlockAlign * format.nBlockAlign : inputLength;
    while (ok) {
        const QByteArray pcm = input.read(chunk);
        uint32_t produced = 0;
        ok = LAMEConvertWaveMP3(stream, reinterpret_cast<const uint8_t*>(pcm.constData()), mp3.data(),
                                static_cast<uint32_t>(pcm.size()), &produced) == VARNENC_OK &&
             output.write(reinterpret_cast<const char*>(mp3.data()), produced) == qint64(produced);
        if (pcm.isEmpty())
            break; // that was the finishing call
    }
    UnInitLAMEWaveMP3Conversion(stream);
    output.close();
    if (!ok)
        QFile::remove(target);
    return ok;
}

bool ToWma(const QString& programFolder, const QString& wave, const QString& target, int32_t formatIndex,
           const QString& encoderName) {
    WmaLibrary library;
    int failure = 0;
    if (!LoadWmaLibrary(library, failure, programFolder))
        return false;
    int32_t progress = 0, spare = 0, error = 0;
    volatile uint32_t cancel = 0;
    const int32_t result =
        library.ConvertFileToWMA(wave.toUtf8().constData(), target.toUtf8().constData(), formatIndex,
                                 encoderName.toUtf8().constData(), &progress, &spare, &cancel, &error);
    UnloadWmaLibrary(library);
    if (result != 0 || error != 0) {
        QFile::remove(target);
        return false;
    }
    return true;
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
