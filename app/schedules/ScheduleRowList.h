#pragma once
// The schedule rows kept in memory: records with their run-time status, and a name index so that
// the name checks of a 10,000-item list stay linear.
#include "ScheduleGridRows.h"
#include "ScheduleListItemStatusInfoObject.h"

#include <QHash>

#include <vector>

namespace kr::schedules {

class ScheduleRowList : public ScheduleGridRows {
  public:
    struct Row {
        TScheduleRecord record;
        TScheduleListItemStatusInfoObject status;
        // The item's whole line as loaded or last written, for the rules that need more than the
        // grid's fields (week days, device, format, launch and after-record actions).
        QString line;
        // What the row shows while it records.
        int level = 0;
        std::int64_t elapsedMs = 0;
        bool startedLate = false;
    };

    int ItemRowCount() const override;
    QString ItemNumberAt(int row) const override;
    int FindRowByName(const QString& name, int exceptRow) const override;
    std::optional<TScheduleRecord> ReadItemFromGrid(int row) const override;
    bool AddItemRow(const TScheduleRecord& record, bool hasError) override;

    // Row 1..ItemRowCount().
    const Row& RowAt(int row) const;
    Row& MutableRowAt(int row);
    // Replaces the record of a row (after a change) and gives it a fresh status object.
    void ReplaceItemRow(int row, const TScheduleRecord& record, bool hasError);
    // Removes row `row`; the rows below move up by one.
    bool RemoveItemRow(int row);
    void Clear();
    // The row's run-time status, for the scheduler; row 1..ItemRowCount().
    TScheduleListItemStatusInfoObject& StatusAt(int row) { return MutableRowAt(row).status; }

  private:
    bool HasRow(int row) const { return row >= 1 && row <= ItemRowCount(); }
    void RebuildNameIndex();

    std::vector<Row> rows_;
    QHash<QString, std::vector<int>> rowsByName_;
};

} // namespace kr::schedules
