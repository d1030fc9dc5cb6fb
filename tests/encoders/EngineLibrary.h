// libOstinEng.so loaded with dlopen, as the program loads it, with the entry points the encoder
// tests call.
#pragma once

#include "LocalTime.h"
#include "MmSystem.h"
#include "OstinEng.h"

#include <string>

struct EngineLibrary {
    void* handle = nullptr;
    PFN_VMStartTimedRecording startTimedRecording = nullptr;
    PFN_VMStartTimedRecordingEx startTimedRecordingEx = nullptr;
    PFN_VMStopTimedRecording stopTimedRecording = nullptr;
    PFN_VMGetRecordingInformation getRecordingInformation = nullptr;
    PFN_VMGetMaxSupportedEncoders getMaxSupportedEncoders = nullptr;
    PFN_VMGetEncoderNameAndType getEncoderNameAndType = nullptr;
    PFN_VMIsEncoderAvailable isEncoderAvailable = nullptr;
    PFN_VMGetNumDestFormatSupported getNumDestFormatSupported = nullptr;
    PFN_VMGetDestFormatDetails getDestFormatDetails = nullptr;
    PFN_VMGetMP3BitRateFromFormatIndex getMp3BitRateFromFormatIndex = nullptr;
    PFN_VMGetMP3RecordingQuality getMp3RecordingQuality = nullptr;
    PFN_VMGetMP3BitRate getMp3BitRate = nullptr;
    PFN_VMGetFreeDiskSpaceForFormat getFreeDiskSpaceForFormat = nullptr;
    PFN_VMCalculateSpaceRequiredForFormat calculateSpaceRequiredForFormat = nullptr;

    // Loads the library at `path`; an empty result is success, else what went wrong.
    std::string load(const std::string& path);
    // The engine of the build (KR_BIN_DIR), loaded once for the process.
    static const EngineLibrary& build();
};

WAVEFORMATEX PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);
// Local time `secondsFromNow` seconds from now.
SYSTEMTIME LocalTimeIn(double secondsFromNow);
RecordingFileEntry FileEntry(const std::string& name, const SYSTEMTIME& start, const SYSTEMTIME& stop);
