#pragma once
// What the schedule entry dialog asks of the rest of the program: the recording devices and their
// record sources (the preferences' device list and the mixer), the encoders with their formats,
// the help, and the state the main window keeps for it. The program hands in its own services;
// tests hand in the real libraries' answers.
#include <QString>
#include <QStringList>

#include <functional>

namespace kr::schedules {

// Record-as codes of schedule items and settings.
enum RecordAsCode : int { kRecordWave = 0, kRecordMp3 = 1, kRecordWma = 2 };

class ScheduleEntryAudio {
  public:
    virtual ~ScheduleEntryAudio() = default;

    // The mixer of the preferred device could be opened at start-up.
    virtual bool MixerReady() = 0;
    // The recording devices, as the preferences list them.
    virtual QStringList InputDevices() = 0;
    // The device chosen in the preferences (the mixer goes back to it when the dialog closes).
    virtual int PreferredInputDevice() = 0;
    // Opens the mixer for a device; 0 or the number of the message to show (with the code).
    virtual int OpenMixer(int deviceIndex) = 0;
    // Record sources of the device the mixer has open, and the one it records now (-1: unknown).
    virtual QStringList RecordSources() = 0;
    virtual int CurrentRecordSource() = 0;

    // The engine offers any encoder at all.
    virtual bool EncodersAvailable() = 0;
    // The MP3 encoder library is installed.
    virtual bool Mp3EncoderPresent() = 0;
    // Encoders of a record-as type (MP3 or WMA) that have formats for the quality and channels.
    virtual QStringList EncoderNames(int recordAs, const QString& quality, bool stereo) = 0;
    // Format (bit rate) texts of an encoder, in the engine's order.
    virtual QStringList EncoderFormats(const QString& encoderName, int recordAs, const QString& quality,
                                       bool stereo) = 0;
};

} // namespace kr::schedules
