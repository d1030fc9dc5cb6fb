/*
 * Turns a request to play a recording into calls of the playback library and follows the result
 * with two timers. PlayRecording picks a path by kind, PlayPath checks it and finds its length,
 * and Start opens the playback and keeps its handle. That handle, isPlaying_ and isPaused_ are the
 * state the timers, TogglePause and Seek act on. The flags must be set before Report, because its
 * listeners read them back. Failures come back as a UserMessage for the caller to show.
 */
#include "PlaybackControl.h"

#include "AppConstants.h"
#include "RecorderActivity.h"
#include "RecordingFileNames.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <dlfcn.h>

namespace {

QTimer* MakeTimer(QObject* owner, const char* name, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    return timer;
}

UserMessage LibraryFailure(int code) {
    return UserMessage::Error(PlaybackResultToMessage(code));
}

// Whether an MP3 decoder is there, asked of libFennor beside the playback library. It is loaded
// only when an MP3 is to be played: it brings FFmpeg into the program.
bool Mp3DecoderPresent(const PlaybackLibrary& library) {
    // dladdr maps the address of a function of the playback library back to the file it was loaded
    // from; libFennor is then looked for in that same folder, not on the loader's search path.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(library.StartPlayBack), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const QByteArray path = QFile::encodeName(QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() +
                                              QStringLiteral("/libFennor.so"));
    // RTLD_NOW resolves every symbol here, so a missing dependency fails the dlopen and not a
    // later call. RTLD_NODELETE keeps the library mapped after the dlclose below.
    void* fennor = dlopen(path.constData(), RTLD_NOW | RTLD_NODELETE);
    if (fennor == nullptr)
        return false;
    using IsMP3CodecFoundFn = std::int32_t (*)();
    const auto isMp3CodecFound = reinterpret_cast<IsMP3CodecFoundFn>(dlsym(fennor, "IsMP3CodecFound"));
    const bool found = isMp3CodecFound != nullptr && isMp3CodecFound() != 0;
    dlclose(fennor);
    return found;
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

PlaybackControl::PlaybackControl(const PlaybackLibrary& library, RecorderActivity* activity, QObject* parent)
    : QObject(parent), library_(library), activity_(activity) {
    PlaybackTimer = MakeTimer(this, "PlaybackTimer", 400);
    PlaybackSliderTimer = MakeTimer(this, "PlaybackSliderTimer", 500);
    connect(PlaybackTimer, &QTimer::timeout, this, &PlaybackControl::PlaybackTimerTimer);
    connect(PlaybackSliderTimer, &QTimer::timeout, this, &PlaybackControl::PlaybackSliderTimerTimer);
    if (activity_)
        connect(activity_, &RecorderActivity::recordingStarting, this, [this] {
            if (isPlaying_ || handle_)
                StopPlayback();
        });
}

// The owner stops the playback while the library is still there (see HaltPlayback); by the
// time the control goes, the library may be gone.
PlaybackControl::~PlaybackControl() = default;

// Builds a bit set: a recorded one-time schedule and an opened file give RecordingSchedule |
// RecordingOpened, and 0 means nothing to play. Whether the file is still on disk is left to
// PlayPath.
int PlaybackControl::AvailableKinds() const {
    int kinds = 0;
    const SelectedScheduleRecording schedule = sources_.Schedule();
    if (schedule.state == SelectedScheduleRecording::State::Recorded && schedule.oneTime)
        kinds |= RecordingSchedule;
    if (!sources_.InstantRunning() && !sources_.InstantClip().isEmpty())
        kinds |= RecordingInstant;
    if (!openedFilePath_.isEmpty())
        kinds |= RecordingOpened;
    return kinds;
}

// Either fills `path` and returns nothing, or returns the reason for refusing and leaves `path`
// alone. A pending schedule hands out its path like a recorded one; PlayPath then decides whether
// there is a file to play.
std::optional<UserMessage> PlaybackControl::PathOfKind(int kind, QString& path) const {
    using State = SelectedScheduleRecording::State;
    switch (kind) {
    case RecordingSchedule: {
        const SelectedScheduleRecording schedule = sources_.Schedule();
        switch (schedule.state) {
        case State::NoItems:
            return UserMessage::Warning(6);
        case State::NoSelection:
            return UserMessage::Warning(5);
        case State::Unreadable:
            return UserMessage::Error(8);
        case State::Recording:
            return UserMessage::Warning(195, {}, true);
        case State::Pending:
        case State::Recorded:
            path = schedule.path;
            return std::nullopt;
        }
        return UserMessage::Warning(5);
    }
    case RecordingInstant:
        if (sources_.InstantRunning())
            return UserMessage::Error(96, {}, false);
        path = sources_.InstantClip();
        return std::nullopt;
    default:
        path = openedFilePath_;
        return std::nullopt;
    }
}

std::optional<UserMessage> PlaybackControl::PlayRecording(int kind) {
    if (handle_)
        HaltPlayback();
    QString path;
    if (auto refused = PathOfKind(kind, path))
        return refused;
    const bool throughSet =
        kind == RecordingSchedule || (kind == RecordingInstant && !sources_.KeptSongGrabberClip());
    return PlayPath(path, throughSet);
}

// The first check that fails decides the message. Halting first leaves handle_ null, which Start
// relies on: it overwrites handle_ without stopping an older playback.
std::optional<UserMessage> PlaybackControl::PlayPath(const QString& path, bool throughPlaybackSet) {
    if (handle_)
        HaltPlayback();
    const AudioFileType type = AudioFileTypeOf(path);
    if (type == AudioFileType::Unknown)
        return UserMessage::Error(188, {kr::kApplicationName});
    if (!QFileInfo(path).isFile())
        return UserMessage::Error(28, {path});
    if (!library_.IsLoaded())
        return UserMessage::Error(PlaybackResultToMessage(MIRVANE_ERROR_START));

    if (type == AudioFileType::Wave) {
        std::uint32_t length = 0;
        const QByteArray name = path.toUtf8();
        if (const int code = library_.GetWaveFileInfo(name.constData(), &length, nullptr))
            return LibraryFailure(code);
        return Start(path, length);
    }
    if (type == AudioFileType::Mp3 && !Mp3DecoderPresent(library_))
        return UserMessage::Error(211, {kr::kApplicationName});

    QString name = path;
    // The recording's own first bytes are a provisional header; its final header lies in the
    // header file, which the playback set puts in their place. A WMA file without one (made
    // elsewhere, or kept by the Song Grabber) carries its header itself.
    if (type == AudioFileType::Wma && throughPlaybackSet && QFileInfo::exists(HeaderFileOf(path))) {
        // The library gets '@' and the set's path in place of the recording's path. Start keeps
        // that name in playingPath_, so Seek reopens the set without writing it again.
        const QString set = PlaybackSetOf(path);
        if (!WritePlaybackSet(set, {path}, QStringLiteral(".KR.HDR")))
            return UserMessage::Error(139);
        name = QLatin1Char('@') + set;
    }
    MirvaneFileInfo info;
    // The zeroed struct supplies the terminator that memcpy does not copy, so a buffer of N bytes
    // takes a name of at most N - 1. The bytes counted are those of the UTF-8 form, where one
    // letter may take several.
    std::memset(&info, 0, sizeof info);
    const QByteArray encoded = name.toUtf8();
    if (encoded.size() >= static_cast<qsizetype>(sizeof info.fileName))
        return UserMessage::Error(28, {path});
    std::memcpy(info.fileName, encoded.constData(), static_cast<size_t>(encoded.size()));
    if (const int code = library_.GetFileInfo(&info))
        return LibraryFailure(code);
    return Start(name, static_cast<qint64>(info.lengthMs));
}

std::optional<UserMessage> PlaybackControl::Start(const QString& name, qint64 lengthMs) {
    playbackLength_ = lengthMs;
    void* handle = nullptr;
    const QByteArray encoded = name.toUtf8();
    const int code = library_.StartPlayBack(&handle, sources_.OutputDevice(), encoded.constData(), 0,
                                            static_cast<std::uint64_t>(lengthMs));
    if (code != 0) {
        // A handle handed out along with an error is kept nowhere else, so it is stopped here.
        if (handle)
            library_.StopPlayBack(handle);
        Report(false, false);
        return LibraryFailure(code);
    }
    handle_ = handle;
    playingPath_ = name;
    isPlaying_ = true;
    isPaused_ = false;
    PlaybackTimer->start();
    PlaybackSliderTimer->start();
    blinkTick_ = NowMs();
    Report(true, false);
    return std::nullopt;
}

// Having no handle counts as success, and so does a library already unloaded: the handle is then
// dropped without a call. The timers keep running and no signal is sent; StopPlayback does that
// part.
bool PlaybackControl::HaltPlayback() {
    if (!handle_)
        return true;
    const int code = library_.IsLoaded() ? library_.StopPlayBack(handle_) : 0;
    handle_ = nullptr;
    isPlaying_ = false;
    isPaused_ = false;
    playingPath_.clear();
    return code == 0;
}

// The flags are cleared again because HaltPlayback returns early without a handle, as when Seek
// has already dropped it.
void PlaybackControl::StopPlayback() {
    HaltPlayback();
    isPlaying_ = false;
    isPaused_ = false;
    PlaybackTimer->stop();
    PlaybackSliderTimer->stop();
    Report(false, false);
}

void PlaybackControl::TogglePause() {
    if (!isPlaying_ || !handle_)
        return;
    isPaused_ = !isPaused_;
    if (isPaused_)
        library_.PausePlayBack(handle_);
    else
        library_.ResumePlayBack(handle_);
    Report(true, isPaused_);
}

// Seeking stops the current playback and starts the same name at the new place. Slider 25 of 100
// in a recording of 240000 ms gives 0.25 * 240000 = 60000 ms. A range of 0 starts from the
// beginning and avoids a division by zero.
std::optional<UserMessage> PlaybackControl::Seek(int sliderPosition, int sliderMaximum) {
    if (playingPath_.isEmpty() || !handle_)
        return std::nullopt;
    PlaybackSliderTimer->stop();
    double start = 0;
    if (isPlaying_ && sliderMaximum > 0)
        start = double(sliderPosition) / sliderMaximum * double(playbackLength_);
    // A failed stop does not end the seek; its message is returned once the new playback runs.
    std::optional<UserMessage> failure;
    if (const int code = library_.StopPlayBack(handle_))
        failure = LibraryFailure(code);
    // Dropped before the restart, so that StopPlayback cannot stop the old handle a second time if
    // the restart fails.
    handle_ = nullptr;
    const QByteArray name = playingPath_.toUtf8();
    void* handle = nullptr;
    const int code = library_.StartPlayBack(&handle, sources_.OutputDevice(), name.constData(),
                                            static_cast<std::uint64_t>(std::nearbyint(start)),
                                            static_cast<std::uint64_t>(playbackLength_));
    if (code != 0) {
        if (handle)
            library_.StopPlayBack(handle);
        // Nothing plays any more: the panel goes back to stopped rather than polling nothing.
        StopPlayback();
        return LibraryFailure(code);
    }
    handle_ = handle;
    // A paused playback stays paused at its new place.
    if (isPaused_)
        library_.PausePlayBack(handle_);
    PlaybackSliderTimer->start();
    return failure;
}

// With a maximum of 100 the step is 10: 50 becomes 60, and 95 becomes 99, not 105.
int PlaybackControl::ForwardTarget(int position, int maximum) {
    return std::min(position + static_cast<int>(std::nearbyint(maximum * 0.1)), maximum - 1);
}

// The same step back: 50 of 100 becomes 40, and 4 becomes 0, not -6.
int PlaybackControl::RewindTarget(int position, int maximum) {
    return std::max(position - static_cast<int>(std::nearbyint(maximum * 0.1)), 0);
}

std::optional<qint64> PlaybackControl::PositionNow() const {
    std::uint32_t position = 0;
    std::uint32_t unused = 0;
    if (!handle_ || library_.GetPlaybackPositionRelativeToDuration(handle_, &position, &unused) != 0)
        return std::nullopt;
    return position;
}

// HaltPlayback leaves this timer running, so a tick that finds nothing playing stops it.
void PlaybackControl::PlaybackTimerTimer() {
    if (!isPlaying_) {
        PlaybackTimer->stop();
        return;
    }
    if (isPaused_) {
        const qint64 now = NowMs();
        // Ticks normally come 400 ms apart, so each one toggles the light; only ticks in quick
        // succession are dropped.
        if (now - blinkTick_ >= 101) {
            blinkTick_ = now;
            emit pauseBlink();
        }
        return;
    }
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    library_.GetPlaybackOutputLevels(handle_, &left, &right);
    emit levelsChanged(static_cast<int>(left), static_cast<int>(right));
}

void PlaybackControl::PlaybackSliderTimerTimer() {
    if (!isPlaying_) {
        PlaybackSliderTimer->stop();
        return;
    }
    std::uint32_t position = 0;
    std::uint32_t unused = 0;
    if (library_.GetPlaybackPositionRelativeToDuration(handle_, &position, &unused) != 0) {
        // The end of the file (or a playback that failed on its way).
        PlaybackSliderTimer->stop();
        StopPlayback();
        return;
    }
    // Widened to 64 bits first, since position * 100 no longer fits 32 bits beyond 42949672 ms,
    // about 12 hours. Position 90000 of 240000 gives 37, the fraction cut off; a length of 0 keeps
    // the slider at 0.
    const int slider = playbackLength_ > 0 ? static_cast<int>(qint64(position) * 100 / playbackLength_) : 0;
    emit positionChanged(position, slider);
}

// The activity is told first, so that slots of buttonsChanged find it up to date.
void PlaybackControl::Report(bool playing, bool paused) {
    if (activity_)
        activity_->SetPlaybackRunning(playing);
    emit buttonsChanged(playing, paused);
}
