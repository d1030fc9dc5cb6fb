/*
 * Lists input devices and their record sources, and selects them for a recording. Names are read
 * through one library and selections are made through the other, with a plain device index passed
 * between them. A device's place in the name list is its index, so callers can turn a stored name
 * back into a number.
 */
#include "SchedulerDevices.h"

#include <Quenmix.h>
#include <Sutrel.h>

namespace kr::schedules {

namespace {
constexpr int kMsgNoSoundCard = 26;
constexpr int kMsgNoRecordSource = 63;
} // namespace

QStringList InputDeviceNames() {
    QStringList names;
    const int count = sutrel::GetNumberOfInputDevices();
    for (int device = 0; device < count; ++device) {
        char name[260] = {};
        sutrel::GetInputDeviceDescription(device, name);
        names << QString::fromUtf8(name);
    }
    return names;
}

int SelectDeviceAndSource(int device, int source) {
    if (quenmix::GetNumberOfInputDevices() <= 0)
        return kMsgNoSoundCard;
    if (quenmix::SelectInputDevice(device) != 0)
        return kMsgNoSoundCard;
    return quenmix::SelectInputSource(source) == 0 ? 0 : kMsgNoRecordSource;
}

int RecordSourceCount(int device) {
    // The sources are counted for the selected device, so this call leaves `device` selected in
    // the mixer.
    if (quenmix::SelectInputDevice(device) != 0)
        return 0;
    std::int32_t count = 0;
    return quenmix::GetNumberOfInputSources(&count) == 0 ? count : 0;
}

QString RecordSourceName(const QString& deviceName, int source) {
    // With two devices of the same name the first one is taken.
    const int device = static_cast<int>(InputDeviceNames().indexOf(deviceName));
    if (device < 0)
        return {};
    char name[quenmix::kSourceNameBytes] = {};
    if (quenmix::GetDeviceSourceDescription(device, source, name) == quenmix::kQuenmixOk ||
        quenmix::GetDeviceSourceDescription(device, 0, name) == quenmix::kQuenmixOk)
        return QString::fromUtf8(name);
    return {};
}

} // namespace kr::schedules
