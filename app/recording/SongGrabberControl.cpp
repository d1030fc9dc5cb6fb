/*
 * Keeps a rolling recording of recent audio going and turns it into one clip when asked. A start
 * checks disk space, prepares the input and asks the engine for a session, whose handle goes into
 * handle_ while running_ is set. A stop collects the part files from the engine, then deletes them
 * or joins, converts and renames them. Switching on and off ends in ApplySongGrabberState, while
 * the Keep and Stop buttons act through InstantRecordControl. A stop clears the old state before
 * it begins a new session, because a start overwrites handle_.
 */
#include "SongGrabberControl.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "InstantRecordControl.h"
#include "RecorderActivity.h"
#include "SettingsStore.h"

#include <OstinEng.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {
const QString kPartPrefix = QStringLiteral("_VMKR2_sg_");
constexpr char kHeaderName[] = "_VMKR2_hdr";
constexpr int kMinimumGrabMinutes = 5;
} // namespace

// The three references must outlive this object; the destructor can still use the engine and the
// activity. services.combine and services.convert have no default, so they must be assigned before
// a stop that joins or converts, as calling an empty std::function throws.
SongGrabberControl::SongGrabberControl(const EngineLibrary& engine, RecorderActivity& activity,
                                       InstantRecordControl& instant, QObject* parent)
    : QObject(parent), engine_(engine), activity_(activity), instant_(instant) {
    setObjectName(QStringLiteral("SongGrabberControl"));
    services.showMessage = [](int number, const QList<QVariant>& args, bool appendCode, unsigned flags) {
        // The flags also carry icon bits, so only the button bits are compared.
        const bool question = (flags & mb::ButtonMask) == mb::YesNo;
        return ShowResourceMessage(number, args, question ? mb::ResultNo : mb::ResultOk, appendCode,
                                   kr::kApplicationTitle, flags);
    };
    services.diskSpaceForTimedRecording = [this](const QString& folder, const QDateTime& stop,
                                                 const QDateTime& start, const kr::WAVEFORMATEX& format,
                                                 int32_t type, int32_t encoder, int32_t formatIndex,
                                                 qint64& shortfallKb) {
        return DiskSpaceForTimedRecording(engine_, folder, stop, start, format, type, encoder, formatIndex,
                                          shortfallKb);
    };
}

SongGrabberControl::~SongGrabberControl() {
    // The rolling parts are of no use without the program: the session ends and its parts go.
    if (handle_ && engine_.IsLoaded())
        StopSongGrabber(true, {}, 0, {}, 0);
}

int SongGrabberControl::Show(int number, const QList<QVariant>& args, bool appendCode, unsigned flags) const {
    return services.showMessage(number, args, appendCode, flags);
}

// Changes the flag and tells the listeners, but neither starts or stops a session nor writes the
// setting; ApplySongGrabberState brings the session into line.
void SongGrabberControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    emit stateChanged();
}

int SongGrabberControl::GetGrabMinutes() {
    int32_t minutes = kMinimumGrabMinutes;
    ReadSettingInteger(settings::kSongGrabberSection, settings::kGrabDuration, minutes);
    // A stored 3 yields 5, while a stored 10 stays 10.
    return std::max(minutes, kMinimumGrabMinutes);
}

QString SongGrabberControl::GetGrabQuality() {
    QString quality;
    ReadSettingString(settings::kSongGrabberSection, settings::kGrabQuality, quality);
    return quality.isEmpty() ? QStringLiteral("CD") : quality;
}

int SongGrabberControl::GetGrabSource() const {
    int32_t source = -1;
    if (ReadSettingInteger(settings::kSongGrabberSection, settings::kGrabRecSource, source) != SettingOk)
        return services.selectedSourceIndex();
    return source;
}

// Expects the previous session to be ended already: handle_ is dropped here without a call to the
// engine. Failures are shown to the user rather than returned, so callers learn the outcome from
// running_ or handle_.
void SongGrabberControl::StartSongGrabber() {
    if (!services.checkFreeDiskSpace()) {
        // With enabled_ set, the click handler flips it to false, stores that and ends a running
        // session, so the switch does not stay on without disk space.
        if (enabled_)
            SongGrabberEnableButtonClick();
        return;
    }
    folder_ = WithTrailingSlash(RecordedFilesFolder());
    TInstantRecord record;
    ReadRecordSettings(record, true, services.selectedSourceIndex(), services.sourceCount());
    QualityPresetFormat(GetGrabQuality(), record.Stereo, format_);

    EncoderSettings encoder{};
    encoder.size = sizeof(EncoderSettings);
    encoder.encoderIndex = -1;
    const SilenceSettings silence{};
    // Cleared before the steps that can fail, so that an early return leaves no stale handle
    // behind.
    handle_ = nullptr;

    int source = record.RecordSourceIndex;
    if (source < 0)
        source = services.lastSelectedSourceIndex();
    const int32_t device = services.inputDevice();
    // The result is a message number, with 0 meaning success.
    if (const int message = services.setUpDeviceAndSource(device, source); message != 0) {
        Show(message, {}, true, mb::Ok | mb::IconError);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    qint64 shortfallKb = 0;
    if (!services.diskSpaceForTimedRecording(folder_, now.addMSecs(86400), now, format_, 0, -1, 0,
                                             shortfallKb)) {
        // The schedule timer is held off while the prompts are open and switched on again whatever
        // the user answers.
        services.enableScheduleTimer(false);
        Show(66, {QString::number(shortfallKb) + QStringLiteral(" KB")}, true, mb::Ok | mb::IconError);
        if (Show(111, {}, false, mb::YesNo | mb::IconQuestion) == mb::ResultYes)
            services.showSaveLocationPreferences();
        services.enableScheduleTimer(true);
        return;
    }
    // One part more than the minutes asked for: 5 minutes give 6 parts.
    const int32_t parts = GetGrabMinutes() + 1;
    void* handle = nullptr;
    const int32_t result = engine_.SoundGrabberStartRecording(
        services.waveInDeviceId(device), folder_.toUtf8().constData(), &format_, 0, &encoder, &silence,
        &handle, parts, 1, kHeaderName, kPartPrefix.toUtf8().constData());
    if (result != 0) {
        Show(EngineResultToMessage(result), {}, true, mb::Ok | mb::IconError);
        return;
    }
    // A null handle counts as a failure even when the engine reports success, because handle_ also
    // serves as the sign that a session exists.
    if (!handle) {
        Show(74, {}, true, mb::Ok | mb::IconError);
        return;
    }
    handle_ = handle;
    running_ = true;
    activity_.SetSongGrabberRunning(true);
    emit stateChanged();
}

// Resets only the state kept here and in the activity. The engine's session must have been ended
// first, since its handle is lost afterwards.
void SongGrabberControl::Forget() {
    running_ = false;
    handle_ = nullptr;
    activity_.SetSongGrabberRunning(false);
}

QStringList SongGrabberControl::CollectParts(int count) {
    // The program owns the name buffers; the engine fills them with the parts, oldest first. At
    // least one is passed, so the session always ends and every part it made is named.
    std::vector<std::array<char, OSTIN_MAX_PATH>> names(size_t(std::max(count, 1)));
    // An entry the engine leaves untouched still begins with a zero byte, which is how the loop
    // below tells it from a name.
    for (auto& name : names)
        name.fill(0);
    engine_.SoundGrabberStopRecording(handle_, 0, reinterpret_cast<char(*)[OSTIN_MAX_PATH]>(names.data()));
    QStringList parts;
    for (const auto& name : names)
        if (name[0] != 0)
            parts << QString::fromUtf8(name.data());
    return parts;
}

bool SongGrabberControl::StopSongGrabber(bool discard, const QString& target, int32_t formatIndex,
                                         const QString& encoderName, int32_t recordAs) {
    if (!handle_)
        return false;
    engine_.SoundGrabberStartRecordingAhead(handle_);
    int32_t count = 0;
    engine_.SoundGrabberGetNumberOfFilesRecorded(handle_, &count);
    const QStringList parts = CollectParts(count);
    qDebug() << "StopSongGrabber: parts recorded" << count << parts;
    // This path never starts a new session, even when enabled_ is set. The destructor depends on
    // that, and ApplySongGrabberState calls StartSongGrabber itself after discarding.
    if (discard || parts.isEmpty()) {
        for (const QString& part : parts)
            QFile::remove(part);
        Forget();
        emit stateChanged();
        return false;
    }
    // The joined file is written beside the parts under their prefix, and the parts are deleted
    // only once joining has succeeded.
    const QString folder = QFileInfo(parts.first()).absolutePath() + QLatin1Char('/');
    const QString output = NextNumberedFileName(folder, kPartPrefix, QStringLiteral(".WAV"));
    const bool combined = services.combine(output, parts, format_);
    qDebug() << "StopSongGrabber: joined into" << output << combined;
    if (!combined) {
        // The parts stay until the user knows what happened; a new ring begins.
        Forget();
        if (enabled_)
            StartSongGrabber();
        emit stateChanged();
        return false;
    }
    for (const QString& part : parts)
        QFile::remove(part);

    QString clip = target;
    int32_t clipRecordAs = recordAs;
    if (recordAs == 1 || recordAs == 2) {
        if (services.convert(recordAs, output, clip, formatIndex, encoderName)) {
            QFile::remove(output);
        } else {
            // After a failed conversion the joined WAVE is kept under the wanted name: a target
            // "take.1.mp3" becomes "take.1.WAV" in the same folder, and record-as drops to 0 so
            // that the rename below takes place.
            const QFileInfo wanted(target);
            clip =
                wanted.absolutePath() + QLatin1Char('/') + wanted.completeBaseName() + QStringLiteral(".WAV");
            clipRecordAs = 0;
        }
    }
    if (clipRecordAs == 0) {
        // QFile::rename does not overwrite an existing file, so an older clip of that name has to
        // go first.
        QFile::remove(clip);
        QFile::rename(output, clip);
    }
    // StopKeptRecording reads these two after the return, because the bool result cannot carry the
    // final path and type.
    lastClip_ = clip;
    lastClipRecordAs_ = clipRecordAs;
    // Must come before the restart; afterwards it would wipe the new session's handle.
    Forget();
    if (enabled_)
        StartSongGrabber();
    emit stateChanged();
    return true;
}

// The session stays owned by this control and running_ stays true; the returned handle is only
// lent. The encoder choice is stored now, so a later change of settings does not affect this
// recording, whereas the target and record-as are given at the stop.
void* SongGrabberControl::KeepForInstantRecording(const QString& encoderName, int32_t formatIndex) {
    engine_.SoundGrabberStartRecordingAhead(handle_);
    encoderName_ = encoderName;
    formatIndex_ = formatIndex;
    return handle_;
}

bool SongGrabberControl::StopKeptRecording(const QString& target, int32_t recordAs, QString& clip,
                                           int32_t& clipRecordAs) {
    const bool produced = StopSongGrabber(false, target, formatIndex_, encoderName_, recordAs);
    clip = produced ? lastClip_ : QString();
    // May differ from the request: asking for 1 returns 0 when the conversion failed and the WAVE
    // was kept. Without a clip, the requested value is handed back.
    clipRecordAs = produced ? lastClipRecordAs_ : recordAs;
    keptClip_ = produced;
    return produced;
}

void SongGrabberControl::SongGrabberEnableButtonClick() {
    enabled_ = !enabled_;
    // Read before the dialog opens, so that ApplySongGrabberState can compare them with the
    // settings in force afterwards.
    const int oldMinutes = GetGrabMinutes();
    const QString oldQuality = GetGrabQuality();
    if (enabled_) {
        TInstantRecord record;
        if (!services.askSettings(record)) {
            // A cancelled dialog undoes the flip before anything is stored; the signal puts the
            // button back.
            enabled_ = false;
            emit stateChanged();
            return;
        }
    }
    WriteSettingBool(settings::kSongGrabberSection, settings::kSongGrabberEnabled, enabled_);
    ApplySongGrabberState(oldMinutes, oldQuality);
}

void SongGrabberControl::ApplySongGrabberState(int oldMinutes, const QString& oldQuality) {
    // A running session cannot take over a new length or quality here, so it is discarded and
    // restarted, but only when one of them really changed. Quality names that differ just in case
    // count as equal.
    if (enabled_ && running_) {
        if (GetGrabMinutes() != oldMinutes ||
            GetGrabQuality().compare(oldQuality, Qt::CaseInsensitive) != 0) {
            StopSongGrabber(true, {}, 0, {}, 0);
            StartSongGrabber();
        }
    } else if (enabled_) {
        bool start = true;
        if (instant_.InProgress()) {
            start = Show(205, {}, false, mb::YesNo | mb::IconQuestion) == mb::ResultYes;
            if (start) {
                // The instant recording is ended, and its clip offered for saving, before the new
                // session starts.
                instant_.InstantRecStopButtonClick();
                if (Show(206, {}, false, mb::YesNo | mb::IconQuestion) == mb::ResultYes)
                    instant_.SetClipSaved(services.saveClipAs(instant_.ClipPath()));
            }
        }
        if (start)
            StartSongGrabber();
    } else if (running_) {
        // A kept recording runs on and ends with its own Stop.
        if (instant_.InProgress())
            WriteSettingBool(settings::kSongGrabberSection, settings::kSongGrabberEnabled, false);
        else
            StopSongGrabber(true, {}, 0, {}, 0);
    }
    emit stateChanged();
}

void SongGrabberControl::SGrabberRecStartButtonClick() {
    if (!IsSongGrabberEnabledAndRecording())
        return;
    instant_.InstantRecStartButtonClick();
    emit stateChanged();
}

void SongGrabberControl::SGRecStopButtonClick() {
    instant_.InstantRecStopButtonClick();
    emit stateChanged();
}
