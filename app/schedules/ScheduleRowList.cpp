/*
 * Keeps the schedule rows in a vector and, beside it, a hash from each trimmed schedule name to
 * the numbers of the rows that bear it. Row numbers start at 1, which leaves 0 free to mean that
 * no row was found. Adding, replacing, removing and clearing rows keep the hash in step with the
 * vector.
 */
#include "ScheduleRowList.h"

namespace kr::schedules {

int ScheduleRowList::ItemRowCount() const {
    return static_cast<int>(rows_.size());
}

QString ScheduleRowList::ItemNumberAt(int row) const {
    return row >= 1 && row <= ItemRowCount() ? RowAt(row).record.ItemNumber : QString();
}

// Letter case counts. exceptRow lets an item being changed keep its own name: with rows 2 and 5
// named alike, exceptRow 2 gives 5.
int ScheduleRowList::FindRowByName(const QString& name, int exceptRow) const {
    const auto found = rowsByName_.constFind(name.trimmed());
    if (found == rowsByName_.cend())
        return 0;
    for (const int row : *found)
        if (row != exceptRow && !ItemNumberAt(row).isEmpty())
            return row;
    return 0;
}

std::optional<TScheduleRecord> ScheduleRowList::ReadItemFromGrid(int row) const {
    if (row < 1 || row > ItemRowCount())
        return std::nullopt;
    return RowAt(row).record;
}

bool ScheduleRowList::AddItemRow(const TScheduleRecord& record, bool hasError) {
    Row row;
    row.record = record;
    row.status = TScheduleListItemStatusInfoObject::ForNewRow(record.Status, hasError);
    rows_.push_back(std::move(row));
    // The row is already in the vector here, so ItemRowCount is its 1-based number; the two steps
    // cannot change places.
    rowsByName_[record.ScheduleName.trimmed()].push_back(ItemRowCount());
    return true;
}

const ScheduleRowList::Row& ScheduleRowList::RowAt(int row) const {
    return rows_.at(static_cast<std::size_t>(row - 1));
}

// A name changed through this reference does not reach the hash; ReplaceItemRow takes care of
// that.
ScheduleRowList::Row& ScheduleRowList::MutableRowAt(int row) {
    return rows_.at(static_cast<std::size_t>(row - 1));
}

void ScheduleRowList::ReplaceItemRow(int row, const TScheduleRecord& record, bool hasError) {
    Row& target = MutableRowAt(row);
    target.record = record;
    target.status = TScheduleListItemStatusInfoObject::ForNewRow(record.Status, hasError);
    target.level = 0;
    target.elapsedMs = 0;
    target.startedLate = false;
    RebuildNameIndex();
}

bool ScheduleRowList::RemoveItemRow(int row) {
    if (!HasRow(row))
        return false;
    rows_.erase(rows_.begin() + (row - 1));
    // The hash holds row numbers, and those of the rows below the removed one have just dropped by
    // one.
    RebuildNameIndex();
    return true;
}

void ScheduleRowList::Clear() {
    rows_.clear();
    rowsByName_.clear();
}

void ScheduleRowList::RebuildNameIndex() {
    rowsByName_.clear();
    for (int row = 1; row <= ItemRowCount(); ++row)
        rowsByName_[RowAt(row).record.ScheduleName.trimmed()].push_back(row);
}

} // namespace kr::schedules
