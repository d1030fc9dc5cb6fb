/*
 * Holds a connection to the PulseAudio server and turns sink and source arrivals and removals into
 * queued notifications. Start builds the connection in a local object, waits for the server under
 * the main loop's lock, subscribes, and keeps the object in connection_ only on success. Every
 * early return therefore cleans up through the destructor of Connection, which Stop also uses.
 */
#include "DeviceWatcher.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>

namespace {

// These numbers travel unchanged through the notification signal.
constexpr int kOutputDevicesChanged = 2025;
constexpr int kInputDevicesChanged = 2026;

} // namespace

// The server connection runs on the threaded main loop's own thread; its callbacks only queue a
// notification to the watcher's thread.
struct DeviceWatcher::Connection {
    DeviceWatcher* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    // The loop thread is stopped first, so no callback runs while the context is taken down
    // without the lock. The loop is freed last because disconnecting can still call OnState, which
    // signals it.
    ~Connection() {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    static void OnState(pa_context* context, void* self) {
        auto* connection = static_cast<Connection*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            pa_threaded_mainloop_signal(connection->loop, 0);
            break;
        default:
            break;
        }
    }

    static void OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_REMOVE)
            return;
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        // Start subscribes to sinks and sources alone, so an event that is not a sink comes from a
        // source.
        const int message =
            facility == PA_SUBSCRIPTION_EVENT_SINK ? kOutputDevicesChanged : kInputDevicesChanged;
        DeviceWatcher* owner = static_cast<Connection*>(self)->owner;
        QMetaObject::invokeMethod(
            owner, [owner, message] { emit owner->notification(message); }, Qt::QueuedConnection);
    }
};

DeviceWatcher::DeviceWatcher(QObject* parent) : QObject(parent) {}

DeviceWatcher::~DeviceWatcher() {
    Stop();
}

void DeviceWatcher::Stop() {
    connection_.reset();
}

bool DeviceWatcher::Start() {
    Stop();
    auto connection = std::make_unique<Connection>();
    connection->owner = this;
    connection->loop = pa_threaded_mainloop_new();
    if (!connection->loop)
        return false;
    connection->context =
        pa_context_new(pa_threaded_mainloop_get_api(connection->loop), "Kelvra Record device watcher");
    if (!connection->context)
        return false;
    pa_context_set_state_callback(connection->context, &Connection::OnState, connection.get());
    if (pa_context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // The lock is taken before the thread starts, so no state change can slip in between the check
    // and the wait below; the wait releases the lock while it sleeps.
    pa_threaded_mainloop_lock(connection->loop);
    if (pa_threaded_mainloop_start(connection->loop) < 0) {
        pa_threaded_mainloop_unlock(connection->loop);
        return false;
    }
    pa_context_state_t state;
    while ((state = pa_context_get_state(connection->context)) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(state))
        pa_threaded_mainloop_wait(connection->loop);
    bool ready = state == PA_CONTEXT_READY;
    if (ready) {
        pa_context_set_subscribe_callback(connection->context, &Connection::OnEvent, connection.get());
        pa_operation* subscribing = pa_context_subscribe(
            connection->context,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
            nullptr, nullptr);
        ready = subscribing != nullptr;
        if (subscribing)
            pa_operation_unref(subscribing);
    }
    pa_threaded_mainloop_unlock(connection->loop);
    // Moving the pointer leaves the Connection at its address, so the callbacks' raw pointer stays
    // valid.
    if (ready)
        connection_ = std::move(connection);
    return ready;
}
