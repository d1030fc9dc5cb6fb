/*
 * Passes each schedule message on to the program's global message-box function and returns its
 * result.
 */
#include "ScheduleMessageBoxSink.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"

namespace kr::schedules {

int ScheduleMessageBoxSink::ShowResourceMessage(const ResourceMessage& message) {
    MessageArgs args;
    for (const QString& argument : message.arguments)
        args << argument;
    // The leading :: is needed, as the plain name would find this method.
    return ::ShowResourceMessage(message.number, args, mb::ResultOk, message.appendCode, kApplicationTitle,
                                 message.flags);
}

} // namespace kr::schedules
