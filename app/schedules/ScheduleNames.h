#pragma once
// Names that must stay apart from the names in the grid: new schedule names and recorded files.
#include "ScheduleDateTime.h"
#include "ScheduleGridRows.h"

#include <QString>

namespace kr::schedules {

inline constexpr char kFirstScheduleName[] = "New Scheduled Recording";

// While a row has the name: a name without hyphen gets "-1", "-2", ...; a name whose text after
// the first hyphen is a number counts that number up; any other name gets "-n".
QString MakeUniqueName(const ScheduleGridRows& grid, const QString& name);

// The recorded file's base name (without folder and extension) for the item and the occurrence's
// start and stop; " - 1", " - 2", ... (the first free) when a schedule bears that name.
QString RecordedFileBaseName(const ScheduleGridRows& grid, const QString& scheduleName, TDateTime start,
                             TDateTime stop);

} // namespace kr::schedules
