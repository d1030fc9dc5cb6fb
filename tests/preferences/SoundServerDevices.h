#pragma once
// Devices added to the test sound server by a test, and pactl's view of them.

#include <QString>
#include <QStringList>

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
};
