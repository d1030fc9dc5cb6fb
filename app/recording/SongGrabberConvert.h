#pragma once

// The conversion of a kept Song Grabber clip from WAVE into MP3 (through Varnenc) or WMA (through
// libBrekkon's ConvertFileToWMA). A small stand-in for the program's shared conversion routines,
// which take its place once they are part of the build.

#include "EncoderChoice.h"

#include <QString>

// Converts `wave` into `target` as MP3 (record-as 1) or WMA (2) with the named encoder and its
// format index; true when done. A failed conversion leaves no target.
bool ConvertJoinedWave(const EngineLibrary& engine, const EncoderChoice& encoders,
                       const QString& programFolder, int32_t recordAs, const QString& wave,
                       const QString& target, int32_t formatIndex, const QString& encoderName);
