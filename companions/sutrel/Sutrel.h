/* Sutrel (libSutrel.so): the sound server's device lists for the Preferences dialog.
 *
 * Input device N is the server's N-th source that is not the monitor of an output, output device N
 * its N-th sink, both in the server's index order (the numbering libQuenmix.so and the engine's
 * capture use too); -1 names the server's default device. Descriptions are the server's, as
 * `pactl list sources` / `pactl list sinks` show them under "Description".
 *
 * Selecting a device checks that it exists (for -1: that the server has a default device) and
 * changes nothing on the server: the program passes the chosen index to the mixer and the engine,
 * and a recorder's preference does not move the desktop's default device for every other program.
 *
 * Every call answers within a couple of seconds also when no server runs (it never starts one). */
#ifndef KR_SUTREL_H
#define KR_SUTREL_H

#include <stdint.h>

#define SUTREL_API __attribute__((visibility("default")))

/* 255 bytes of UTF-8 and the terminating zero. */
enum { SUTREL_DESCRIPTION_BYTES = 256 };

/* Result codes (0 is success), turned into messages by the program (103 gives 7005, 150 to 155
 * give 7016, 7019, 7020, 7017, 7021, 7018; any other code 7001). Codes 100 to 117 other than 103
 * and 111 belong to wave-file playback, which this library does not do; it never answers them. */
enum {
    SUTREL_OK = 0,
    SUTREL_OUT_OF_MEMORY = 103,             /* memory could not be allocated */
    SUTREL_INTERNAL_ERROR = 111,            /* an unexpected failure inside the library */
    SUTREL_NO_PREFERRED_OUTPUT = 150,       /* no server answered, or it names no default output */
    SUTREL_OUTPUT_DESCRIPTION_FAILED = 151, /* no server answered, or a null buffer */
    SUTREL_BAD_OUTPUT_DEVICE = 152,         /* the index names no output device (-1: there is no default) */
    SUTREL_NO_PREFERRED_INPUT = 153,        /* no server answered, or it names no default input */
    SUTREL_INPUT_DESCRIPTION_FAILED = 154,  /* no server answered, or a null buffer */
    SUTREL_BAD_INPUT_DEVICE = 155           /* the index names no input device (-1: there is no default) */
};

#ifdef __cplusplus
extern "C" {
#endif

/* Device counts; 0 when there is none or no server answers. */
SUTREL_API int32_t SutrelGetNumberOfInputDevices(void);
SUTREL_API int32_t SutrelGetNumberOfOutputDevices(void);
/* The device's description into `name` (256 bytes), cut to 255 bytes at a character boundary;
 * -1 describes the default device. On failure `name` is left empty. */
SUTREL_API int32_t SutrelGetInputDeviceDescription(int32_t device, char* name);
SUTREL_API int32_t SutrelGetOutputDeviceDescription(int32_t device, char* name);
SUTREL_API int32_t SutrelSelectInputDevice(int32_t device);
SUTREL_API int32_t SutrelSelectOutputDevice(int32_t device);
/* The index of the server's default device in the lists. */
SUTREL_API int32_t SutrelGetPreferredInputDeviceIndex(int32_t* device);
SUTREL_API int32_t SutrelGetPreferredOutputDeviceIndex(int32_t* device);

#ifdef __cplusplus
} /* extern "C" */

// The codes and operations under the names the program's Preferences code uses. The exported
// symbols carry the library's name because the mixer library offers operations of the same names.
namespace sutrel {

inline constexpr int32_t kDescriptionBytes = SUTREL_DESCRIPTION_BYTES;

enum SutrelResult : int32_t {
    kSutrelOk = SUTREL_OK,
    kSutrelOutOfMemory = SUTREL_OUT_OF_MEMORY,
    kSutrelInternalError = SUTREL_INTERNAL_ERROR,
    kSutrelNoPreferredOutput = SUTREL_NO_PREFERRED_OUTPUT,
    kSutrelOutputDescriptionFailed = SUTREL_OUTPUT_DESCRIPTION_FAILED,
    kSutrelBadOutputDevice = SUTREL_BAD_OUTPUT_DEVICE,
    kSutrelNoPreferredInput = SUTREL_NO_PREFERRED_INPUT,
    kSutrelInputDescriptionFailed = SUTREL_INPUT_DESCRIPTION_FAILED,
    kSutrelBadInputDevice = SUTREL_BAD_INPUT_DEVICE,
};

inline int32_t GetNumberOfInputDevices() {
    return SutrelGetNumberOfInputDevices();
}
inline int32_t GetNumberOfOutputDevices() {
    return SutrelGetNumberOfOutputDevices();
}
inline int32_t GetInputDeviceDescription(int32_t device, char* name) {
    return SutrelGetInputDeviceDescription(device, name);
}
inline int32_t GetOutputDeviceDescription(int32_t device, char* name) {
    return SutrelGetOutputDeviceDescription(device, name);
}
inline int32_t SelectInputDevice(int32_t device) {
    return SutrelSelectInputDevice(device);
}
inline int32_t SelectOutputDevice(int32_t device) {
    return SutrelSelectOutputDevice(device);
}
inline int32_t GetPreferredInputDeviceIndex(int32_t* device) {
    return SutrelGetPreferredInputDeviceIndex(device);
}
inline int32_t GetPreferredOutputDeviceIndex(int32_t* device) {
    return SutrelGetPreferredOutputDeviceIndex(device);
}

} // namespace sutrel
#endif

#endif
