#include "MixerWatcher.h"

#include "Mixer.h"

namespace quenmix {
namespace {

// Volumes live on sinks and sources, ports on sources, the captures' routes on source outputs; the
// server's defaults decide which output a device without a card is paired with.
constexpr auto kWatchedEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
    PA_SUBSCRIPTION_MASK_SERVER);

}  // namespace

MixerWatcher::MixerWatcher(Mixer& mixer) : mixer_(mixer) {}

MixerWatcher::~MixerWatcher() { stop(); }

int32_t MixerWatcher::start() {
    if (thread_.joinable() && !ended_)
        return kQuenmixOk;
    stop();
    auto session = PulseSession::Connect("Kelvra Record mixer watcher", kServerTimeout);
    if (!session || !session->subscribe(kWatchedEvents, [this](pa_subscription_event_type_t) { changed_ = true; }))
        return kQuenmixWatcherNotStarted;
    session_ = std::move(session);
    stopping_ = false;
    ended_ = false;
    captureSources_.clear();
    changed_ = true;  // the first look learns the captures already running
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
            refresh();
            continue;
        }
        if (!session_->iterate(-1))
            break;  // the server went away: end quietly, a later start connects anew
    }
    ended_ = true;
}

void MixerWatcher::refresh() {
    auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return;
    const Mixer::Selection selection = mixer_.selection();
    const auto moves = takeCaptureMoves();
    MixerObservation seen;
    if (!selection.output.empty()) {
        if (auto volume = session_->sinkVolume(selection.output)) {
            seen.outputSink = selection.output;
            seen.outputVolume = volume->volume;
        }
    }
    if (const kr::pulse::SourceInfo* input = FindInput(*devices, selection.input)) {
        const RecordSources sources = RecordSourcesOf(*devices, *input);
        bool stereoMix = selection.stereoMix;
        for (const auto& [from, to] : moves) {
            const bool toMix = to == sources.mixSource && from == input->name;
            const bool toOwn = to == input->name && from == sources.mixSource;
            if (sources.mixIndex >= 0 && (toMix || toOwn)) {
                stereoMix = toMix;
                mixer_.followCaptureMove(input->name, stereoMix);
            }
        }
        const Route route = RouteOf(sources, *input, stereoMix);
        seen.inputSource = input->name;
        seen.recordSource = route.selected;
        seen.captureSource = route.captureSource;
        if (auto volume = session_->sourceVolume(route.captureSource))
            seen.inputVolume = volume->volume;
    }
    mixer_.report(seen);
}

std::vector<std::pair<std::string, std::string>> MixerWatcher::takeCaptureMoves() {
    std::vector<std::pair<std::string, std::string>> moves;
    auto streams = session_->ownCaptureStreams();
    if (!streams)
        return moves;
    std::map<uint32_t, std::string> now;
    for (CaptureStream& stream : *streams) {
        auto before = captureSources_.find(stream.index);
        if (before != captureSources_.end() && before->second != stream.sourceName)
            moves.emplace_back(before->second, stream.sourceName);
        now.emplace(stream.index, std::move(stream.sourceName));
    }
    captureSources_ = std::move(now);
    return moves;
}

}  // namespace quenmix
