#include "ScheduleRowList.h"

#include <algorithm>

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
    IndexName(ItemRowCount());
    return true;
}

bool ScheduleRowList::ReplaceItemRow(int row, const TScheduleRecord& record) {
    if (!HasRow(row))
        return false;
    UnindexName(row);
    rows_[static_cast<std::size_t>(row - 1)] = {
        record, TScheduleListItemStatusInfoObject::ForNewRow(record.Status, false)};
    IndexName(row);
    return true;
}

bool ScheduleRowList::SetBeingEdited(int row, bool beingEdited) {
    if (!HasRow(row))
        return false;
    StatusAt(row).BeingEdited = beingEdited;
    return true;
}

bool ScheduleRowList::IsRowRecording(int row) const {
    return HasRow(row) && RowAt(row).status.IsRecording;
}

TScheduleListItemStatusInfoObject& ScheduleRowList::StatusAt(int row) {
    return rows_.at(static_cast<std::size_t>(row - 1)).status;
}

void ScheduleRowList::IndexName(int row) {
    auto& rows = rowsByName_[RowAt(row).record.ScheduleName.trimmed()];
    rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
}

void ScheduleRowList::UnindexName(int row) {
    const QString name = RowAt(row).record.ScheduleName.trimmed();
    auto& rows = rowsByName_[name];
    rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
    if (rows.empty())
        rowsByName_.remove(name);
}

const ScheduleRowList::Row& ScheduleRowList::RowAt(int row) const {
    return rows_.at(static_cast<std::size_t>(row - 1));
}

} // namespace kr::schedules
