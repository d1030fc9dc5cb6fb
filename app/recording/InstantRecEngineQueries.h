#pragma once

// The few encoder, format and disk-space queries the instant recording and its dialog make of
// the engine. They stand in for the program's shared encoder choice until it is part of the
// build; callers reach them only through these names.

#include "LibraryBindings.h"

#include <MmSystem.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// PCM format of a quality preset ("CD", "FM Radio", "AM Radio", without regard to case); false
// (rate and bits left 0) for another name.
bool PresetWaveFormat(const QString& quality, bool stereo, kr::WAVEFORMATEX& format);
// Bits and rate of a preset as the dialog shows them ("16 Bits, 44100 Hz"); empty for another name.
QString PresetParameterText(const QString& quality);

struct EngineEncoderEntry {
    int32_t index = -1;
    QString name;
    QStringList formats; // for the wave format asked about, in the engine's order
};
// The available encoders of an encoding type (1 WMA, 2 MP3) that offer at least one format for
// `format`.
std::vector<EngineEncoderEntry> EngineEncodersOfType(const EngineLibrary& engine, int32_t type,
                                                     const kr::WAVEFORMATEX& format);

// Room for a recording from `start` to `stop` (at least one second): true when the free space of
// `folder` is larger than what the format needs, else false with the shortfall in KB.
bool EngineDiskSpaceForTimedRecording(const EngineLibrary& engine, const QString& folder,
                                      const QDateTime& stop, const QDateTime& start,
                                      const kr::WAVEFORMATEX& format, int32_t type, int32_t encoder,
                                      int32_t formatIndex, qint64& shortfallKb);
