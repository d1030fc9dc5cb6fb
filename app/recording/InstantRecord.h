#pragma once

// The choices for one instant or Song Grabber recording, and the file and settings helpers the
// instant recording and the Song Grabber share: numbered clip names, deleting a recording with
// its companion files, the elapsed-time text and the local times the engine takes.

#include <LocalTime.h>
#include <MmSystem.h>

#include <QDateTime>
#include <QString>

#include <cstdint>

struct TInstantRecord {
    int32_t RecordSourceIndex = -1;
    QString Quality;
    bool Stereo = false;
    int32_t RecordAs = 0; // 0 WAVE, 1 MP3, 2 WMA
    QString EncoderName;
    int32_t EncoderIndex = -1;
    int32_t EncoderFormatIndex = 0;
    int32_t GrabMinutes = 5;
    QDateTime AutoStopAt;
    bool AutoStop = false;
};

// Fills `record` from the settings store; with `songGrabber` the Song Grabber's channel count,
// encoder and output format. `selectedSource` is the record source the mixer reports as
// selected (-1 when none) and `sourceCount` the number of record sources; a stored source that
// does not exist becomes 0.
void ReadRecordSettings(TInstantRecord& record, bool songGrabber, int selectedSource, int sourceCount);

// The next free numbered name in `folder`: prefix + the highest number found + 1 (at least three
// digits) + extension, e.g. "KRRecClip008.WAV". Numbering is separate for each extension.
QString NextNumberedFileName(const QString& folder, const QString& prefix, const QString& extension);

// Extension and the engine's encoding type of a record-as code.
QString ExtensionOfRecordAs(int32_t recordAs);
int32_t EngineTypeOfRecordAs(int32_t recordAs);

// "001:02:03": total hours with three digits, minutes and seconds.
QString FormatElapsed(qint64 seconds);

// A local date and time as the engine takes it; false when it cannot be represented.
bool ToSystemTime(const QDateTime& local, kr::SYSTEMTIME& out);

// The stored record-as code of a settings group: MP3 when its MP3 value is set, else WMA when
// that one is, else WAVE.
int32_t RecordAsFromFlags(int32_t mp3, int32_t wma);
