#pragma once
// What the schedule logic needs of the schedule grid: its item rows 1..n in file order (row r is
// line r - 1 of the schedule list file). The grid of the main window implements it;
// ScheduleRowList is a plain in-memory one.
#include "ScheduleRecord.h"

#include <QString>

#include <optional>

namespace kr::schedules {

class ScheduleGridRows {
  public:
    virtual ~ScheduleGridRows() = default;

    virtual int ItemRowCount() const = 0;
    // The item number shown in the row; an empty number marks an empty row, which every rule skips.
    virtual QString ItemNumberAt(int row) const = 0;
    // The first non-empty row other than `exceptRow` whose schedule name, without surrounding
    // blanks, equals `name` without surrounding blanks (exact case); 0 when there is none.
    virtual int FindRowByName(const QString& name, int exceptRow) const = 0;
    // Number, name, start, stop, frequency and status of a row; empty when the row cannot be read.
    virtual std::optional<TScheduleRecord> ReadItemFromGrid(int row) const = 0;
    // Appends an item row with a fresh status object; false when the row could not be added.
    virtual bool AddItemRow(const TScheduleRecord& record, bool hasError) = 0;
};

} // namespace kr::schedules
