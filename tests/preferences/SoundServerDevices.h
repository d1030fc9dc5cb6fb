#pragma once
// Devices added to the test sound server by a test, and pactl's view of them.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Runs pactl against the test server; its standard output, or a null string when it failed.
QString Pactl(const QStringList& arguments);
// Descriptions of the server's input devices (sources that are not monitors) in index order.
QStringList PactlInputDescriptions();
QStringList PactlOutputDescriptions();

// A second device pair for the life of the object: a null sink "KR Second Speakers" and a source
// "KR Second Microphone" that hears it.
class SecondDevicePair {
  public:
    static constexpr const char* kSink = "kr_second_speakers";
    static constexpr const char* kSource = "kr_second_mic";
    SecondDevicePair();
    ~SecondDevicePair();
    SecondDevicePair(const SecondDevicePair&) = delete;
    SecondDevicePair& operator=(const SecondDevicePair&) = delete;
    bool Loaded() const { return !modules_.isEmpty(); }
    // Unloads the pair now (the object then does nothing more).
    void Unload();

  private:
    QStringList modules_;
    std::unique_ptr<QProcess> reader_; // keeps the new output ticking as a sound card would
};

// Plays a sine tone of `hertz` into a sink until destroyed; `volume` 1.0 is full scale.
class TonePlayer {
  public:
    TonePlayer(const QString& sink, int hertz, double volume = 0.5);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;
    bool Playing() const { return player_.state() == QProcess::Running; }

  private:
    QTemporaryDir folder_;
    QProcess player_;
};

// The dominant frequency of a recorded WAVE file as sox measures it; 0 when it cannot be read.
double DominantFrequency(const QString& path);
// The server's volume of a source in percent (the first channel); -1 when it cannot be read.
int SourceVolumePercent(const QString& source);
// The index of the capture stream of this server whose source is `source`; -1 when none.
int CaptureOnSource(const QString& source);
