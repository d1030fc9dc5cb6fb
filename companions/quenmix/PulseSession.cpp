/*
 * Runs one PulseAudio connection on a private main loop that turns only while a method here runs
 * it, so the callbacks execute on the calling thread, inside that call. A request hands the
 * address of a local result object to a callback, finish turns the loop until the operation ends
 * or its deadline passes, and only then is the result read. Events take a second path: subscribe
 * registers a handler that lives in the session, and iterate then sleeps in the loop and
 * dispatches what arrives. Apart from wakeup, the methods do no locking, so one thread at a time
 * may use a session.
 */
#include "PulseSession.h"

#include <unistd.h>

#include <map>

namespace quenmix {
namespace {

// Polls are bounded so that a deadline is noticed even when the server stays silent.
constexpr int kPollSliceUs = 50 * 1000;

// Starts as a failure, so a request whose callback never ran cannot pass for accepted. Callers
// need both: finish says that the exchange ended, ok says that the server agreed.
struct Success {
    bool ok = false;
};

void onSuccess(pa_context*, int success, void* userdata) {
    static_cast<Success*>(userdata)->ok = success != 0;
}

// Serves sinks and sources alike, since both info types have the two fields used. A lookup by name
// delivers the device with eol 0 and then an end marker with eol 1, which changes nothing here; a
// negative eol is an error, and only PA_ERR_NOENTITY counts as a missing device.
template <class Info> void onVolumeInfo(pa_context* context, const Info* info, int eol, void* userdata) {
    auto* reading = static_cast<VolumeReading*>(userdata);
    if (eol < 0)
        reading->missing = pa_context_errno(context) == PA_ERR_NOENTITY;
    else if (eol == 0 && info)
        reading->volume = ServerVolume{info->volume, info->channel_map};
}

// Collects two listings that arrive separately: streams know their source only by index, and the
// names come from the source list. ownCaptureStreams joins them once both are complete.
struct StreamListing {
    std::vector<std::pair<uint32_t, uint32_t>> streams; // stream index, source index
    std::map<uint32_t, std::string> sourceNames;
    // Kept as text because the property list stores the process id as a string.
    std::string ownPid = std::to_string(getpid());
};

void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
    if (eol || !info)
        return;
    // A stream need not carry a process id; one without it is left out.
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    auto* listing = static_cast<StreamListing*>(userdata);
    if (pid && listing->ownPid == pid)
        listing->streams.emplace_back(info->index, info->source);
}

void onSourceName(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    if (eol || !info)
        return;
    static_cast<StreamListing*>(userdata)->sourceNames[info->index] = info->name ? info->name : "";
}

// The user data is the address of the session's onEvent_, not a copy, so the session must outlive
// the registration.
void onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata) {
    auto* handler = static_cast<std::function<void(pa_subscription_event_type_t)>*>(userdata);
    if (*handler)
        (*handler)(type);
}

} // namespace

std::unique_ptr<PulseSession> PulseSession::Connect(const char* clientName,
                                                    std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return nullptr;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), clientName);
    if (!context) {
        pa_mainloop_free(loop);
        return nullptr;
    }
    // From here the session owns loop and context, so the early returns below release both through
    // its destructor.
    std::unique_ptr<PulseSession> session(new PulseSession(loop, context));
    // A missing server is an answer; starting one behind the user's back is not.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    // A refused connection puts the context in a failed state, which ends this wait at once
    // instead of using up the timeout.
    if (!session->waitUntil([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                            deadline))
        return nullptr;
    return session;
}

PulseSession::PulseSession(pa_mainloop* loop, pa_context* context) : loop_(loop), context_(context) {}

PulseSession::~PulseSession() {
    // The handler goes first, so that no event reaches it during the teardown. The loop is freed
    // last because the context is built on its API.
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_mainloop_free(loop_);
}

bool PulseSession::alive() {
    // A server that went away since the last call is noticed only by running the loop once.
    if (pa_context_get_state(context_) == PA_CONTEXT_READY)
        pa_mainloop_iterate(loop_, 0, nullptr);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// The condition is tested before the deadline, so something already finished succeeds even when
// time is up. PA_CONTEXT_IS_GOOD also accepts the states before READY, which lets Connect use the
// same wait.
bool PulseSession::waitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || Clock::now() >= deadline)
            return false;
        if (pa_mainloop_prepare(loop_, kPollSliceUs) < 0 || pa_mainloop_poll(loop_) < 0 ||
            pa_mainloop_dispatch(loop_) < 0)
            return false;
    }
    return true;
}

// Takes over the caller's reference to the operation and drops it on every path. A null operation
// means that the request could not be issued.
bool PulseSession::finish(pa_operation* op) {
    if (!op)
        return false;
    const bool done = waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                                Clock::now() + kServerTimeout);
    if (!done)
        pa_operation_cancel(op);
    // The wait also ends when an operation was cancelled, for instance as the connection broke, so
    // leaving RUNNING is not enough: only DONE counts.
    const bool completed = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done && completed;
}

VolumeReading PulseSession::sinkVolume(const std::string& sink) {
    VolumeReading reading;
    // A failed exchange gives an empty reading with missing false, which callers can tell from a
    // server that answered that the device does not exist.
    if (!finish(
            pa_context_get_sink_info_by_name(context_, sink.c_str(), onVolumeInfo<pa_sink_info>, &reading)))
        return {};
    return reading;
}

VolumeReading PulseSession::sourceVolume(const std::string& source) {
    VolumeReading reading;
    if (!finish(pa_context_get_source_info_by_name(context_, source.c_str(), onVolumeInfo<pa_source_info>,
                                                   &reading)))
        return {};
    return reading;
}

bool PulseSession::setSinkVolume(const std::string& sink, const pa_cvolume& volume) {
    Success s;
    return finish(pa_context_set_sink_volume_by_name(context_, sink.c_str(), &volume, onSuccess, &s)) && s.ok;
}

bool PulseSession::setSourceVolume(const std::string& source, const pa_cvolume& volume) {
    Success s;
    return finish(pa_context_set_source_volume_by_name(context_, source.c_str(), &volume, onSuccess, &s)) &&
           s.ok;
}

bool PulseSession::setSourcePort(uint32_t sourceIndex, const std::string& port) {
    Success s;
    return finish(pa_context_set_source_port_by_index(context_, sourceIndex, port.c_str(), onSuccess, &s)) &&
           s.ok;
}

std::optional<std::vector<CaptureStream>> PulseSession::ownCaptureStreams() {
    StreamListing listing;
    // Both requests are sent before either wait, so their replies can arrive in the same turns of
    // the loop.
    pa_operation* outputs = pa_context_get_source_output_info_list(context_, onSourceOutput, &listing);
    pa_operation* sources = pa_context_get_source_info_list(context_, onSourceName, &listing);
    const bool ok = finish(outputs);
    // finish(sources) must stay on the left of the &&: it has to run even when the first listing
    // failed, or its callback could later write into the destroyed listing.
    if (!(finish(sources) && ok))
        return std::nullopt;
    std::vector<CaptureStream> result;
    for (const auto& [stream, source] : listing.streams) {
        // A source that is absent from the second listing leaves its stream in the result with an
        // empty name.
        auto name = listing.sourceNames.find(source);
        result.push_back({stream, name == listing.sourceNames.end() ? std::string() : name->second});
    }
    return result;
}

bool PulseSession::moveCapture(uint32_t stream, const std::string& sourceName) {
    Success s;
    return finish(
               pa_context_move_source_output_by_name(context_, stream, sourceName.c_str(), onSuccess, &s)) &&
           s.ok;
}

bool PulseSession::subscribe(pa_subscription_mask_t mask,
                             std::function<void(pa_subscription_event_type_t)> onEvent) {
    // Stored before the callback is registered, because events may be dispatched as soon as finish
    // turns the loop below.
    onEvent_ = std::move(onEvent);
    pa_context_set_subscribe_callback(context_, onSubscription, &onEvent_);
    Success s;
    return finish(pa_context_subscribe(context_, mask, onSuccess, &s)) && s.ok;
}

bool PulseSession::iterate(int timeoutMs) {
    if (pa_context_get_state(context_) != PA_CONTEXT_READY)
        return false;
    // The loop takes microseconds: 20 ms becomes 20000, and any negative value becomes -1, which
    // blocks without limit.
    if (pa_mainloop_prepare(loop_, timeoutMs < 0 ? -1 : timeoutMs * 1000) < 0 ||
        pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
        return false;
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// Only interrupts the poll. iterate then still returns true on a live connection, so the sleeping
// thread must check a flag of its own, set before this call, to know why it woke.
void PulseSession::wakeup() {
    pa_mainloop_wakeup(loop_);
}

} // namespace quenmix
