#pragma once
// The device services the scheduler's start needs (input device names in the server's order,
// selecting a device and its record source), over the device and mixer libraries. The
// preferences' device services take this place once they exist.
#include <QStringList>

namespace kr::schedules {

QStringList InputDeviceNames();
// 0, 26 when the system has no input device, 63 when the source cannot be selected.
int SelectDeviceAndSource(int device, int source);
int RecordSourceCount(int device);
// The name of record source `source` of the named input device, without selecting the device;
// source 0 when the device has no such source; empty when no such device is connected.
QString RecordSourceName(const QString& deviceName, int source);

} // namespace kr::schedules
