#include "WaveIn.h"

namespace kr {

uint32_t waveInGetNumDevs() { return 0; }
MMRESULT waveInGetDevCaps(uint32_t, WAVEINCAPS*) { return MMSYSERR_NODRIVER; }
MMRESULT waveInQueryFormat(uint32_t, const WAVEFORMATEX*) { return MMSYSERR_NODRIVER; }
MMRESULT waveInOpen(HWAVEIN*, uint32_t, const WAVEFORMATEX*, ThreadQueueId, uintptr_t, uint32_t) {
    return MMSYSERR_NODRIVER;
}
MMRESULT waveInPrepareHeader(HWAVEIN, WAVEHDR*, uint32_t) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveInUnprepareHeader(HWAVEIN, WAVEHDR*, uint32_t) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveInAddBuffer(HWAVEIN, WAVEHDR*, uint32_t) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveInStart(HWAVEIN) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveInReset(HWAVEIN) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveInClose(HWAVEIN) { return MMSYSERR_INVALHANDLE; }
MMRESULT waveInGetDeviceError(HWAVEIN) { return MMSYSERR_INVALHANDLE; }

}  // namespace kr
