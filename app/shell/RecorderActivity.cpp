/*
 * Funnels the setters through one helper that emits changed() only when a value really differs, so
 * repeated reports cause no extra signal.
 */
#include "RecorderActivity.h"

template <typename T> void RecorderActivity::Update(T& field, T value) {
    if (field == value)
        return;
    // Stored before the signal, so slots already read the new value.
    field = value;
    emit changed();
}

void RecorderActivity::SetScheduleRecordings(int count) {
    Update(scheduleRecordings_, count < 0 ? 0 : count);
}
void RecorderActivity::SetInstantRecording(bool running) {
    Update(instantRecording_, running);
}
void RecorderActivity::SetSongGrabberRunning(bool running) {
    Update(songGrabberRunning_, running);
}
void RecorderActivity::SetPlaybackRunning(bool running) {
    Update(playbackRunning_, running);
}
