#pragma once

// The Song Grabber without its widgets: the engine's rolling session of one-minute part files,
// Keep (the grabbed audio becomes an instant recording that goes on), Stop (the parts are joined
// into the instant clip, converted to MP3 or WMA when chosen), switching it on and off, and the
// settings of section "Song Grabber". The panel follows it through stateChanged.

#include "EncoderChoice.h"
#include "InstantRecord.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class InstantRecordControl;
class RecorderActivity;

struct SongGrabberServices {
    // The mixer: input device (and the engine's capture device for it), record sources.
    std::function<int32_t()> inputDevice = [] { return -1; };
    std::function<int32_t(int32_t)> waveInDeviceId = [](int32_t device) { return device; };
    std::function<int(int32_t device, int source)> setUpDeviceAndSource = [](int32_t, int) { return 0; };
    std::function<int()> currentSourceIndex = [] { return 0; };
    std::function<int()> lastSelectedSourceIndex = [] { return 0; };
    std::function<int()> selectedSourceIndex = [] { return 0; };
    std::function<int()> sourceCount = [] { return 0; };
    // The shell's free-space watchdog: false when the disk runs short.
    std::function<bool()> checkFreeDiskSpace = [] { return true; };
    std::function<bool(const QString& folder, const QDateTime& stop, const QDateTime& start,
                       const kr::WAVEFORMATEX& format, int32_t type, int32_t encoder, int32_t formatIndex,
                       qint64& shortfallKb)>
        diskSpaceForTimedRecording;
    std::function<void()> showSaveLocationPreferences = [] {};
    std::function<void(bool enabled)> enableScheduleTimer = [](bool) {};
    // The "Record Setting" dialog in Song Grabber mode: false when cancelled.
    std::function<bool(TInstantRecord& record)> askSettings = [](TInstantRecord&) { return true; };
    // Joins the parts into `output` (with its progress dialog): true when done.
    std::function<bool(const QString& output, const QStringList& parts, const kr::WAVEFORMATEX& format)>
        combine;
    // Converts the joined WAVE into `target` as MP3 (record-as 1) or WMA (2): true when done.
    std::function<bool(int32_t recordAs, const QString& wave, const QString& target, int32_t formatIndex,
                       const QString& encoderName)>
        convert;
    std::function<bool(const QString& clip)> saveClipAs = [](const QString&) { return false; };
    std::function<int(int number, const QList<QVariant>& args, bool appendCode, unsigned flags)> showMessage;
};

class SongGrabberControl : public QObject {
    Q_OBJECT
  public:
    SongGrabberControl(const EngineLibrary& engine, RecorderActivity& activity, InstantRecordControl& instant,
                       QObject* parent = nullptr);
    ~SongGrabberControl() override;

    SongGrabberServices services;

    // The enable button's state.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Running() const { return running_; }
    void* Handle() const { return handle_; }
    const kr::WAVEFORMATEX& Format() const { return format_; }
    bool IsSongGrabberEnabledAndRecording() const { return enabled_ && running_ && handle_ != nullptr; }
    // The last stopped instant recording came from the Song Grabber.
    bool KeptSongGrabberClip() const { return keptClip_; }

    void StartSongGrabber();
    // Ends the session; with `discard` the parts are deleted, otherwise they become `target`.
    // True when a clip was produced.
    bool StopSongGrabber(bool discard, const QString& target, int32_t formatIndex, const QString& encoderName,
                         int32_t recordAs);

    static int GetGrabMinutes();
    static QString GetGrabQuality();
    int GetGrabSource() const;

    void ApplySongGrabberState(int oldMinutes, const QString& oldQuality);
    void SongGrabberEnableButtonClick();
    void SGrabberRecStartButtonClick();
    void SGRecStopButtonClick();

    // Keep: the running session becomes the instant recording's; remembers the output choice.
    void* KeepForInstantRecording(const QString& encoderName, int32_t formatIndex);
    // Stop of a kept recording: produces the clip for `target` (a WAVE one beside it when the
    // conversion failed); false when there is none.
    bool StopKeptRecording(const QString& target, int32_t recordAs, QString& clip, int32_t& clipRecordAs);

  signals:
    void stateChanged();

  private:
    int Show(int number, const QList<QVariant>& args, bool appendCode, unsigned flags) const;
    void Forget();
    QStringList CollectParts(int count);

    const EngineLibrary& engine_;
    RecorderActivity& activity_;
    InstantRecordControl& instant_;
    bool enabled_ = false;
    bool running_ = false;
    void* handle_ = nullptr;
    kr::WAVEFORMATEX format_{};
    QString folder_;
    QString encoderName_;
    int32_t formatIndex_ = 0;
    bool keptClip_ = false;
    QString lastClip_;
    int32_t lastClipRecordAs_ = 0;
};
