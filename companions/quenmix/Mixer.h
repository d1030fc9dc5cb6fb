// The mixer's state in this process and its operations (the exports forward here).
#pragma once

#include "PulseDevices.h"
#include "PulseSession.h"
#include "Quenmix.h"
#include "RecordSources.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace quenmix {

class MixerWatcher;

// The selected devices as seen at one moment, by the watcher or by the mixer's own calls.
struct MixerObservation {
    uint64_t generation = 0;       // of the selection the watcher started its look from
    std::optional<bool> stereoMix; // set when another program moved a capture of the input
    std::string outputSink;
    std::optional<pa_cvolume> outputVolume;
    std::string inputSource;
    int recordSource = -1; // -1: not known
    std::string captureSource;
    std::optional<pa_cvolume> inputVolume;
};

class Mixer {
  public:
    static Mixer& Instance();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    void setTarget(MixerCallbackTarget* target);
    int32_t startWatcher();
    void stopWatcher();

    int32_t inputDeviceCount();
    int32_t outputDeviceCount();
    int32_t selectInputDevice(int32_t device);
    int32_t selectOutputDevice(int32_t device);

    int32_t recordSourceCount(int32_t* count);
    int32_t recordSourceName(int32_t index, char* name);
    int32_t deviceRecordSourceName(int32_t device, int32_t index, char* name);
    bool isRecordSourceSelected(int32_t index);
    int32_t selectRecordSource(int32_t index);
    int32_t microphoneIndex(int32_t* index);

    int32_t inputVolume(std::span<uint32_t> values);
    int32_t outputVolume(std::span<uint32_t> values);
    int32_t setInputVolume(std::span<const uint32_t> values);
    int32_t setOutputVolume(std::span<const uint32_t> values);
    int32_t inputBounds(uint32_t* minimum, uint32_t* maximum);
    int32_t outputBounds(uint32_t* minimum, uint32_t* maximum);

    int32_t captureSourceName(int32_t device, char* name);

    // For the watcher thread.
    struct Selection {
        std::string input;
        std::string output;
        bool stereoMix = false;
        uint64_t generation = 0; // counts the mixer's own changes
    };
    Selection selection() const;
    // Posts what differs from what the program was last told or did itself, then keeps `seen`
    // (with an outside move of a capture, that move's record source becomes the input's). When a
    // call of the mixer changed something during the look, or is changing something now, the look
    // may have caught the change half made: nothing is posted and false asks for a later look.
    bool report(const MixerObservation& seen);

  private:
    // Marks the span of one of the mixer's own changes, before and after it reaches the server.
    class OwnChange {
      public:
        explicit OwnChange(Mixer& mixer);
        ~OwnChange();
        OwnChange(const OwnChange&) = delete;
        OwnChange& operator=(const OwnChange&) = delete;

      private:
        Mixer& mixer_;
    };

    // The selected input device with its record sources, resolved against the server now.
    struct InputView {
        kr::pulse::SourceInfo input;
        RecordSources sources;
        Route route;
    };

    Mixer();
    PulseSession* control();
    static bool BuildInputView(kr::pulse::DeviceSnapshot devices, const std::string& name, bool stereoMix,
                               InputView& view);
    bool stereoMixOf(const std::string& input) const; // with stateMutex_ held
    int32_t resolveInput(InputView& view);
    // The source captures of the selected input record.
    int32_t captureSourceOfInput(std::string& source);
    int32_t readInputVolume(std::string& source, ServerVolume& volume);
    int32_t readOutputVolume(std::string& sink, ServerVolume& volume);
    void noteInput(const InputView& view, const std::optional<ServerVolume>& volume);
    // Moves this process's captures of `from` to `to`; false when one of them could not follow.
    static bool moveOwnCaptures(PulseSession& session, const std::string& from, const std::string& to);
    void post(int32_t message, int32_t argument);

    // Guards the selection, the record-source choices and what the program knows.
    mutable std::mutex stateMutex_;
    std::string input_;
    std::string output_;
    std::map<std::string, bool> stereoMix_; // per input source on which a record source was chosen
    MixerObservation known_;
    uint64_t generation_ = 0;
    int changesUnderway_ = 0;

    std::mutex targetMutex_; // held while posting, so a replaced target is never called again
    MixerCallbackTarget* target_ = nullptr;

    std::mutex callMutex_; // one call at a time on the control connection
    std::unique_ptr<PulseSession> control_;

    std::mutex watcherMutex_;
    std::unique_ptr<MixerWatcher> watcher_;
};

} // namespace quenmix
