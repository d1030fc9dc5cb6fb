/*
 * Holds the program's selected input and output device and serves their record sources and volumes
 * from fresh queries to the sound server. Calls that use the control session run one at a time
 * under callMutex_, while stateMutex_ guards the selection, the stereo mix choices, the generation
 * and known_, the state last seen or set. Calls that change something hold an OwnChange, so that
 * report turns away observations made before or during the change. Observations that pass are
 * compared with known_, and differences go to the callback target as notifications. An input or
 * output has to be selected before calls on it succeed.
 */
#include "Mixer.h"

#include "ChannelVolumes.h"
#include "MixerWatcher.h"
#include "TextOut.h"

#include <utility>
#include <vector>

namespace quenmix {
namespace {

// A missing volume on either side is no difference, so the first reading after an unknown one
// raises no notification.
bool Differs(const std::optional<pa_cvolume>& a, const std::optional<pa_cvolume>& b) {
    return a && b && !pa_cvolume_equal(&*a, &*b);
}

std::optional<pa_cvolume> VolumeOf(const std::optional<ServerVolume>& v) {
    return v ? std::optional<pa_cvolume>(v->volume) : std::nullopt;
}

// Input device `device` in a fresh look at the server: its source in `devices`, or the code of
// why there is none.
int32_t LookUpInputDevice(int32_t device, std::optional<kr::pulse::DeviceSnapshot>& devices,
                          const kr::pulse::SourceInfo*& input) {
    devices = kr::pulse::QueryDevices();
    if (!devices)
        return kQuenmixInputServerUnavailable;
    input = devices->input(device);
    return input ? kQuenmixOk : kQuenmixBadInputDevice;
}

int32_t CopyRecordSourceName(const RecordSources& sources, int32_t index, char* name) {
    if (index < 0 || index >= static_cast<int32_t>(sources.names.size()))
        return kQuenmixNoSuchRecordSource;
    // name must have room for kSourceNameBytes bytes, the limit handed to CopyText.
    kr::companions::CopyText(sources.names[static_cast<size_t>(index)], name, kSourceNameBytes);
    return kQuenmixOk;
}

} // namespace

// Marks a change as underway from construction to destruction. If generation_ was 7, it is 8
// during the change and 9 afterwards: an observation stamped 7 never matches again, and one
// stamped 8 is refused first by the count and later by the number.
Mixer::OwnChange::OwnChange(Mixer& mixer) : mixer_(mixer) {
    std::lock_guard lock(mixer_.stateMutex_);
    ++mixer_.generation_;
    ++mixer_.changesUnderway_;
}

Mixer::OwnChange::~OwnChange() {
    std::lock_guard lock(mixer_.stateMutex_);
    --mixer_.changesUnderway_;
    // This second step is needed for an observation stamped during the change but delivered after
    // it, when the count alone would let it through.
    ++mixer_.generation_;
}

Mixer& Mixer::Instance() {
    static Mixer mixer;
    return mixer;
}

Mixer::Mixer() : watcher_(std::make_unique<MixerWatcher>(*this)) {}

Mixer::~Mixer() {
    // The target goes first, so notifications posted while the watcher is stopping reach nobody.
    setTarget(nullptr);
    stopWatcher();
}

// post holds the same mutex while it calls the target, so once this returns no call to the
// previous target is still running.
void Mixer::setTarget(MixerCallbackTarget* target) {
    std::lock_guard lock(targetMutex_);
    target_ = target;
}

int32_t Mixer::startWatcher() {
    std::lock_guard lock(watcherMutex_);
    return watcher_->start();
}

void Mixer::stopWatcher() {
    std::lock_guard lock(watcherMutex_);
    watcher_->stop();
}

// Connects on first use and again when the session has died; null when no connection could be
// made. Callers hold callMutex_, and the pointer stays owned by control_, valid until a later call
// replaces the session.
PulseSession* Mixer::control() {
    if (!control_ || !control_->alive())
        control_ = PulseSession::Connect("Kelvra Record mixer", kServerTimeout);
    return control_.get();
}

// An unreachable server reads as zero devices.
int32_t Mixer::inputDeviceCount() {
    auto devices = kr::pulse::QueryDevices();
    return devices ? static_cast<int32_t>(devices->inputs.size()) : 0;
}

int32_t Mixer::outputDeviceCount() {
    auto devices = kr::pulse::QueryDevices();
    return devices ? static_cast<int32_t>(devices->outputs.size()) : 0;
}

int32_t Mixer::selectInputDevice(int32_t device) {
    std::lock_guard call(callMutex_);
    OwnChange change(*this);
    auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return kQuenmixInputServerUnavailable;
    const kr::pulse::SourceInfo* input = devices->input(device);
    if (!input)
        return kQuenmixBadInputDevice;
    // Copied because devices is moved from below, before the name is last used.
    const std::string name = input->name;
    bool stereoMix = false;
    {
        std::lock_guard lock(stateMutex_);
        // The selection must be stored before noteInput, which ignores a view of any other input.
        input_ = name;
        stereoMix = stereoMixOf(name);
    }
    InputView view;
    BuildInputView(std::move(*devices), name, stereoMix, view);
    PulseSession* session = control();
    // Without a session or a reading the volume is merely noted as unknown; the selection itself
    // still succeeds.
    noteInput(view, session ? session->sourceVolume(view.route.captureSource).volume : std::nullopt);
    return kQuenmixOk;
}

int32_t Mixer::selectOutputDevice(int32_t device) {
    std::lock_guard call(callMutex_);
    OwnChange change(*this);
    auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return kQuenmixOutputServerUnavailable;
    // Asking for the default when there is none gets its own code, apart from a bad index.
    if (device == -1 && devices->defaultOutputIndex() < 0)
        return kQuenmixNoDefaultOutput;
    const kr::pulse::SinkInfo* output = devices->output(device);
    if (!output)
        return kQuenmixBadOutputDevice;
    // The server is asked before stateMutex_ is taken, so threads that need only the state don't
    // wait for the reply.
    PulseSession* session = control();
    auto volume = session ? session->sinkVolume(output->name).volume : std::nullopt;
    // Declared after change and therefore released before it: OwnChange's destructor locks
    // stateMutex_ itself.
    std::lock_guard lock(stateMutex_);
    output_ = output->name;
    known_.outputSink = output->name;
    known_.outputVolume = VolumeOf(volume);
    return kQuenmixOk;
}

// Finds the input by name in the given snapshot and derives its record sources and route from it.
// False means the name is not there, and view is left untouched.
bool Mixer::BuildInputView(kr::pulse::DeviceSnapshot devices, const std::string& name, bool stereoMix,
                           InputView& view) {
    const kr::pulse::SourceInfo* input = FindInput(devices, name);
    if (!input)
        return false;
    view.input = *input;
    view.sources = RecordSourcesOf(devices, *input);
    view.route = RouteOf(view.sources, *input, stereoMix);
    return true;
}

// Reads stereoMix_, so callers hold stateMutex_. An input without an entry counts as not using the
// mix.
bool Mixer::stereoMixOf(const std::string& input) const {
    auto choice = stereoMix_.find(input);
    return choice != stereoMix_.end() && choice->second;
}

// Copies the selection under the lock and queries the server after releasing it. A selected device
// that has since vanished gives kQuenmixInputGone.
int32_t Mixer::resolveInput(InputView& view) {
    std::string name;
    bool stereoMix = false;
    {
        std::lock_guard lock(stateMutex_);
        if (input_.empty())
            return kQuenmixNoInputSelected;
        name = input_;
        stereoMix = stereoMixOf(name);
    }
    auto devices = kr::pulse::QueryDevices();
    if (!devices)
        return kQuenmixInputServerUnavailable;
    return BuildInputView(std::move(*devices), name, stereoMix, view) ? kQuenmixOk : kQuenmixInputGone;
}

int32_t Mixer::captureSourceOfInput(std::string& source) {
    {
        std::lock_guard lock(stateMutex_);
        if (input_.empty())
            return kQuenmixNoInputSelected;
        // Without "Stereo Mix" no device list is needed: the volume calls stay quick for sliders.
        if (!stereoMixOf(input_)) {
            source = input_;
            return kQuenmixOk;
        }
    }
    InputView view;
    if (int32_t result = resolveInput(view); result != kQuenmixOk)
        return result;
    // With the mix chosen, the source comes from a route built on a fresh device list.
    source = view.route.captureSource;
    return kQuenmixOk;
}

// Keeps apart a source the server no longer has (kQuenmixInputGone) and one that is there but gave
// no volume (kQuenmixInputUnreadable). On success source names the device that the volume belongs
// to, which may differ from the selected input when the mix is chosen.
int32_t Mixer::readInputVolume(std::string& source, ServerVolume& volume) {
    if (int32_t result = captureSourceOfInput(source); result != kQuenmixOk)
        return result;
    PulseSession* session = control();
    if (!session)
        return kQuenmixInputServerUnavailable;
    const VolumeReading reading = session->sourceVolume(source);
    if (reading.missing)
        return kQuenmixInputGone;
    if (!reading.volume)
        return kQuenmixInputUnreadable;
    volume = *reading.volume;
    return kQuenmixOk;
}

int32_t Mixer::readOutputVolume(std::string& sink, ServerVolume& volume) {
    {
        std::lock_guard lock(stateMutex_);
        if (output_.empty())
            return kQuenmixNoOutputSelected;
        sink = output_;
    }
    PulseSession* session = control();
    if (!session)
        return kQuenmixOutputServerUnavailable;
    const VolumeReading reading = session->sinkVolume(sink);
    if (reading.missing)
        return kQuenmixOutputGone;
    if (!reading.volume)
        return kQuenmixOutputUnreadable;
    volume = *reading.volume;
    return kQuenmixOk;
}

void Mixer::noteInput(const InputView& view, const std::optional<ServerVolume>& volume) {
    std::lock_guard lock(stateMutex_);
    // known_ describes the selected input only; a view of another one would spoil the comparison
    // in report.
    if (view.input.name != input_)
        return;
    known_.inputSource = view.input.name;
    known_.recordSource = view.route.selected;
    known_.captureSource = view.route.captureSource;
    known_.inputVolume = VolumeOf(volume);
}

int32_t Mixer::recordSourceCount(int32_t* count) {
    if (!count)
        return kQuenmixBadArgument;
    *count = 0;
    std::lock_guard call(callMutex_);
    InputView view;
    if (int32_t result = resolveInput(view); result != kQuenmixOk)
        return result;
    *count = static_cast<int32_t>(view.sources.names.size());
    return kQuenmixOk;
}

int32_t Mixer::recordSourceName(int32_t index, char* name) {
    if (!name)
        return kQuenmixBadArgument;
    name[0] = '\0';
    std::lock_guard call(callMutex_);
    InputView view;
    if (int32_t result = resolveInput(view); result != kQuenmixOk)
        return result;
    return CopyRecordSourceName(view.sources, index, name);
}

// Works on its own snapshot without the selection, so it needs neither callMutex_ nor a selected
// input.
int32_t Mixer::deviceRecordSourceName(int32_t device, int32_t index, char* name) {
    if (!name)
        return kQuenmixBadArgument;
    name[0] = '\0';
    std::optional<kr::pulse::DeviceSnapshot> devices;
    const kr::pulse::SourceInfo* input = nullptr;
    if (int32_t result = LookUpInputDevice(device, devices, input); result != kQuenmixOk)
        return result;
    return CopyRecordSourceName(RecordSourcesOf(*devices, *input), index, name);
}

// Any failure to resolve the input reads as not selected.
bool Mixer::isRecordSourceSelected(int32_t index) {
    std::lock_guard call(callMutex_);
    InputView view;
    return resolveInput(view) == kQuenmixOk && view.route.selected == index;
}

// Stores the stereo mix choice, updates known_, switches the port if needed and then moves running
// captures, in that order. A refused port switch takes the stored choice back; a refused move does
// not.
int32_t Mixer::selectRecordSource(int32_t index) {
    std::lock_guard call(callMutex_);
    OwnChange change(*this);
    InputView view;
    if (int32_t result = resolveInput(view); result != kQuenmixOk)
        return result;
    if (index < 0 || index >= static_cast<int32_t>(view.sources.names.size()))
        return kQuenmixNoSuchRecordSource;
    PulseSession* session = control();
    if (!session)
        return kQuenmixInputServerUnavailable;
    const std::string before = view.route.captureSource;
    const bool stereoMix = index == view.sources.mixIndex;
    view.route = RouteOf(view.sources, view.input, stereoMix);
    // RouteOf works from view.input, which predates the port switch below, so the requested index
    // is put in by hand.
    view.route.selected = index;
    // Empty means no entry existed. The rollback then erases the entry instead of storing false,
    // because captureSourceName treats the two differently.
    std::optional<bool> previous;
    {
        std::lock_guard lock(stateMutex_);
        if (auto choice = stereoMix_.find(view.input.name); choice != stereoMix_.end())
            previous = choice->second;
        stereoMix_[view.input.name] = stereoMix;
    }
    // The program's view learns the choice before the server does, so the server's echo of it is
    // not reported back as an outside change.
    noteInput(view, session->sourceVolume(view.route.captureSource).volume);
    // Only an input with ports has something to switch, and record sources other than the mix
    // share their index with the ports. A port that is already active is not set again.
    if (!stereoMix && !view.input.ports.empty()) {
        const kr::pulse::PortInfo& port = view.input.ports[static_cast<size_t>(index)];
        if (port.name != view.input.activePort && !session->setSourcePort(view.input.index, port.name)) {
            std::lock_guard lock(stateMutex_);
            if (previous)
                stereoMix_[view.input.name] = *previous;
            else
                stereoMix_.erase(view.input.name);
            return kQuenmixServerRefused;
        }
    }
    // The choice stands for new captures either way; a refused move means a running one did not follow.
    if (before != view.route.captureSource && !moveOwnCaptures(*session, before, view.route.captureSource))
        return kQuenmixServerRefused;
    return kQuenmixOk;
}

// Moves this program's streams that record from `from` and leaves those on other sources alone.
// One refusal doesn't stop the rest, but makes the result false, as does a stream list that can't
// be had. An empty list is a success.
bool Mixer::moveOwnCaptures(PulseSession& session, const std::string& from, const std::string& to) {
    auto streams = session.ownCaptureStreams();
    if (!streams)
        return false;
    bool allMoved = true;
    for (const CaptureStream& stream : *streams)
        if (stream.sourceName == from && !session.moveCapture(stream.index, to))
            allMoved = false;
    return allMoved;
}

int32_t Mixer::microphoneIndex(int32_t* index) {
    if (!index)
        return kQuenmixBadArgument;
    *index = -1;
    std::lock_guard call(callMutex_);
    InputView view;
    if (int32_t result = resolveInput(view); result != kQuenmixOk)
        return result;
    *index = MicrophoneIndex(view.input);
    return kQuenmixOk;
}

// values is written only on success.
int32_t Mixer::inputVolume(std::span<uint32_t> values) {
    std::lock_guard call(callMutex_);
    std::string source;
    ServerVolume volume;
    if (int32_t result = readInputVolume(source, volume); result != kQuenmixOk)
        return result;
    ReadChannelValues(volume, values);
    return kQuenmixOk;
}

int32_t Mixer::outputVolume(std::span<uint32_t> values) {
    std::lock_guard call(callMutex_);
    std::string sink;
    ServerVolume volume;
    if (int32_t result = readOutputVolume(sink, volume); result != kQuenmixOk)
        return result;
    ReadChannelValues(volume, values);
    return kQuenmixOk;
}

int32_t Mixer::setInputVolume(std::span<const uint32_t> values) {
    std::lock_guard call(callMutex_);
    OwnChange change(*this);
    std::string source;
    ServerVolume current;
    // The current volume is read first because ComposeVolume needs the device's channel layout to
    // place the values.
    if (int32_t result = readInputVolume(source, current); result != kQuenmixOk)
        return result;
    const pa_cvolume wanted = ComposeVolume(current, values);
    {
        std::lock_guard lock(stateMutex_);
        // Noted before the server is told, so when the watcher later sees this volume it equals
        // known_ and isn't reported as an outside change. A source other than the noted one leaves
        // known_ alone.
        if (known_.captureSource == source)
            known_.inputVolume = wanted;
    }
    // readInputVolume has just succeeded under the same callMutex_, so control_ is set here.
    return control_->setSourceVolume(source, wanted) ? kQuenmixOk : kQuenmixServerRefused;
}

int32_t Mixer::setOutputVolume(std::span<const uint32_t> values) {
    std::lock_guard call(callMutex_);
    OwnChange change(*this);
    std::string sink;
    ServerVolume current;
    if (int32_t result = readOutputVolume(sink, current); result != kQuenmixOk)
        return result;
    const pa_cvolume wanted = ComposeVolume(current, values);
    {
        std::lock_guard lock(stateMutex_);
        // As for the input, the wanted volume is noted ahead of the server call to keep its echo
        // quiet.
        if (known_.outputSink == sink)
            known_.outputVolume = wanted;
    }
    return control_->setSinkVolume(sink, wanted) ? kQuenmixOk : kQuenmixServerRefused;
}

// The range is fixed, so the server isn't asked; only a selection is required. minimum may be
// null, maximum may not.
int32_t Mixer::inputBounds(uint32_t* minimum, uint32_t* maximum) {
    if (!maximum)
        return kQuenmixBadArgument;
    std::lock_guard lock(stateMutex_);
    if (input_.empty())
        return kQuenmixNoInputSelected;
    if (minimum)
        *minimum = 0;
    *maximum = kVolumeMaximum;
    return kQuenmixOk;
}

int32_t Mixer::outputBounds(uint32_t* minimum, uint32_t* maximum) {
    if (!maximum)
        return kQuenmixBadArgument;
    std::lock_guard lock(stateMutex_);
    // A missing selection has a different code here than in readOutputVolume.
    if (output_.empty())
        return kQuenmixOutputBoundsUnavailable;
    if (minimum)
        *minimum = 0;
    *maximum = kVolumeMaximum;
    return kQuenmixOk;
}

int32_t Mixer::captureSourceName(int32_t device, char* name) {
    if (!name)
        return kQuenmixBadArgument;
    name[0] = '\0';
    std::optional<kr::pulse::DeviceSnapshot> devices;
    const kr::pulse::SourceInfo* input = nullptr;
    if (int32_t result = LookUpInputDevice(device, devices, input); result != kQuenmixOk)
        return result;
    bool stereoMix = false;
    {
        std::lock_guard lock(stateMutex_);
        // Looked up directly instead of through stereoMixOf, because a missing entry matters here.
        // Entries come from selectRecordSource and report, so an input neither has touched gives
        // kQuenmixNoInputSelected.
        auto choice = stereoMix_.find(input->name);
        if (choice == stereoMix_.end())
            return kQuenmixNoInputSelected;
        stereoMix = choice->second;
    }
    const Route route = RouteOf(RecordSourcesOf(*devices, *input), *input, stereoMix);
    kr::companions::CopyText(route.captureSource, name, kServerSourceNameBytes);
    return kQuenmixOk;
}

// All four values are taken under one lock, so the generation belongs to exactly this selection.
Mixer::Selection Mixer::selection() const {
    std::lock_guard lock(stateMutex_);
    return {input_, output_, stereoMixOf(input_), generation_};
}

// False means the observation was stale or met a change underway, and nothing was taken from it.
// True means it was considered, even if it concerned devices no longer selected.
bool Mixer::report(const MixerObservation& seen) {
    // Collected under the lock and posted after its release, so a target that calls back into the
    // mixer doesn't find stateMutex_ held by this thread.
    std::vector<std::pair<int32_t, int32_t>> notifications;
    {
        std::lock_guard lock(stateMutex_);
        if (seen.generation != generation_ || changesUnderway_ > 0)
            return false;
        if (!seen.outputSink.empty() && seen.outputSink == output_) {
            // Compared only when the noted volume belongs to the same sink; otherwise this reading
            // just becomes the new baseline.
            if (seen.outputSink == known_.outputSink && Differs(seen.outputVolume, known_.outputVolume))
                notifications.emplace_back(kOutputVolumeChanged, 0);
            known_.outputSink = seen.outputSink;
            known_.outputVolume = seen.outputVolume;
        }
        if (!seen.inputSource.empty() && seen.inputSource == input_) {
            // An observation without a stereo mix finding leaves the stored choice as it is.
            if (seen.stereoMix)
                stereoMix_[seen.inputSource] = *seen.stereoMix;
            // Going from the microphone to the mix changes the capture source, and two sources'
            // volumes say nothing about a volume change.
            if (seen.captureSource == known_.captureSource && Differs(seen.inputVolume, known_.inputVolume))
                notifications.emplace_back(kInputVolumeChanged, 0);
            // A negative noted index means the record source was unknown, so learning it is not a
            // change.
            if (seen.inputSource == known_.inputSource && known_.recordSource >= 0 &&
                seen.recordSource != known_.recordSource)
                notifications.emplace_back(kRecordSourceChanged, seen.recordSource);
            // The baseline moves with each accepted observation: a source going from 0 to 1 is
            // reported once, and the next observation of 1 is silent.
            known_.inputSource = seen.inputSource;
            known_.recordSource = seen.recordSource;
            known_.captureSource = seen.captureSource;
            known_.inputVolume = seen.inputVolume;
        }
    }
    for (const auto& [message, argument] : notifications)
        post(message, argument);
    return true;
}

// Without a target the notification is dropped, not queued.
void Mixer::post(int32_t message, int32_t argument) {
    std::lock_guard lock(targetMutex_);
    if (target_)
        target_->postMixerNotification(message, argument);
}

} // namespace quenmix
