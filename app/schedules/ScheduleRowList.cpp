#include "ScheduleRowList.h"

namespace kr::schedules {

int ScheduleRowList::ItemRowCount() const {
    return static_cast<int>(rows_.size());
}

QString ScheduleRowList::ItemNumberAt(int row) const {
    return row >= 1 && row <= ItemRowCount() ? RowAt(row).record.ItemNumber : QString();
}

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
    rows_.push_back({record, TScheduleListItemStatusInfoObject::ForNewRow(record.Status, hasError)});
    rowsByName_[record.ScheduleName.trimmed()].push_back(ItemRowCount());
    return true;
}

const ScheduleRowList::Row& ScheduleRowList::RowAt(int row) const {
    return rows_.at(static_cast<std::size_t>(row - 1));
}

} // namespace kr::schedules
