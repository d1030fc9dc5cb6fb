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
    };

    int ItemRowCount() const override;
    QString ItemNumberAt(int row) const override;
    int FindRowByName(const QString& name, int exceptRow) const override;
    std::optional<TScheduleRecord> ReadItemFromGrid(int row) const override;
    bool AddItemRow(const TScheduleRecord& record, bool hasError) override;

    // Row 1..ItemRowCount().
    const Row& RowAt(int row) const;

  private:
    std::vector<Row> rows_;
    QHash<QString, std::vector<int>> rowsByName_;
};

} // namespace kr::schedules
