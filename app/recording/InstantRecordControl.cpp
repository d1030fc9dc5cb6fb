/*
 * Runs one instant recording at a time, from the start request through the timer ticks to the
 * stop. Starting collects the choices, prepares the engine's structures, and obtains a session
 * either from the engine or by taking over the Song Grabber's. While inProgress_ and session_ are
 * set, each tick reads levels and emits signals; stopping clears both and settles whether a clip
 * exists. Dialogs, mixer work and messages go through the replaceable hooks in `services`, so the
 * logic here needs no widgets. The clip path outlives the recording, until a later start replaces
 * it or fails.
 */
#include "InstantRecordControl.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "RecorderActivity.h"
#include "RecordingFileNames.h"
#include "SettingsStore.h"

#include <OstinEng.h>

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include <cstring>

namespace {
constexpr char kClipPrefix[] = "KRRecClip";
// A recording without an automatic stop ends by itself after this many days.
constexpr double kOpenEndedDays = 41.6;
// Shorter than the 300 ms tick, so at that rate each completed wait is long enough for a blink; it
// holds blinking back only if ticks come faster.
constexpr int kBlinkEveryMs = 100;
} // namespace

InstantRecordControl::InstantRecordControl(const EngineLibrary& engine, EncoderChoice& encoders,
                                           RecorderActivity& activity, QTimer* timer, QObject* parent)
    : QObject(parent), engine_(engine), encoders_(encoders), activity_(activity), timer_(timer) {
    setObjectName(QStringLiteral("InstantRecordControl"));
    // The defaults go in before the timer is connected, so a tick never meets an empty hook.
    // Callers may replace single hooks afterwards.
    InstallDefaultServices();
    connect(timer_, &QTimer::timeout, this, &InstantRecordControl::InstantRecordingTimerTimer);
}

InstantRecordControl::~InstantRecordControl() {
    // A session must never outlive its owner: the engine would go on writing the clip.
    if (inProgress_ && session_ && engine_.IsLoaded())
        engine_.VMStopTimedRecording(session_, 0);
}

void InstantRecordControl::InstallDefaultServices() {
    services.mixerReady = [] { return true; };
    services.inputDevice = [] {
        int32_t device = -1;
        ReadSettingInteger(settings::kMixerSection, settings::kLastInputDevice, device);
        return device;
    };
    services.waveInDeviceId = [](int32_t device) { return device; };
    services.recordSourceNames = [] { return QStringList(); };
    services.selectedSourceIndex = [] { return -1; };
    services.setUpDeviceAndSource = [](int32_t, int) { return 0; };
    // This hook and findEncoderIndex capture `this`, so copies of them must not be called after
    // the control is gone.
    services.diskSpaceForTimedRecording = [this](const QString& folder, const QDateTime& stop,
                                                 const QDateTime& start, const kr::WAVEFORMATEX& format,
                                                 int32_t type, int32_t encoder, int32_t formatIndex,
                                                 qint64& shortfallKb) {
        return DiskSpaceForTimedRecording(engine_, folder, stop, start, format, type, encoder, formatIndex,
                                          shortfallKb);
    };
    services.findEncoderIndex = [this](const QString& name, int32_t type) -> int32_t {
        const TEncoderInfoObject* encoder = encoders_.FindEncoderInfo(name, type);
        return encoder ? encoder->EngineIndex : -1;
    };
    services.askRecordSettings = [](TInstantRecord&) { return true; };
    services.autoGainStep = [](int, int) {};
    services.checkFreeDiskSpace = [] { return true; };
    services.saveClipAs = [](const QString&) { return false; };
    services.showSaveLocationPreferences = [] {};
    services.enableScheduleTimer = [](bool) {};
    services.trayBalloon = [](const QString&) {};
    services.songGrabberChecked = [] { return false; };
    services.songGrabberRecording = [] { return false; };
    services.keepSongGrabber = [](const QString&, int32_t) -> void* { return nullptr; };
    services.stopKeptSongGrabber = [](const QString&, int32_t, QString&, int32_t&) { return false; };
    services.showMessage = [](int number, const QList<QVariant>& args, bool appendCode, unsigned flags) {
        // Only the button bits of `flags` decide this: a Yes/No question is passed with No as its
        // result, anything else with Ok.
        const bool question = (flags & mb::ButtonMask) == mb::YesNo;
        return ShowResourceMessage(number, args, question ? mb::ResultNo : mb::ResultOk, appendCode,
                                   kr::kApplicationTitle, flags);
    };
}

int InstantRecordControl::Show(int number, const QList<QVariant>& args, bool appendCode,
                               unsigned flags) const {
    return services.showMessage(number, args, appendCode, flags);
}

// Hands the number back so that a caller can show a message and return it in one statement.
int InstantRecordControl::ShowError(int number) const {
    Show(number, {}, true, mb::Ok | mb::IconError);
    return number;
}

void InstantRecordControl::InstantRecStartButtonClick() {
    StartInstantRecording();
    emit stateChanged(inProgress_);
}

// The signals go out even when the stop was refused or failed; inProgress_ then still tells the
// panel that a recording runs.
void InstantRecordControl::InstantRecStopButtonClick() {
    StopInstantRecording();
    emit levelsChanged(0, 0);
    emit stateChanged(inProgress_);
}

// Checks and preparations come first, and the clip members change only after a session exists. A
// return before the announcement leaves the previous clip as it was, while a later failure goes
// through FailStart and clears its path. A return of 0 also covers a cancelled dialog, so
// InProgress() is what tells whether a recording runs.
int InstantRecordControl::StartInstantRecording() {
    qDebug("StartInstantRecording called");
    if (!services.mixerReady())
        return ShowError(18);
    if (inProgress_) {
        Show(89, {}, false, mb::Ok | mb::IconWarning);
        return 89;
    }
    // The last chance to keep the previous clip, because its files are deleted once the new
    // session has started. The question is skipped when the clip is already saved or there is
    // none.
    if (!clipSaved_ && !clipPath_.isEmpty() &&
        Show(94, {}, false, mb::YesNo | mb::IconQuestion) == mb::ResultYes)
        clipSaved_ = services.saveClipAs(clipPath_);

    const QString folder = WithTrailingSlash(RecordedFilesFolder());
    TInstantRecord record;
    const bool songGrabber = services.songGrabberChecked();
    const int sourceCount = static_cast<int>(services.recordSourceNames().size());
    if (songGrabber) {
        // Kept audio follows the Song Grabber's own choices, without a dialog.
        ReadRecordSettings(record, true, services.selectedSourceIndex(), sourceCount);
        QVariant quality = settings::ReadWithDefault(settings::kSongGrabberSection, settings::kGrabQuality);
        record.Quality = quality.toString().isEmpty() ? QStringLiteral("CD") : quality.toString();
        ReadSettingInteger(settings::kSongGrabberSection, settings::kGrabRecSource, record.RecordSourceIndex);
        // A format index has meaning only within its encoder, so without an encoder name it goes
        // back to 0.
        if (record.EncoderName.isEmpty())
            record.EncoderFormatIndex = 0;
        // Kept audio has no automatic stop. An older autoStopAt_ may remain, but CheckAutoStop
        // tests autoStop_ before it looks at the time.
        autoStop_ = false;
    } else {
        ReadRecordSettings(record, false, services.selectedSourceIndex(), sourceCount);
        // Cancelling leaves before the automatic stop members are touched.
        if (!services.askRecordSettings(record))
            return 0;
        autoStop_ = record.AutoStop;
        autoStopAt_ = record.AutoStopAt;
    }

    const QString extension = ExtensionOfRecordAs(record.RecordAs);
    const int32_t type = EngineTypeOfRecordAs(record.RecordAs);
    const QString clip = NextNumberedFileName(folder, QLatin1String(kClipPrefix), extension);
    const QString clipName = QFileInfo(clip).fileName();

    kr::WAVEFORMATEX format{};
    QualityPresetFormat(record.Quality, record.Stereo, format);

    const QDateTime now = QDateTime::currentDateTime();
    // 41.6 days are 3,594,240,000 ms, more than a signed 32-bit integer holds, hence the qint64.
    // The engine gets this far-off stop when the user chose none.
    const QDateTime stop =
        autoStop_ ? autoStopAt_ : now.addMSecs(static_cast<qint64>(kOpenEndedDays * 24 * 3600 * 1000));
    RecordingFileEntry entry{};
    entry.size = sizeof(RecordingFileEntry);
    // An invalid or unrepresentable start or stop time ends here with message 4, before any device
    // is set up.
    if (!ToSystemTime(now, entry.start) || !ToSystemTime(stop, entry.stop))
        return ShowError(4);
    const QByteArray clipNameBytes = clipName.toUtf8();
    // Copies at most one byte less than the field holds; the zeroed entry supplies the terminator
    // even when a long name is cut.
    std::strncpy(entry.name, clipNameBytes.constData(), sizeof(entry.name) - 1);

    EncoderSettings encoder{};
    encoder.size = sizeof(EncoderSettings);
    encoder.formatIndex = record.EncoderFormatIndex;
    encoder.encoderIndex = -1;
    const SilenceSettings silence{};
    // Type 0 (WAVE) needs no encoder and keeps index -1. For the others the name must resolve to
    // an engine index, and the chosen format must suit this wave format.
    if (type != 0) {
        if (songGrabber && !EncoderFormatCachingOn())
            encoders_.InitEncoderInfoForAQuality(record.Quality, record.Stereo, type);
        const int32_t index = services.findEncoderIndex(record.EncoderName, type);
        if (index < 0)
            return ShowError(158);
        encoder.encoderIndex = index;
        if (!CheckEncoderFormat(index, record.EncoderFormatIndex, format))
            return 0;
    }
    // The header file sits beside the clip and shares its base name: KRRecClip008.WAV goes with
    // KRRecClip008.KR.HDR.
    const QString header = folder + QFileInfo(clip).completeBaseName() + QStringLiteral(".KR.HDR");
    session_ = nullptr;

    const int32_t device = services.inputDevice();
    if (const int message = services.setUpDeviceAndSource(device, record.RecordSourceIndex); message != 0)
        return ShowError(message);
    // Only a chosen stop time gives a real length to check. For an open-ended recording the test
    // would demand room for the whole 41.6 days.
    if (autoStop_ &&
        !EnoughDiskSpace(folder, stop, format, type, encoder.encoderIndex, record.EncoderFormatIndex))
        return 0;

    activity_.AnnounceRecordingStart();
    void* session = nullptr;
    // While the Song Grabber records, its running session is taken over and no second one is
    // opened. If it is merely checked, the engine starts a new session with the Song Grabber's
    // choices.
    if (services.songGrabberRecording()) {
        session = services.keepSongGrabber(record.EncoderName, record.EncoderFormatIndex);
    } else {
        // The toUtf8() temporaries live until this statement ends, which covers the call but
        // nothing after it.
        const int32_t result = engine_.VMStartTimedRecordingEx(
            services.waveInDeviceId(device), folder.toUtf8().constData(), &format, type, &entry.start,
            &entry.stop, &encoder, &silence, &entry, 1, &session, header.toUtf8().constData());
        if (result != 0)
            return FailStart(ShowError(EngineResultToMessage(result)));
    }
    if (!session)
        return FailStart(ShowError(74));

    session_ = session;
    // Deleting the old clip waits until the new session is certain, so a failed start leaves its
    // files on disk. The path must still be the old one here; it is replaced just below.
    if (!clipPath_.isEmpty() && QFileInfo::exists(clipPath_))
        DeleteRecordingFiles(clipPath_);
    clipRecordAs_ = record.RecordAs;
    clipPath_ = clip;
    clipSaved_ = false;
    inProgress_ = true;
    // Set before the balloon text is built, because that text asks activity_ for the number of
    // active recordings.
    activity_.SetInstantRecording(true);
    services.trayBalloon(FormatMessageText(QStringLiteral("Recording Started, Active: %d"),
                                           {activity_.ActiveRecordingCount()}));
    blinkClock_.start();
    startTime_ = QDateTime::currentDateTime();
    emit elapsedChanged(FormatElapsed(0));
    timer_->start();
    emit clipChanged(clipPath_);
    return 0;
}

// Common exit for failures after the announcement: it forgets the clip and session, tells
// listeners there is no clip, and passes the message number through.
int InstantRecordControl::FailStart(int message) {
    clipPath_.clear();
    inProgress_ = false;
    session_ = nullptr;
    emit clipChanged(clipPath_);
    return message;
}

bool InstantRecordControl::EnoughDiskSpace(const QString& folder, const QDateTime& stop,
                                           const kr::WAVEFORMATEX& format, int32_t type, int32_t encoder,
                                           int32_t formatIndex) const {
    qint64 shortfallKb = 0;
    if (services.diskSpaceForTimedRecording(folder, stop, QDateTime::currentDateTime(), format, type, encoder,
                                            formatIndex, shortfallKb))
        return true;
    // The schedule timer is off while the messages and the preferences are open, and must be
    // switched on again whatever the answer.
    services.enableScheduleTimer(false);
    Show(66, {QString::number(shortfallKb) + QStringLiteral(" KB")}, true, mb::Ok | mb::IconError);
    if (Show(111, {}, false, mb::YesNo | mb::IconQuestion) == mb::ResultYes)
        services.showSaveLocationPreferences();
    services.enableScheduleTimer(true);
    return false;
}

// Asks the engine step by step, each call running only if the one before returned 0, so the first
// error code is the one shown. The encoder type from the first query feeds the next two. The
// details text is not used; that call only tests whether formatIndex is accepted for this format.
// An unavailable encoder gives false without a message.
bool InstantRecordControl::CheckEncoderFormat(int32_t encoder, int32_t formatIndex,
                                              const kr::WAVEFORMATEX& format) const {
    if (!engine_.VMIsEncoderAvailable(encoder))
        return false;
    char name[260] = {};
    int32_t type = 0;
    int32_t result = engine_.VMGetEncoderNameAndType(encoder, name, &type);
    int32_t count = 0;
    if (result == 0)
        result = engine_.VMGetNumDestFormatSupported(encoder, type, &format, &count);
    char text[261] = {};
    if (result == 0)
        result = engine_.VMGetDestFormatDetails(encoder, type, &format, formatIndex, text);
    if (result == 0)
        return true;
    ShowError(EngineResultToMessage(result));
    return false;
}

int InstantRecordControl::StopInstantRecording() {
    qDebug("+In StopInstantRecording procedure");
    if (!inProgress_) {
        Show(95, {}, false, mb::Ok | mb::IconWarning);
        return 95;
    }
    if (!session_)
        return ShowError(74);
    const bool songGrabber = services.songGrabberRecording();
    if (songGrabber) {
        timer_->stop();
        emit progressLabelVisible(false);
        QString clip;
        // Preset with the current code, so it stays valid if the hook writes nothing.
        int32_t clipRecordAs = clipRecordAs_;
        services.stopKeptSongGrabber(clipPath_, clipRecordAs_, clip, clipRecordAs);
        // The file on disk decides, not the hook's return value: a missing or empty path leaves no
        // clip.
        clipPath_ = QFileInfo::exists(clip) ? clip : QString();
        clipRecordAs_ = clipRecordAs;
    } else {
        const int32_t result = engine_.VMStopTimedRecording(session_, 0);
        // Nothing has been reset yet, so after a failed stop the session and timer go on and the
        // user can try again.
        if (result != 0)
            return ShowError(EngineResultToMessage(result));
    }

    session_ = nullptr;
    inProgress_ = false;
    activity_.SetInstantRecording(false);
    services.trayBalloon(FormatMessageText(QStringLiteral("Recording Completed, Active: %d"),
                                           {activity_.ActiveRecordingCount()}));
    timer_->stop();
    emit progressLabelVisible(false);
    // The engine may report success and yet leave no file. The path is cleared and announced
    // before the message appears, so listeners do not show a missing clip meanwhile.
    if (!songGrabber && !clipPath_.isEmpty() && !QFileInfo::exists(clipPath_)) {
        clipPath_.clear();
        emit clipChanged(clipPath_);
        ShowError(178);
    }
    keptSongGrabberClip_ = songGrabber && !clipPath_.isEmpty();
    emit clipChanged(clipPath_);
    return 0;
}

void InstantRecordControl::CheckAutoStop(const QDateTime& now) {
    // Uses >= because a tick may land after the exact stop time. Going through the button handler
    // also sends the level and state signals to the panel.
    if (autoStop_ && !activity_.SongGrabberRunning() && inProgress_ && now >= autoStopAt_)
        InstantRecStopButtonClick();
}

void InstantRecordControl::InstantRecordingTimerTimer() {
    // On a shortage the tick ends without touching the timer or the session; the hook has dealt
    // with it.
    if (!services.checkFreeDiskSpace())
        return;
    // Stopped during the work so that an open message box cannot let another tick in. Paths with a
    // live session start it again; a tick that finds no session leaves it off.
    timer_->stop();
    if (!inProgress_ || !session_) {
        emit progressLabelVisible(false);
        return;
    }
    if (blinkClock_.elapsed() >= kBlinkEveryMs) {
        blinkClock_.restart();
        emit blinkStep();
    }
    int32_t left = 0, right = 0;
    const int32_t result = engine_.VMGetRecordingLevel(session_, &left, &right);
    if (result != 0) {
        ShowError(EngineResultToMessage(result));
        timer_->start();
        return;
    }
    // One channel is enough: 96 and 10 trigger a gain step, 95 and 95 do not.
    if (left >= 96 || right >= 96)
        services.autoGainStep(left, right);
    emit levelsChanged(left, right);
    // Taken from the clock instead of counting ticks, so late or held-up ticks do not make the
    // display lag.
    emit elapsedChanged(FormatElapsed(startTime_.secsTo(QDateTime::currentDateTime())));
    timer_->start();
}
