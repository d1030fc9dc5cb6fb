#pragma once
// The run-time state of one schedule grid row. The grid owns one per item row and adds the row's
// level meter beside it.
#include "ScheduleDateTime.h"
#include "ScheduleRecord.h"

#include <cstdint>

namespace kr::schedules {

struct TScheduleListItemStatusInfoObject {
    std::int32_t StatusCode = kStatusPending;
    bool IsRecording = false;
    // Failed validation at load or failed to start: never started until the list is reloaded.
    bool HasError = false;
    void* RecordingHandle = nullptr; // the engine's session handle while recording
    std::uint32_t LastBlinkTick = 0;
    std::int32_t ImageIndex = 32;
    bool Launched = false;
    TDateTime OccurrenceStart = 0;
    TDateTime OccurrenceStop = 0;
    bool BeingEdited = false;

    // The state of a freshly added or rebuilt row.
    static TScheduleListItemStatusInfoObject ForNewRow(std::int32_t status, bool hasError) {
        TScheduleListItemStatusInfoObject info;
        info.StatusCode = status;
        info.HasError = hasError;
        info.ImageIndex = StatusImageIndex(status);
        return info;
    }
};

} // namespace kr::schedules
