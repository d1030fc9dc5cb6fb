#pragma once
// Adding and changing schedule items through the entry dialog: what "&Add ..", "&Change .." and a
// double click on a grid row do. Both keep the grid and the schedule list file in step: the list
// file is written first (atomically, by ScheduleListFile), the grid row follows only when that
// worked.
#include "ScheduledEntryForm.h"

#include <QString>

namespace kr::schedules {

// "&Add ..": proposes a new item after the last one, shows the dialog and, when the user finishes
// with a valid item, appends its line and its grid row. With `launchAddress` (an address dropped
// on the main window) the dialog opens on the "Launch Program" page with that address chosen.
// True when an item was added.
bool AddScheduleItem(ScheduleEntryContext& context, const QString& launchAddress = QString());

// "&Change ..": grid row `row` (1..n). The row is marked BeingEdited while the dialog is open, so
// the scheduler does not start it meanwhile. On Finish the item's line is rewritten (field 3
// empty, the last result kept) and its row rebuilt, which clears Launched and HasError. True when
// the item changed.
bool ChangeScheduleItem(ScheduleEntryContext& context, int row);

// The item the dialog proposes for a new schedule at `now`, after the grid's last row: name,
// number, start, stop, frequency stop date, and the audio and launch choices of the settings.
// `itemNumberRead` is false when the last row could not be read.
TScheduleRecord ProposedNewItem(const ScheduleGridRows& grid, TDateTime now, bool& itemNumberRead);

} // namespace kr::schedules
