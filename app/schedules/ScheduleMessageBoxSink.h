#pragma once
// The program's way of showing the schedule logic's messages: the string table's texts in message
// boxes with the application title as caption.
#include "ScheduleMessageSink.h"

namespace kr::schedules {

class ScheduleMessageBoxSink : public ScheduleMessageSink {
  public:
    int ShowResourceMessage(const ResourceMessage& message) override;
};

} // namespace kr::schedules
