#include "KelvraRecordMain.h"
#include "SchedulerHeadless.h"

int main(int argc, char** argv) {
    // The scheduler without windows decides before any GUI object exists: it runs without a display.
    if (const auto mode = kr::schedules::HeadlessModeOf(argc, argv);
        mode != kr::schedules::HeadlessMode::None)
        return kr::schedules::RunHeadless(mode, argc, argv);
    return KelvraRecordMain(argc, argv);
}
