#pragma once
// Where the recordings that playback, Save As, Edit and the conversions work on come from: the
// selected schedule item, the instant clip and the file opened with File > Open. The schedule
// panel and the instant recording own those; they answer through these hooks, so the playback
// side never reaches into their windows. An empty hook answers "nothing there".

#include <QString>

#include <functional>

// The recording kinds, also the choice codes of the "which recording" question.
enum RecordingKind : int {
    RecordingNone = 1,
    RecordingSchedule = 2,
    RecordingInstant = 4,
    RecordingOpened = 8,
};

// What the selected row of the schedule list holds.
struct SelectedScheduleRecording {
    enum class State {
        NoItems,     // the list is empty
        NoSelection, // no row, or an empty row, is selected
        Unreadable,  // the row's properties cannot be read
        Recording,   // the item records now
        Pending,     // the item has not recorded yet
        Recorded,    // the item has recorded `path`
    };
    State state = State::NoItems;
    // The full path of the item's recorded file.
    QString path;
    // A "One Time Only" item: only those offer their recording to Save As and the conversions.
    bool oneTime = false;
    // The item's record-as choice (0 WAVE, 1 MP3, 2 WMA).
    int recordAs = 0;
};

struct RecordingSources {
    std::function<SelectedScheduleRecording()> selectedSchedule;
    // The instant clip's path, empty when there is none.
    std::function<QString()> instantClipPath;
    std::function<bool()> instantRecordingRunning;
    // The last instant clip came from the Song Grabber.
    std::function<bool()> keptSongGrabberClip;
    // The instant recording's current record-as choice (0 WAVE, 1 MP3, 2 WMA).
    std::function<int()> instantRecordAs;
    // The instant clip the user has not saved yet, and Save As on it (true when saved).
    std::function<QString()> unsavedInstantClip;
    std::function<bool()> saveInstantClipAs;
    // The instant recording forgets its clip (after File > Open replaced it).
    std::function<void()> forgetInstantClip;
    // The output device chosen in Preferences; -1 the sound server's default.
    std::function<int()> outputDevice;

    SelectedScheduleRecording Schedule() const {
        return selectedSchedule ? selectedSchedule() : SelectedScheduleRecording{};
    }
    QString InstantClip() const { return instantClipPath ? instantClipPath() : QString(); }
    bool InstantRunning() const { return instantRecordingRunning && instantRecordingRunning(); }
    bool KeptSongGrabberClip() const { return keptSongGrabberClip && keptSongGrabberClip(); }
    int InstantRecordAs() const { return instantRecordAs ? instantRecordAs() : 0; }
    int OutputDevice() const;
};
