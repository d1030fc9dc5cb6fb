#pragma once
// WAVE to MP3 through Varnenc. A long file is encoded in segments on all cores, one LAME instance
// per segment; each starts a little before its segment so that its psychoacoustic model and bit
// reservoir have settled when its own frames begin, and runs a little past it so that a join can
// be chosen where the neighbours' frames fit together. The segments are joined at frame
// boundaries into one constant-bit-rate stream.

#include "MmSystem.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>

struct WaveFileInfo {
    kr::WAVEFORMATEX format{};
    qint64 dataOffset = 0;
    qint64 dataSize = 0;
};

// The format and the data chunk of a WAVE file: 0, or 149 (cannot open), 150 (no RIFF "WAVE",
// no "fmt " chunk or a short format), 151 (not PCM), 152 (more than 2 channels or 16 bits),
// 153 (no "data" chunk). A data size left at 0, or larger than the file, counts to the end of
// the file (a recording cut short).
int ReadWaveFileInfo(const QString& path, WaveFileInfo& info);

struct Mp3Conversion {
    QString input;
    QString output;
    int kbps = 128;
    // Segments to encode at once; 0 for one per core.
    int segments = 0;
    // Where LAME is looked for first (the program's folder).
    QString lameFolder;
};

// The result of a conversion: 0, or the number of the message that tells why, with its arguments.
struct ConversionOutcome {
    int message = 0;
    QList<QVariant> args;
};

// Encodes on the calling thread (with helpers of its own). `progress` rises to 100; a set
// `cancel` stops it within a chunk. A conversion that fails or is cancelled leaves no output.
ConversionOutcome ConvertWaveToMp3File(const Mp3Conversion& job, const std::atomic<std::uint32_t>& cancel,
                                       std::atomic<int>& progress);
