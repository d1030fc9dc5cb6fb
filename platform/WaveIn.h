// Wave-in capture over a PulseAudio record stream, with the classic wave-in behaviour the
// recording engine is written against.
//
// Devices: input device N is DeviceSnapshot::inputs[N] of PulseDevices (sources without monitors,
// in the server's index order); WAVE_MAPPER is the server's default source. What device N records
// is the server source that CaptureSourceName(devices, N) answers at open, so the mixer's record
// source choice applies.
//
// Life of a capture, as with the classic API:
//   waveInOpen(&h, N, &fmt, queueId, 0, CALLBACK_THREAD)  -> MM_WIM_OPEN posted
//   waveInPrepareHeader / waveInAddBuffer (x8)              -> buffers queued, nothing recorded yet
//   waveInStart                                             -> the server starts delivering
//   MM_WIM_DATA (wParam h, lParam WAVEHDR*)                 -> a buffer is full: dwBytesRecorded,
//                                                              WHDR_DONE set, out of the queue
//   waveInReset                                             -> capture stops; every queued buffer
//                                                              comes back through MM_WIM_DATA
//                                                              with the bytes recorded so far
//   waveInUnprepareHeader, waveInClose                      -> MM_WIM_CLOSE posted
// Notifications are posted to the ThreadMessageQueue named at open (see ThreadMessageQueue.h) in
// the order the events happen; the caller's thread runs the message loop. Buffers are filled in
// the order they were added and hold consecutive audio: nothing is dropped or repeated between
// two buffers. While no buffer is queued the audio waits inside the layer (up to 10 seconds), so
// a late message loop loses nothing. Past that (a stalled process) the newest audio is dropped,
// as an overrun drops it, in the whole pieces the server delivered, never a part of one: the
// audio kept is whole pieces with one clean break per stall. Every drop is counted
// (waveInGetLoss) and, inside the engine, traced when it ends. The stream is paced by the
// server's clock. 8-bit PCM is unsigned, 16-bit is signed
// little-endian.
//
// A source that disappears while the device is open (its module unloaded, the server gone, the
// stream killed, or moved because its source went away) makes the device "lost": capture stops,
// every queued buffer is returned through MM_WIM_DATA with the bytes recorded before the loss,
// and after them MM_WIM_DEVICELOST is posted once (wParam h, lParam MMSYSERR_NODRIVER).
// From then on waveInGetDeviceError answers MMSYSERR_NODRIVER, waveInAddBuffer and waveInStart
// fail with MMSYSERR_NODRIVER (the buffer is not queued), waveInReset, the unprepare and
// waveInClose still work (close posts MM_WIM_CLOSE), so the caller can end the recording
// with a clear code and tear down normally. A stream the user moves to another source on purpose
// (its old source still exists) is not lost: capture goes on from the new source.
//
// Failures are always specific numbers from MmSystem.h; the catch-all MMSYSERR_ERROR is never
// answered (the engine's translation table would read it as success).
//
// Handles may be used from any thread; calls on one handle are serialised inside. Every call
// checks its handle and header arguments and answers MMSYSERR_INVALHANDLE / MMSYSERR_INVALPARAM
// instead of crashing on a null pointer.
#pragma once

#include "CaptureBacklog.h"
#include "MmSystem.h"
#include "ThreadMessageQueue.h"

#include <cstddef>
#include <cstdint>

namespace kr {

inline constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

// waveInOpen flags.
inline constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001; // only ask whether the format is taken
inline constexpr uint32_t CALLBACK_NULL = 0x00000;    // no notifications
inline constexpr uint32_t CALLBACK_THREAD = 0x20000;  // notifications to a ThreadMessageQueue id

// Notification messages.
inline constexpr uint32_t MM_WIM_OPEN = 0x3BE;
inline constexpr uint32_t MM_WIM_CLOSE = 0x3BF;
inline constexpr uint32_t MM_WIM_DATA = 0x3C0;
// Ours: the device's source went away (see above). Outside the classic range and away from the
// engine's own WM_USER + 5000 quit message.
inline constexpr uint32_t MM_WIM_DEVICELOST = WM_USER + 5100;

// WAVEHDR flags.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

// One capture buffer: the classic record with pointer-sized fields (48 bytes on 64-bit). The
// caller owns the memory and keeps it alive and unmoved from the add until it comes back done.
struct WAVEHDR {
    char* lpData;             // the caller's buffer
    uint32_t dwBufferLength;  // its length; only whole frames of it are filled
    uint32_t dwBytesRecorded; // filled in when the buffer comes back
    uintptr_t dwUser;         // the caller's own
    uint32_t dwFlags;         // WHDR_*
    uint32_t dwLoops;         // unused for capture
    WAVEHDR* lpNext;          // reserved
    uintptr_t reserved;       // reserved
};
static_assert(sizeof(void*) == 8, "the record offsets below are those of a 64-bit build");
static_assert(sizeof(WAVEHDR) == 48);
static_assert(offsetof(WAVEHDR, lpData) == 0);
static_assert(offsetof(WAVEHDR, dwBufferLength) == 8);
static_assert(offsetof(WAVEHDR, dwBytesRecorded) == 12);
static_assert(offsetof(WAVEHDR, dwUser) == 16);
static_assert(offsetof(WAVEHDR, dwFlags) == 24);
static_assert(offsetof(WAVEHDR, dwLoops) == 28);
static_assert(offsetof(WAVEHDR, lpNext) == 32);
static_assert(offsetof(WAVEHDR, reserved) == 40);

struct WAVEINCAPS {
    char szPname[32];   // the source's description, cut to 31 bytes
    uint32_t dwFormats; // the classic WAVE_FORMAT_1M08.. bits this layer takes (all of them)
    uint16_t wChannels; // 2
};

struct WaveInDevice; // opaque
using HWAVEIN = WaveInDevice*;

// Number of input devices the server has now (0 when no server answers).
uint32_t waveInGetNumDevs();
// MMSYSERR_BADDEVICEID for a device that does not exist, MMSYSERR_NODRIVER without a server.
MMRESULT waveInGetDevCaps(uint32_t deviceId, WAVEINCAPS* caps);

// Whether a device takes a format, without opening anything. A format is taken when it is PCM
// (wFormatTag 1) with 8 or 16 bits per sample, 1 or 2 channels, a rate from 1000 to 192000 Hz that
// the server accepts, nBlockAlign = channels × bytes per sample, nAvgBytesPerSec = nBlockAlign ×
// rate and cbSize 0; anything else is WAVERR_BADFORMAT. MMSYSERR_BADDEVICEID when the device does
// not exist, MMSYSERR_NODRIVER when no server answers, MMSYSERR_INVALPARAM for a null format.
MMRESULT waveInQueryFormat(uint32_t deviceId, const WAVEFORMATEX* format);

// Opens device `deviceId` for capture in `format`. With WAVE_FORMAT_QUERY in flags this is
// waveInQueryFormat and *handle is not touched (it may be null). Otherwise the format is first
// checked as above, then a record stream is connected (not yet capturing). When the source
// cannot give that format now because another program holds it (it stays suspended under our
// stream), the open fails with WAVERR_BADFORMAT, as a device busy in another format does; a source
// gone between the list and the connect gives MMSYSERR_BADDEVICEID; an unreachable server
// MMSYSERR_NODRIVER. With CALLBACK_THREAD, `callbackThread` names the queue for notifications
// and MM_WIM_OPEN is posted there on success; `instance` is ignored, as thread callbacks ignore it.
MMRESULT waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format,
                    ThreadQueueId callbackThread, uintptr_t instance, uint32_t flags);

// Marks the header prepared (WHDR_PREPARED); lpData and dwBufferLength must be set.
MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t headerSize);
// WAVERR_STILLPLAYING while the buffer is queued; clears WHDR_PREPARED.
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t headerSize);
// Appends a prepared buffer to the queue (WAVERR_UNPREPARED otherwise): clears WHDR_DONE and
// dwBytesRecorded, sets WHDR_INQUEUE. MMSYSERR_INVALPARAM when it holds no whole frame.
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t headerSize);
// Starts (or resumes after a reset) the capture into the queued buffers.
MMRESULT waveInStart(HWAVEIN handle);
// Stops capture, drops what the server still holds for us, and returns every queued buffer
// (WHDR_DONE, dwBytesRecorded = what it got) through MM_WIM_DATA, oldest first. The buffers are
// marked done before the call returns; their notifications may arrive after it.
MMRESULT waveInReset(HWAVEIN handle);
// WAVERR_STILLPLAYING while buffers are queued (nothing is closed then). Otherwise disconnects,
// ends the layer's own thread, posts MM_WIM_CLOSE and frees the handle.
MMRESULT waveInClose(HWAVEIN handle);

// Ours: the audio the device dropped since it was opened because nobody took it in time.
MMRESULT waveInGetLoss(HWAVEIN handle, CaptureLoss* loss);

// MMSYSERR_NOERROR while the device works, MMSYSERR_NODRIVER once its source was lost.
MMRESULT waveInGetDeviceError(HWAVEIN handle);

} // namespace kr
