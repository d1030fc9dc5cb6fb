// The session encoders for MP3 (through Varnenc) and WMA (through the WMA library), and the
// format queries that share their rules.
#pragma once

#include "EncoderTable.h"
#include "SessionEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kr::engine {

// The MP3 bit rates, in kbps, in the order their format indexes count them.
inline constexpr uint32_t kMp3Candidates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// The candidates LAME accepts for `format`, ascending; `lastCheck` receives the last refusal's
// encoder layer code (0 when the last candidate was accepted).
std::vector<uint32_t> AcceptedMp3BitRates(const WAVEFORMATEX& format, int32_t* lastCheck = nullptr);

// Captured PCM bytes per encoded byte, for the disk-space check (at least 1).
uint64_t CompressionRatio(const WAVEFORMATEX& format, uint32_t kbps, bool mp3);

// An encoder for the session, or an engine code (translated for the session's caller).
int32_t CreateMp3SessionEncoder(const WAVEFORMATEX& format, int32_t formatIndex,
                                std::unique_ptr<SessionEncoder>* encoder);
int32_t CreateWmaSessionEncoder(const EncoderEntry& entry, const WAVEFORMATEX& format, int32_t formatIndex,
                                std::unique_ptr<SessionEncoder>* encoder);

}  // namespace kr::engine
