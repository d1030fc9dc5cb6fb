/* Quenmix (libQuenmix.so): the recorder's mixer over the sound server (PulseAudio client API).
 *
 * Devices. Input device N is the server's N-th source that is not the monitor of an output, output
 * device N its N-th sink, both in the server's index order; -1 names the server's default device.
 * The device lists (libSutrel.so) and the engine's capture number devices the same way.
 *
 * Record sources. The record sources of the selected input device are the ports of its source
 * (Microphone, Line In, ...; a source without ports gives one entry named after itself), then
 * "Stereo Mix": the monitor of the output of the same card, or of the default output, which
 * carries whatever that output plays. Selecting a port sets it as the source's active port on the
 * server and makes captures of the device record the source itself; selecting "Stereo Mix" makes
 * them record that monitor. Captures of the device that this process is running at that moment
 * are moved to the new source at once, so a recording in progress hears the new choice.
 *
 * How the choice reaches the engine. libQuenmix.so is linked into the program, so its exported
 * symbols are global in the process. The engine's capture layer asks, at every open,
 *     QuenmixCaptureSourceName(inputDevice, name)
 * through dlsym(RTLD_DEFAULT, ...) and records the source it names; without this library, or
 * before any record source was selected on a device, it records the device's own source. The
 * choice lives in this process: other programs are not affected by it.
 *
 * Volumes. Mixer values run from 0 to 65535 (what GetInputVolumeBounds/GetOutputVolumeBounds
 * report); 65535 is the server's 100 % (0 dB), and volumes the server keeps above 100 % read as
 * 65535. The input volume is the volume of the source that captures of the selected input device
 * record (the device's source, or the monitor while "Stereo Mix" is selected); the output volume is
 * the selected output's. Values are given per channel, left first: with 2 channels, left is the
 * loudest channel on the left side, right the loudest on the right (a mono device gives its one
 * value twice); with 1 channel, the loudest channel. Setting one value sets every channel; setting
 * two sets the left-side channels to the first, the right-side ones to the second and any other
 * channel to the louder of the two.
 *
 * Notifications. A watcher thread, started by CreateVMMixCallbackThread, follows the server and
 * posts to the registered target: 2025 when the selected output's volume changed, 2026 when the
 * input volume changed, 2027 (with the new source index) when the record source of the selected
 * input device changed, e.g. when another program set another port or moved this program's capture
 * to another source. Changes made through this library are not echoed back. The watcher ends by
 * itself when the server goes away; CreateVMMixCallbackThread starts it again.
 *
 * Every call answers at once or within a couple of seconds, also when no server runs (it never
 * starts one). Calls are meant for one thread (the program's main thread); the watcher and the
 * capture-route hook may run concurrently with them. */
#ifndef KR_QUENMIX_H
#define KR_QUENMIX_H

#include <stdint.h>

#define QUENMIX_API __attribute__((visibility("default")))

/* Notification numbers, the window messages WM_USER + 1001 to 1003 of the mixer's contract. */
enum {
    QUENMIX_OUTPUT_VOLUME_CHANGED = 2025,
    QUENMIX_INPUT_VOLUME_CHANGED = 2026,
    QUENMIX_RECORD_SOURCE_CHANGED = 2027 /* argument: the new record source index */
};

enum {
    QUENMIX_VOLUME_MAXIMUM = 65535,
    QUENMIX_SOURCE_NAME_BYTES = 65, /* 64 bytes of UTF-8 and the terminating zero */
    QUENMIX_SERVER_SOURCE_NAME_BYTES = 260
};

/* Result codes (0 is success). The program turns code 101 + k into message 255 + k for codes
 * 101..116, 117 into 272 and 118 into 273; 105 has no message. */
enum {
    QUENMIX_OK = 0,
    QUENMIX_OUT_OF_MEMORY = 101,       /* memory could not be allocated */
    QUENMIX_OUTPUT_UNREADABLE = 102,   /* the selected output's volume could not be read */
    QUENMIX_BAD_OUTPUT_DEVICE = 103,   /* the index names no output device */
    QUENMIX_OUTPUT_GONE = 104,         /* the selected output device has disappeared from the server */
    QUENMIX_WATCHER_NOT_STARTED = 105, /* the watcher could not connect; the program goes on without it */
    QUENMIX_OUTPUT_SERVER_UNAVAILABLE = 106, /* no sound server answered an output call */
    QUENMIX_NO_OUTPUT_SELECTED = 107,        /* an output call came before a successful SelectOutputDevice */
    QUENMIX_NO_SUCH_RECORD_SOURCE = 108,     /* the input device has no record source of that index */
    QUENMIX_BAD_ARGUMENT = 109,              /* a null address, a channel count other than 1 or 2, or a
                                                volume above the maximum */
    QUENMIX_SERVER_REFUSED = 110,           /* the server refused a change (volume, port, moving a capture) */
    QUENMIX_INPUT_UNREADABLE = 111,         /* the input's volume or record source could not be read */
    QUENMIX_BAD_INPUT_DEVICE = 112,         /* the index names no input device (also -1 without a default) */
    QUENMIX_INPUT_GONE = 113,               /* the selected input device has disappeared from the server */
    QUENMIX_INPUT_SERVER_UNAVAILABLE = 114, /* no sound server answered an input call */
    QUENMIX_NO_INPUT_SELECTED = 115,        /* an input call (also GetInputVolumeBounds) came before a
                                               successful SelectInputDevice */
    QUENMIX_OUTPUT_BOUNDS_UNAVAILABLE = 116, /* GetOutputVolumeBounds without a selected output */
    QUENMIX_INTERNAL_ERROR = 117,            /* an unexpected failure inside the library */
    QUENMIX_NO_DEFAULT_OUTPUT = 118          /* -1 was asked but the server names no default output */
};

/* The receiver of the watcher's notifications. In C++ it is quenmix::MixerCallbackTarget (below);
 * to C it is an opaque object of the program. */
#ifdef __cplusplus
namespace quenmix {
class MixerCallbackTarget;
}
typedef quenmix::MixerCallbackTarget QuenmixCallbackTarget;
#else
typedef struct QuenmixCallbackTarget QuenmixCallbackTarget;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The target of later notifications; a null target stops them. Waits for a notification being posted. */
QUENMIX_API void QuenmixSetVMMixCallbackWindow(QuenmixCallbackTarget* target);
/* Starts the watcher unless one runs already (a second call never leaves two). 0 or 105. */
QUENMIX_API int32_t QuenmixCreateVMMixCallbackThread(void);
/* Stops the watcher and waits for its end; nothing is posted afterwards. Also done at unload. */
QUENMIX_API void QuenmixStopVMMixCallbackThread(void);

/* Device counts; 0 when there is none or no server answers. */
QUENMIX_API int32_t QuenmixGetNumberOfInputDevices(void);
QUENMIX_API int32_t QuenmixGetNumberOfOutputDevices(void);
/* Makes the device (-1: the server's default, resolved now) the one the other calls act on. */
QUENMIX_API int32_t QuenmixSelectInputDevice(int32_t device);
QUENMIX_API int32_t QuenmixSelectOutputDevice(int32_t device);

/* Record sources of the selected input device. */
QUENMIX_API int32_t QuenmixGetNumberOfInputSources(int32_t* count);
/* Name of source `index` into `name` (at least 65 bytes), cut to 64 bytes at a character boundary. */
QUENMIX_API int32_t QuenmixGetInputSourceDescription(int32_t index, char* name);
/* Name of record source `index` of input device `device` (-1: the server's default), as */
/* QuenmixGetInputSourceDescription would name it after selecting that device; selects nothing. */
QUENMIX_API int32_t QuenmixGetDeviceSourceDescription(int32_t device, int32_t index, char* name);
/* Non-zero when `index` is the record source captures of the selected input device record. */
QUENMIX_API int32_t QuenmixIsCurrentInputSourceSelected(int32_t index);
QUENMIX_API int32_t QuenmixSelectInputSource(int32_t index);
/* The first port that is a microphone; 0 for a device without ports; -1 when no port is one. */
QUENMIX_API int32_t QuenmixGetMicrophoneSourceIndex(int32_t* index);

/* Volumes: `channels` is 1 or 2, `values` holds that many values, left first. */
QUENMIX_API int32_t QuenmixGetCurrentInputVolSetting(int32_t channels, uint32_t* values);
QUENMIX_API int32_t QuenmixGetCurrentOutputVolSetting(int32_t channels, uint32_t* values);
QUENMIX_API int32_t QuenmixSetCurrentInputVolSetting(int32_t channels, const uint32_t* values);
QUENMIX_API int32_t QuenmixSetCurrentOutputVolSetting(int32_t channels, const uint32_t* values);
/* Fills the maximum (65535) and, when `minimum` is not null, the minimum (0). */
QUENMIX_API int32_t QuenmixGetInputVolumeBounds(uint32_t* minimum, uint32_t* maximum);
QUENMIX_API int32_t QuenmixGetOutputVolumeBounds(uint32_t* minimum, uint32_t* maximum);

/* The capture-route hook for the engine: 0 and the server source to record for input device */
/* `inputDevice` when a record source was selected on it, otherwise 115 (112 for no such device). */
QUENMIX_API int32_t QuenmixCaptureSourceName(int32_t inputDevice, char name[260]);

#ifdef __cplusplus
} /* extern "C" */

namespace quenmix {

inline constexpr int32_t kOutputVolumeChanged = QUENMIX_OUTPUT_VOLUME_CHANGED;
inline constexpr int32_t kInputVolumeChanged = QUENMIX_INPUT_VOLUME_CHANGED;
inline constexpr int32_t kRecordSourceChanged = QUENMIX_RECORD_SOURCE_CHANGED;

inline constexpr uint32_t kVolumeMaximum = QUENMIX_VOLUME_MAXIMUM;
inline constexpr int32_t kSourceNameBytes = QUENMIX_SOURCE_NAME_BYTES;
inline constexpr int32_t kServerSourceNameBytes = QUENMIX_SERVER_SOURCE_NAME_BYTES;

// The program's receiver of the watcher's notifications (the main window, through queued Qt
// events). postMixerNotification runs on the watcher thread: it must only queue the number and
// return. Once SetVMMixCallbackWindow has replaced or cleared a target, or
// StopVMMixCallbackThread has returned, that target is never called again.
class MixerCallbackTarget {
  public:
    virtual void postMixerNotification(int32_t message, int32_t argument) = 0;

  protected:
    ~MixerCallbackTarget() = default;
};

enum QuenmixResult : int32_t {
    kQuenmixOk = QUENMIX_OK,
    kQuenmixOutOfMemory = QUENMIX_OUT_OF_MEMORY,
    kQuenmixOutputUnreadable = QUENMIX_OUTPUT_UNREADABLE,
    kQuenmixBadOutputDevice = QUENMIX_BAD_OUTPUT_DEVICE,
    kQuenmixOutputGone = QUENMIX_OUTPUT_GONE,
    kQuenmixWatcherNotStarted = QUENMIX_WATCHER_NOT_STARTED,
    kQuenmixOutputServerUnavailable = QUENMIX_OUTPUT_SERVER_UNAVAILABLE,
    kQuenmixNoOutputSelected = QUENMIX_NO_OUTPUT_SELECTED,
    kQuenmixNoSuchRecordSource = QUENMIX_NO_SUCH_RECORD_SOURCE,
    kQuenmixBadArgument = QUENMIX_BAD_ARGUMENT,
    kQuenmixServerRefused = QUENMIX_SERVER_REFUSED,
    kQuenmixInputUnreadable = QUENMIX_INPUT_UNREADABLE,
    kQuenmixBadInputDevice = QUENMIX_BAD_INPUT_DEVICE,
    kQuenmixInputGone = QUENMIX_INPUT_GONE,
    kQuenmixInputServerUnavailable = QUENMIX_INPUT_SERVER_UNAVAILABLE,
    kQuenmixNoInputSelected = QUENMIX_NO_INPUT_SELECTED,
    kQuenmixOutputBoundsUnavailable = QUENMIX_OUTPUT_BOUNDS_UNAVAILABLE,
    kQuenmixInternalError = QUENMIX_INTERNAL_ERROR,
    kQuenmixNoDefaultOutput = QUENMIX_NO_DEFAULT_OUTPUT,
};

// The operations under the names the program's mixer code uses. The exported symbols carry the
// library's name because the device-list library offers operations of the same names.
inline void SetVMMixCallbackWindow(MixerCallbackTarget* target) {
    QuenmixSetVMMixCallbackWindow(target);
}
inline int32_t CreateVMMixCallbackThread() {
    return QuenmixCreateVMMixCallbackThread();
}
inline void StopVMMixCallbackThread() {
    QuenmixStopVMMixCallbackThread();
}
inline int32_t GetNumberOfInputDevices() {
    return QuenmixGetNumberOfInputDevices();
}
inline int32_t GetNumberOfOutputDevices() {
    return QuenmixGetNumberOfOutputDevices();
}
inline int32_t SelectInputDevice(int32_t device) {
    return QuenmixSelectInputDevice(device);
}
inline int32_t SelectOutputDevice(int32_t device) {
    return QuenmixSelectOutputDevice(device);
}
inline int32_t GetNumberOfInputSources(int32_t* count) {
    return QuenmixGetNumberOfInputSources(count);
}
inline int32_t GetInputSourceDescription(int32_t index, char* name) {
    return QuenmixGetInputSourceDescription(index, name);
}
inline int32_t GetDeviceSourceDescription(int32_t device, int32_t index, char* name) {
    return QuenmixGetDeviceSourceDescription(device, index, name);
}
inline bool IsCurrentInputSourceSelected(int32_t index) {
    return QuenmixIsCurrentInputSourceSelected(index) != 0;
}
inline int32_t SelectInputSource(int32_t index) {
    return QuenmixSelectInputSource(index);
}
inline int32_t GetMicrophoneSourceIndex(int32_t* index) {
    return QuenmixGetMicrophoneSourceIndex(index);
}
inline int32_t GetCurrentInputVolSetting(int32_t channels, uint32_t* values) {
    return QuenmixGetCurrentInputVolSetting(channels, values);
}
inline int32_t GetCurrentOutputVolSetting(int32_t channels, uint32_t* values) {
    return QuenmixGetCurrentOutputVolSetting(channels, values);
}
inline int32_t SetCurrentInputVolSetting(int32_t channels, const uint32_t* values) {
    return QuenmixSetCurrentInputVolSetting(channels, values);
}
inline int32_t SetCurrentOutputVolSetting(int32_t channels, const uint32_t* values) {
    return QuenmixSetCurrentOutputVolSetting(channels, values);
}
inline int32_t GetInputVolumeBounds(uint32_t* minimum, uint32_t* maximum) {
    return QuenmixGetInputVolumeBounds(minimum, maximum);
}
inline int32_t GetOutputVolumeBounds(uint32_t* minimum, uint32_t* maximum) {
    return QuenmixGetOutputVolumeBounds(minimum, maximum);
}

} // namespace quenmix
#endif

#endif
