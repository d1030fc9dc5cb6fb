/*
 * Converts between the server's per-channel volumes and mixer values, either one for the whole
 * device or a left/right pair. Reading takes the loudest channel of a side and scales it to the
 * mixer's range; composing scales the wanted values back and spreads them over the channels by
 * their position in the channel map. Both directions sort channels with the same function, so a
 * side is read from the channels it was written to. Nothing is kept between calls.
 */
#include "ChannelVolumes.h"

#include "Quenmix.h"

#include <algorithm>
#include <cmath>

namespace quenmix {
namespace {

enum class Side { Left, Right, Other };

Side SideOf(pa_channel_position_t position) {
    switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return Side::Left;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return Side::Right;
    default:
        return Side::Other;
    }
}

// A channel beyond the end of the map has no known position and counts as neither side.
Side SideOfChannel(const ServerVolume& v, unsigned channel) {
    return channel < v.map.channels ? SideOf(v.map.map[channel]) : Side::Other;
}

// The loudest channel on one side; the loudest of all when the device has none there (mono).
pa_volume_t LoudestOn(const ServerVolume& v, Side side) {
    pa_volume_t loudest = PA_VOLUME_MUTED;
    bool found = false;
    for (unsigned c = 0; c < v.volume.channels; ++c) {
        if (SideOfChannel(v, c) == side) {
            loudest = std::max(loudest, v.volume.values[c]);
            found = true;
        }
    }
    return found ? loudest : pa_cvolume_max(&v.volume);
}

} // namespace

// Halves round to the even neighbour (the default rounding mode), as every volume conversion does.
uint32_t ToMixerValue(pa_volume_t volume) {
    // Amplification above 100% can't be expressed in mixer values and reads as the maximum.
    if (volume >= PA_VOLUME_NORM)
        return kVolumeMaximum;
    return static_cast<uint32_t>(std::lrint(static_cast<double>(volume) * kVolumeMaximum / PA_VOLUME_NORM));
}

// The server's range is one step longer, yet values survive the round trip: 32768 becomes
// 32768.5000076, rounded to 32769, and ToMixerValue turns that back into 32768.
pa_volume_t ToServerVolume(uint32_t value) {
    value = std::min(value, kVolumeMaximum);
    return static_cast<pa_volume_t>(std::lrint(static_cast<double>(value) * PA_VOLUME_NORM / kVolumeMaximum));
}

void ReadChannelValues(const ServerVolume& current, std::span<uint32_t> values) {
    // Any size other than 1 writes two elements, so the span must hold at least two then.
    if (values.size() == 1) {
        values[0] = ToMixerValue(pa_cvolume_max(&current.volume));
        return;
    }
    values[0] = ToMixerValue(LoudestOn(current, Side::Left));
    values[1] = ToMixerValue(LoudestOn(current, Side::Right));
}

pa_cvolume ComposeVolume(const ServerVolume& current, std::span<const uint32_t> values) {
    // Starting from the current volume keeps the channel count. Values 20000 and 40000 on front
    // left, front right and centre give 20000, 40001 and 40001. Differences between channels of
    // one side, such as front and rear, are lost.
    pa_cvolume result = current.volume;
    const pa_volume_t left = ToServerVolume(values[0]);
    const pa_volume_t right = values.size() > 1 ? ToServerVolume(values[1]) : left;
    for (unsigned c = 0; c < result.channels; ++c) {
        switch (SideOfChannel(current, c)) {
        case Side::Left:
            result.values[c] = left;
            break;
        case Side::Right:
            result.values[c] = right;
            break;
        case Side::Other:
            result.values[c] = std::max(left, right);
            break;
        }
    }
    return result;
}

} // namespace quenmix
