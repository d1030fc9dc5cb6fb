#include "MixerWatcher.h"

#include "Mixer.h"

namespace quenmix {
namespace {

// Volumes live on sinks and sources, ports on sources, the captures' routes on source outputs; the
// server's defaults decide which output a device without a card is paired with.
constexpr auto kWatchedEvents =
    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                        PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SERVER);

// A look that met one of the mixer's own changes underway is repeated after this pause.
constexpr int kRetryAfterMs = 20;

} // namespace

MixerWatcher::MixerWatcher(Mixer& mixer) : mixer_(mixer) {}

MixerWatcher::~MixerWatcher() {
    stop();
}

int32_t MixerWatcher::start() {
    if (thread_.joinable() && !ended_)
        return kQuenmixOk;
    stop();
    auto session = PulseSession::Connect("Kelvra Record mixer watcher", kServerTimeout);
    if (!session ||
        !session->subscribe(kWatchedEvents, [this](pa_subscription_event_type_t) { changed_ = true; }))
        return kQuenmixWatcherNotStarted;
    session_ = std::move(session);
    stopping_ = false;
    ended_ = false;
    captureSources_.clear();
    changed_ = true; // the first look learns the captures already running
    thread_ = std::thread(&MixerWatcher::run, this);
    return kQuenmixOk;
}

void MixerWatcher::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        session_->wakeup();
        thread_.join();
    }
    session_.reset();
}

void MixerWatcher::run() {
    while (!stopping_) {
        if (changed_) {
            // Events arriving during the look set the flag again: one more look covers them all.
            changed_ = false;
            if (!refresh()) {
                changed_ = true;
                if (!session_->iterate(kRetryAfterMs))
                    break;
            }
            continue;
        }
        if (!session_->iterate(-1))
            break; // the server went away: end quietly, a later start connects anew
    }
    ended_ = true;
}

bool MixerWatcher::refresh() {
    auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return true; // the server is going away; the connection's end stops the watcher
    const Mixer::Selection selection = mixer_.selection();
    std::map<uint32_t, std::string> captures = captureSources_;
    if (auto streams = session_->ownCaptureStreams()) {
        captures.clear();
        for (CaptureStream& stream : *streams)
            captures.emplace(stream.index, std::move(stream.sourceName));
    }
    MixerObservation seen;
    seen.generation = selection.generation;
    if (!selection.output.empty()) {
        if (auto volume = session_->sinkVolume(selection.output).volume) {
            seen.outputSink = selection.output;
            seen.outputVolume = volume->volume;
        }
    }
    if (const kr::pulse::SourceInfo* input = FindInput(*devices, selection.input)) {
        const RecordSources sources = RecordSourcesOf(*devices, *input);
        bool stereoMix = selection.stereoMix;
        for (const auto& [from, to] : movesUntil(captures)) {
            const bool toMix = to == sources.mixSource && from == input->name;
            const bool toOwn = to == input->name && from == sources.mixSource;
            if (sources.mixIndex >= 0 && (toMix || toOwn)) {
                stereoMix = toMix;
                seen.stereoMix = stereoMix;
            }
        }
        const Route route = RouteOf(sources, *input, stereoMix);
        seen.inputSource = input->name;
        seen.recordSource = route.selected;
        seen.captureSource = route.captureSource;
        if (auto volume = session_->sourceVolume(route.captureSource).volume)
            seen.inputVolume = volume->volume;
    }
    if (!mixer_.report(seen))
        return false;
    captureSources_ = std::move(captures);
    return true;
}

std::vector<std::pair<std::string, std::string>>
MixerWatcher::movesUntil(const std::map<uint32_t, std::string>& now) const {
    std::vector<std::pair<std::string, std::string>> moves;
    for (const auto& [stream, source] : now) {
        auto before = captureSources_.find(stream);
        if (before != captureSources_.end() && before->second != source)
            moves.emplace_back(before->second, source);
    }
    return moves;
}

} // namespace quenmix
