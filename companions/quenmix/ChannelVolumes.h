// Between the server's per-channel volumes and the mixer's values (0..65535, left first).
#pragma once

#include "PulseSession.h"

#include <cstdint>
#include <span>

namespace quenmix {

uint32_t ToMixerValue(pa_volume_t volume);
pa_volume_t ToServerVolume(uint32_t value);

// Fills `values` (1: the loudest channel; 2: left, right) from the server's volume.
void ReadChannelValues(const ServerVolume& current, std::span<uint32_t> values);
// The server volume that sets one value on every channel, or left/right values on the left/right
// channels (other channels take the louder), keeping the device's channel layout.
pa_cvolume ComposeVolume(const ServerVolume& current, std::span<const uint32_t> values);

} // namespace quenmix
