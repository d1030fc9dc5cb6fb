/*
 * Takes a snapshot of the PulseAudio server's inputs, outputs and default names, and answers
 * lookups on it. QueryDevices connects, sends three requests at once and runs a private main loop
 * on the calling thread until the callbacks have filled a Query or the deadline passes. A
 * DeviceQueryScope keeps one connection open for the queries made on its thread; without a scope,
 * a query opens and closes its own.
 */
#include "PulseDevices.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace kr::pulse {
namespace {

using Clock = std::chrono::steady_clock;

struct MainloopDeleter {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextDeleter {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

// Collects the answers to one query. The callbacks run inside pa_mainloop_dispatch on the querying
// thread, so no lock is needed; pending counts the requests not yet finished.
struct Query {
    DeviceSnapshot snapshot;
    std::vector<SourceInfo> allSources;
    std::vector<uint32_t> monitorSources; // indexes of sources that monitor a sink
    int pending = 0;
};

const char* orEmpty(const char* s) {
    return s ? s : "";
}

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* q = static_cast<Query*>(userdata);
    if (info) {
        q->snapshot.defaultSourceName = orEmpty(info->default_source_name);
        q->snapshot.defaultSinkName = orEmpty(info->default_sink_name);
    }
    // Counted down even without info, or the query would wait until its deadline.
    --q->pending;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* q = static_cast<Query*>(userdata);
    // The callback comes once per source and then a last time with eol set, when info must not be
    // read.
    if (eol) {
        --q->pending;
        return;
    }
    // A monitor source replays what a sink plays, so it is not listed as an input.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    SourceInfo s;
    s.index = info->index;
    s.name = orEmpty(info->name);
    s.description = orEmpty(info->description);
    s.card = info->card;
    for (uint32_t i = 0; i < info->n_ports; ++i) {
        const pa_source_port_info* p = info->ports[i];
        // Unknown availability passes as available; only a definite no clears the flag.
        s.ports.push_back({orEmpty(p->name), orEmpty(p->description), p->available != PA_PORT_AVAILABLE_NO});
    }
    if (info->active_port)
        s.activePort = orEmpty(info->active_port->name);
    q->snapshot.inputs.push_back(std::move(s));
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* q = static_cast<Query*>(userdata);
    if (eol) {
        --q->pending;
        return;
    }
    q->snapshot.outputs.push_back({info->index, orEmpty(info->name), orEmpty(info->description), info->card,
                                   orEmpty(info->monitor_source_name)});
}

// Runs the loop until done() holds, the context fails, or the deadline passes.
template <class Done>
bool iterateUntil(pa_mainloop* loop, pa_context* ctx, Clock::time_point deadline, Done done) {
    // The condition is tested before the deadline, so an answer already in hand counts even when
    // time is up.
    while (!done()) {
        pa_context_state_t st = pa_context_get_state(ctx);
        if (!PA_CONTEXT_IS_GOOD(st) || Clock::now() >= deadline)
            return false;
        // Bounded wait so a silent server cannot hold us past the deadline.
        if (pa_mainloop_prepare(loop, 50 * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

// A device number is a position in these lists, so they are ordered by the server's index and not
// by the order of arrival.
template <class T> void sortByIndex(std::vector<T>& v) {
    std::sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.index < b.index; });
}

} // namespace

int DeviceSnapshot::defaultInputIndex() const {
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].name == defaultSourceName)
            return static_cast<int>(i);
    // Also reached when the server's default source is a monitor, since those were left out of
    // inputs.
    return -1;
}

int DeviceSnapshot::defaultOutputIndex() const {
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].name == defaultSinkName)
            return static_cast<int>(i);
    return -1;
}

const SourceInfo* DeviceSnapshot::input(int device) const {
    // -1 stands for the default device. If there is none, device stays -1 and the range check
    // below answers null. The pointer returned leads into this snapshot and lives no longer than
    // it does.
    if (device == -1)
        device = defaultInputIndex();
    if (device < 0 || device >= static_cast<int>(inputs.size()))
        return nullptr;
    return &inputs[static_cast<size_t>(device)];
}

const SinkInfo* DeviceSnapshot::output(int device) const {
    if (device == -1)
        device = defaultOutputIndex();
    if (device < 0 || device >= static_cast<int>(outputs.size()))
        return nullptr;
    return &outputs[static_cast<size_t>(device)];
}

// Picks the output that belongs with an input: the first on the same card, such as a headset's own
// earphones, else the default output, else the first in the list, and null only when there are no
// outputs.
const SinkInfo* DeviceSnapshot::pairedOutput(const SourceInfo& in) const {
    if (in.card != kNoIndex) {
        for (const SinkInfo& s : outputs)
            if (s.card == in.card)
                return &s;
    }
    if (const SinkInfo* def = output(-1))
        return def;
    return outputs.empty() ? nullptr : &outputs.front();
}

// A connection to the server with its own (unthreaded) main loop, or the failure to get one.
struct DeviceQueryScope::Connection {
    // Declared before context so that it is destroyed after it: the context works through this
    // loop's API.
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop;
    std::unique_ptr<pa_context, ContextDeleter> context;
    bool failed = false;

    bool connect(Clock::time_point deadline) {
        loop.reset(pa_mainloop_new());
        if (!loop)
            return false;
        pa_context* raw = pa_context_new(pa_mainloop_get_api(loop.get()), "Kelvra Record device list");
        if (!raw)
            return false;
        context.reset(raw);
        // NOAUTOSPAWN: a missing server is an answer, not something to start behind the user's back.
        if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        // Connecting only starts the handshake; the loop must run until the context is ready
        // before requests can be sent.
        return iterateUntil(loop.get(), context.get(), deadline,
                            [&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; });
    }

    std::optional<DeviceSnapshot> query(Clock::time_point deadline) {
        Query q;
        // One for each request below; every callback that finishes a request takes one off.
        q.pending = 3;
        pa_context* ctx = context.get();
        std::unique_ptr<pa_operation, OperationDeleter> ops[] = {
            std::unique_ptr<pa_operation, OperationDeleter>(
                pa_context_get_server_info(ctx, onServerInfo, &q)),
            std::unique_ptr<pa_operation, OperationDeleter>(
                pa_context_get_source_info_list(ctx, onSourceInfo, &q)),
            std::unique_ptr<pa_operation, OperationDeleter>(
                pa_context_get_sink_info_list(ctx, onSinkInfo, &q)),
        };
        for (auto& op : ops)
            if (!op)
                return std::nullopt;
        if (!iterateUntil(loop.get(), ctx, deadline, [&] { return q.pending == 0; })) {
            // Answers that come late must not reach a Query that is gone.
            for (auto& op : ops)
                pa_operation_cancel(op.get());
            return std::nullopt;
        }
        sortByIndex(q.snapshot.inputs);
        sortByIndex(q.snapshot.outputs);
        // The explicit move is needed because a member of a local is not moved from automatically
        // on return.
        return std::move(q.snapshot);
    }
};

namespace {
// The connection of the outermost scope on this thread, or null outside any scope.
thread_local DeviceQueryScope::Connection* tScopeConnection = nullptr;
} // namespace

DeviceQueryScope::DeviceQueryScope() {
    // A nested scope owns nothing and shares the outer one's connection.
    if (tScopeConnection)
        return;
    owned_ = std::make_unique<Connection>();
    tScopeConnection = owned_.get();
}

DeviceQueryScope::~DeviceQueryScope() {
    // Only the owning scope clears the pointer, so the end of a nested scope leaves the outer
    // connection in use.
    if (owned_)
        tScopeConnection = nullptr;
}

std::optional<DeviceSnapshot> QueryDevices(int timeoutMs) {
    // One deadline covers both connecting and querying.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    DeviceQueryScope::Connection* shared = tScopeConnection;
    if (!shared) {
        DeviceQueryScope::Connection own;
        if (!own.connect(deadline))
            return std::nullopt;
        return own.query(deadline);
    }
    // After one failure the rest of the scope gets its answer at once, so a dead server costs a
    // single timeout and not one per query.
    if (shared->failed)
        return std::nullopt;
    // The scope itself does not connect; its first query does.
    if (!shared->context && !shared->connect(deadline)) {
        shared->failed = true;
        return std::nullopt;
    }
    auto snapshot = shared->query(deadline);
    shared->failed = !snapshot;
    return snapshot;
}

} // namespace kr::pulse
