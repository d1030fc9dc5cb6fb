/* The public headers together in one C11 translation unit, as a C caller would use them: the
 * records keep their sizes and the entry point types take the declared functions. */
#include "Brekkon.h"
#include "Fennor.h"
#include "Mirvane.h"
#include "OstinEng.h"
#include "Quenmix.h"
#include "Sutrel.h"
#include "Varnenc.h"

static_assert(sizeof(WAVEFORMATEX) == sizeof(MirvaneWaveFormat), "one wave format layout");
static_assert(sizeof(RecordingFileEntry) == 296, "file entry as the program writes it");
static_assert(QUENMIX_NO_DEFAULT_OUTPUT == 118, "mixer result codes");
static_assert(SUTREL_BAD_INPUT_DEVICE == 155, "device list result codes");

PFN_VMStartTimedRecording kr_c_start = VMStartTimedRecording;
PFN_SoundGrabberStopRecording kr_c_grabber_stop = SoundGrabberStopRecording;
ConvertFileToWMAFn kr_c_convert = ConvertFileToWMA;
