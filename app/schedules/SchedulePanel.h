#pragma once
// The "Scheduled Recordings" panel of the main window: the schedule grid (one row per item with
// its animated status, level meter, position and times), the item buttons, the grid's popup menu
// and keys, Remove and the details window. The scheduler decides; the panel shows what it reports
// and passes the user's commands on.
#include "ScheduleInfoForm.h"
#include "SkinWidgets.h"
#include "ViewPeriodicRecordedFilesForm.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTableView;
class TKelvraButton;
class TKelvraProgress;

namespace kr::schedules {

class Scheduler;

// The grid's columns, as the captions name them.
enum ScheduleColumn : int {
    kColumnNumber,
    kColumnStatus,
    kColumnLevel,
    kColumnPosition,
    kColumnDuration,
    kColumnSchedule,
    kColumnStartDate,
    kColumnStartTime,
    kColumnEndDate,
    kColumnEndTime,
    kColumnFrequency,
    kColumnCount
};

// The scheduler's rows as a table; an empty list shows one empty row.
class ScheduleTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Roles the delegate paints from.
    enum Role { ImageIndexRole = Qt::UserRole + 1, LevelRole, RecordingRole, ErrorRole };

    explicit ScheduleTableModel(Scheduler& scheduler, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // "HH:mm:ss" or "hh:mm:ss ap".
    void SetTimePattern(const QString& pattern);

  private:
    QString CellText(int row, int column) const;

    Scheduler& scheduler_;
    QString timePattern_ = QStringLiteral("HH:mm:ss");
};

// Paints the status picture before the status text and the row's level meter.
class ScheduleGridDelegate : public QStyledItemDelegate {
  public:
    explicit ScheduleGridDelegate(QObject* parent);
    ~ScheduleGridDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    std::unique_ptr<TKelvraProgress> meter_; // drawn into each level cell, never shown itself
};

// The status icon list: 1 done, 2 the erroneous cross, 20-31 the recording animation, 32 pending,
// 35 partially recorded.
void PaintStatusImage(QPainter& painter, const QRect& box, int imageIndex);

class TSchedulePanel : public SkinPanel {
    Q_OBJECT
  public:
    TSchedulePanel(Scheduler& scheduler, QWidget* parent);

    // The entry dialog opens through these (Add, Change, double click, Delete key's siblings).
    std::function<void()> addItem;
    std::function<void(int row)> changeItem;
    // Preview, Save As and Convert of the periodic recordings window go on to these.
    PeriodicRecordingActions periodicActions;
    // What the details window needs beyond the item's line.
    std::function<ScheduleInfoSources()> infoSources;

    // Menu items of the main window that follow the grid's selection.
    void SetViewMenuItems(QAction* details, QAction* periodicFiles);
    void SetTimePattern(const QString& pattern);
    // "Schedule Details", "Stop all", "Remove" and "Change" are enabled exactly when the list
    // holds items.
    void RefreshMainButtons();
    // The selected item row (1..n), 0 when there is none.
    int SelectedRow() const;
    void SelectRow(int row);

    void ScheduleRemoveButtonClick();
    void ScheduleDetailsActionExecute();
    void StopScheduleItemRecMenuItemClick();
    void KeepRecAfterScheduleButtonClick();
    // The recordings of the selected periodic item, in their own window.
    void ShowPeriodicRecordings();
    // Opens the popup menu at `globalPos` with its items enabled for item row `row` (0: none).
    void ShowPopupAt(const QPoint& globalPos, int row);

    QTableView* ScheduleStringGrid;
    TKelvraButton* AddScheduleButton;
    TKelvraButton* ScheduleRemoveButton;
    TKelvraButton* ScheduleChangeButton;
    TKelvraButton* ScheduleDetailsButton;
    TKelvraButton* StopScheduleRecordingButton;
    TKelvraButton* KeepRecAfterScheduleButton;
    TKelvraButton* ScheduleVolumeButton;
    QMenu* ScheduleListPopupMenu;
    QAction* ScheduleInfoMenuItem;
    QAction* RemoveScheduleMenuItem;
    QAction* PreviewMenuItem;
    QAction* StopScheduleItemRecMenuItem;
    QAction* PeriodicRecordedFilesMenuItem;
    QAction* SaveAsMenuItem;
    QAction* ConvertMenuItem;
    QAction* WhatIsThisMenuItem;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateGrid();
    void CreateButtons();
    void CreatePopupMenu();
    void SelectionChanged();
    void ShowKeepRecording(bool on, bool enabled);
    void DeleteRecordedFiles(int row, const QString& line);

    Scheduler& scheduler_;
    ScheduleTableModel* model_;
    QAction* detailsMenu_ = nullptr;
    QAction* periodicFilesMenu_ = nullptr;
};

} // namespace kr::schedules

#include "ScheduleListFile.h"
#include "ScheduleMessageBoxSink.h"
#include "Scheduler.h"
#include "SchedulerEngine.h"
#include "SchedulerSystem.h"

namespace kr::schedules {

// The schedule subsystem of the windowed program: the list file, the recorder over the engine,
// the scheduler, the sleep lock and the clock watch, owned together by the main window.
struct ScheduleSubsystem {
    ScheduleSubsystem(const EngineLibrary& engine, const QString& defaultRecordingFolder);

    ScheduleMessageBoxSink messages;
    ScheduleListFile listFile;
    EngineScheduleRecorder recorder;
    Scheduler scheduler;
    SleepInhibitor sleepLock;
    TimeChangeWatcher clockWatch;
};

} // namespace kr::schedules
