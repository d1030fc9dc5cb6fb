/*
 * Shows the scheduler's rows in a table, paints their status and level cells, and turns clicks,
 * menu choices and keys into calls on the scheduler. The Scheduler holds the data: its signals
 * make ScheduleTableModel reset or refresh, the view asks the model for texts and roles, and
 * ScheduleGridDelegate draws from these. Item rows count from 1 in the scheduler and the panel but
 * from 0 in model indexes and list file lines, hence the many steps of one. The panel's commands
 * work on the selected row. The callbacks addItem, changeItem and infoSources are set from outside
 * and are tested before use.
 */
#include "SchedulePanel.h"

#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "ScheduleInfoForm.h"
#include "ScheduleLine.h"
#include "Scheduler.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace kr::schedules {

namespace {

// Caption of the message boxes opened from this panel.
const QString kTitle = QStringLiteral("Velmora Audio Kelvra Record Trial");

// The grid in the colours of the recorder front: a dark sheet with light text, the header as a
// bar of the panel's title strip.
constexpr char kGridStyle[] = R"(
QTableView {
    background: #16191d;
    alternate-background-color: #1b1f24;
    gridline-color: #2c3138;
    font-family: Arial;
    font-size: 12px;
    color: #e6e9ed;
    border: 1px solid #2c3138;
    selection-background-color: #2a4a6e;
    selection-color: #ffffff;
}
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a414b, stop:1 #262b32);
    color: #e6e9ed;
    border: 0px;
    border-right: 1px solid #111316;
    border-bottom: 1px solid #111316;
    padding-top: 1px;
}
)";

// The delegate fills its own cells with these, so they must stay equal to the background,
// alternate, selection and text colours in kGridStyle; otherwise the Status and Level cells would
// stand out from the rest of their row.
const QColor kSheetColour(0x16, 0x19, 0x1d);
const QColor kAlternateColour(0x1b, 0x1f, 0x24);
const QColor kSelectedColour(0x2a, 0x4a, 0x6e);
const QColor kTextColour(0xe6, 0xe9, 0xed);

// Indexed by ScheduleColumn, as is kWidths below: a column added to or moved in the enum needs the
// same change in both arrays.
const char* const kCaptions[kColumnCount] = {"#",        "Status",   "Level",      "Position",
                                             "Duration", "Schedule", "Start Date", "Start Time",
                                             "End Date", "End Time", "Frequency"};
// Wide enough for their texts in the grid's font: "Partially Recorded" with its picture, dates.
const int kWidths[kColumnCount] = {24, 130, 60, 62, 70, 146, 84, 76, 84, 76, 100};

// A value that cannot be decoded becomes an invalid QDateTime, which the locale calls in CellText
// turn into an empty cell instead of a wrong date.
QDateTime QtDateTime(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    if (!parts)
        return {};
    return QDateTime(QDate(parts->year, parts->month, parts->day),
                     QTime(parts->hour, parts->minute, parts->second, parts->millisecond));
}

// Whole seconds are cut, not rounded, and the hours grow past two digits when needed. 3,725,900 ms
// gives 3725 s, so 1 hour, 3725 / 60 % 60 = 2 minutes and 3725 % 60 = 5 seconds: "01:02:05".
QString Position(std::int64_t ms) {
    const std::int64_t seconds = ms / 1000;
    const std::int64_t hours = seconds / 3600;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, hours < 100 ? 2 : 3, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Takes the number of a resource text. The callers here use 5 when no item is selected, 6 when the
// list is empty and 199 when the item is not periodic.
void ShowWarning(int number) {
    ShowResourceMessage(number, {}, mb::ResultOk, false, kTitle, mb::Ok | mb::IconWarning);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Model

ScheduleTableModel::ScheduleTableModel(Scheduler& scheduler, QObject* parent)
    : QAbstractTableModel(parent), scheduler_(scheduler) {
    // A full reset instead of insert and remove signals: because of the placeholder row, going
    // from no item to one item leaves rowCount() at 1, which row signals could not describe. The
    // reset also clears the view's selection.
    connect(&scheduler_, &Scheduler::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // The scheduler reports rows from 1, so its row 3 is model row 2. Rows outside the table are
    // ignored, and the whole row is refreshed because status, level and position can change
    // together.
    connect(&scheduler_, &Scheduler::rowChanged, this, [this](int row) {
        if (row >= 1 && row <= rowCount())
            emit dataChanged(index(row - 1, 0), index(row - 1, kColumnCount - 1));
    });
}

// The placeholder row keeps the count at 1 for an empty list, so a model row does not prove that
// an item exists: compare with ItemRowCount() before calling RowAt(). A valid parent has no
// children, as Qt expects of a flat table.
int ScheduleTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(1, scheduler_.Rows().ItemRowCount());
}

int ScheduleTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// The pattern affects two columns of every row, so the table is reset as a whole. This drops the
// selection, and the panel's modelReset connection then updates what depends on it.
void ScheduleTableModel::SetTimePattern(const QString& pattern) {
    beginResetModel();
    timePattern_ = pattern;
    endResetModel();
}

// Takes the item row counted from 1, which the caller must have checked; data() does so. Dates
// follow the system's short format, while times follow timePattern_.
QString ScheduleTableModel::CellText(int row, int column) const {
    const ScheduleRowList::Row& item = scheduler_.Rows().RowAt(row);
    const TScheduleRecord& r = item.record;
    const QLocale locale = QLocale::system();
    switch (column) {
    case kColumnNumber:
        return r.ItemNumber;
    case kColumnStatus:
        // A running recording takes precedence over the stored status code, whose text appears
        // again as soon as IsRecording is off.
        if (item.status.IsRecording)
            return item.startedLate ? QStringLiteral("Recording (started late)")
                                    : QStringLiteral("Recording");
        return StatusText(item.status.StatusCode);
    case kColumnPosition:
        // Items that are not recording show 00:00:00, whatever elapsedMs still holds.
        return Position(item.status.IsRecording ? item.elapsedMs : 0);
    case kColumnDuration:
        return FormatElapsed(SecondsBetween(r.StopDateTime, r.StartDateTime) * 1000);
    case kColumnSchedule:
        return r.ScheduleName;
    case kColumnStartDate:
        return locale.toString(QtDateTime(r.StartDateTime).date(), QLocale::ShortFormat);
    case kColumnStartTime:
        return locale.toString(QtDateTime(r.StartDateTime).time(), timePattern_);
    case kColumnEndDate:
        return locale.toString(QtDateTime(r.StopDateTime).date(), QLocale::ShortFormat);
    case kColumnEndTime:
        return locale.toString(QtDateTime(r.StopDateTime).time(), timePattern_);
    case kColumnFrequency:
        return r.Frequency;
    // The Level column ends here with an empty text, since the delegate draws a meter in its
    // place.
    default:
        return {};
    }
}

QVariant ScheduleTableModel::data(const QModelIndex& index, int role) const {
    const int row = index.row() + 1;
    // The placeholder row of an empty list stops here for every role. The delegate relies on the
    // invalid value it gets back to leave that row's status cell without picture or text.
    if (!index.isValid() || row > scheduler_.Rows().ItemRowCount())
        return {};
    const ScheduleRowList::Row& item = scheduler_.Rows().RowAt(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return CellText(row, index.column());
    case Qt::ToolTipRole:
        // The late start is tested first, so an item with both conditions explains the late start.
        // Other columns and states have no tooltip.
        if (index.column() == kColumnStatus && item.startedLate)
            return QStringLiteral(
                "The recording started after its start time: the program was busy or asleep.");
        if (index.column() == kColumnStatus && item.status.HasError)
            return QStringLiteral("This item is erroneous and is not recorded.");
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    // An error replaces the picture of the item's current state, including the frames of the
    // recording animation.
    case ImageIndexRole:
        return item.status.HasError ? kImageError : item.status.ImageIndex;
    case LevelRole:
        return item.level;
    case RecordingRole:
        return item.status.IsRecording;
    case ErrorRole:
        return item.status.HasError;
    default:
        return {};
    }
}

// Only horizontal captions come from kCaptions; other roles and orientations go to the base class.
QVariant ScheduleTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
        return QString::fromLatin1(kCaptions[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------------------------
// Delegate

void PaintStatusImage(QPainter& painter, const QRect& box, int imageIndex) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1.5 is more than half of the widest pen used below (2.2 / 2 = 1.1), so the
    // outlines stay inside the box.
    const QRectF r = QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5);
    if (imageIndex >= kImageRecordingFirst && imageIndex <= kImageRecordingLast) {
        // A red light that breathes over the twelve pictures of the animation.
        const double phase = (imageIndex - kImageRecordingFirst) / 12.0;
        // The cosine moves the red part between 255 and 150 in one full wave. With the first
        // picture at 20, picture 20 gives 255, picture 23 gives 202 and picture 26 gives 150;
        // picture 31 is one step short of the start, so the loop closes without a jump.
        const int glow = 150 + int(105 * (0.5 + 0.5 * std::cos(phase * 2 * M_PI)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(glow, 40, 40));
        painter.drawEllipse(r);
    } else if (imageIndex == kImageError) {
        painter.setPen(QPen(QColor(0xff, 0x52, 0x52), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(r.topLeft() + QPointF(2, 2), r.bottomRight() - QPointF(2, 2));
        painter.drawLine(r.topRight() + QPointF(-2, 2), r.bottomLeft() + QPointF(2, -2));
    } else if (imageIndex == StatusImageIndex(kStatusDone)) {
        painter.setPen(QPen(QColor(0x4c, 0xd9, 0x64), 2.2, Qt::SolidLine, Qt::RoundCap));
        QPainterPath tick;
        tick.moveTo(r.left() + 2, r.center().y());
        tick.lineTo(r.left() + r.width() * 0.42, r.bottom() - 2);
        tick.lineTo(r.right() - 1, r.top() + 2);
        painter.drawPath(tick);
    } else if (imageIndex == StatusImageIndex(kStatusNotRecorded)) {
        painter.setPen(QPen(QColor(0xff, 0xb0, 0x40), 2));
        painter.drawEllipse(r);
        painter.drawLine(r.topRight() + QPointF(-2, 2), r.bottomLeft() + QPointF(2, -2));
    } else if (imageIndex == StatusImageIndex(kStatusPartiallyRecorded)) {
        painter.setPen(QPen(QColor(0x4a, 0xa8, 0xff), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(r);
        painter.setBrush(QColor(0x4a, 0xa8, 0xff));
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 90 degrees and spanning 180 fills the left half of the circle.
        painter.drawPie(r, 90 * 16, 180 * 16);
    } else { // pending: a clock
        painter.setPen(QPen(QColor(0xc8, 0xcd, 0xd3), 1.5));
        painter.drawEllipse(r);
        painter.drawLine(r.center(), r.center() - QPointF(0, r.height() * 0.32));
        painter.drawLine(r.center(), r.center() + QPointF(r.width() * 0.25, 0));
    }
    painter.restore();
}

// The meter is a real widget used only as a stamp. It stays without a parent so that meter_ is its
// sole owner and no window shows or deletes it.
ScheduleGridDelegate::ScheduleGridDelegate(QObject* parent)
    : QStyledItemDelegate(parent), meter_(KelvraSkin::MakeLevelMeter(nullptr, "ScheduleRowLevel")) {
    meter_->setParent(nullptr);
    meter_->setShowBorder(false);
    meter_->setShowPercentage(false);
    meter_->setMinimumWidth(0);
}

// Defined here because the header only forward-declares TKelvraProgress, and the unique_ptr needs
// the complete type to delete it.
ScheduleGridDelegate::~ScheduleGridDelegate() = default;

void ScheduleGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    if (index.column() != kColumnLevel && index.column() != kColumnStatus) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // These two cells are drawn here whole, in the grid's colours.
    const bool selected = option.state & QStyle::State_Selected;
    // The base class does not paint these cells, so selection and striping must be repeated by
    // hand. Odd model rows get the alternate colour, in step with the view's own alternating rows.
    painter->fillRect(option.rect,
                      selected ? kSelectedColour : (index.row() % 2 ? kAlternateColour : kSheetColour));
    if (index.column() == kColumnLevel) {
        // Without a running recording the cell keeps just its background. The placeholder row also
        // ends here, because its invalid value converts to false.
        if (!index.data(ScheduleTableModel::RecordingRole).toBool())
            return;
        const QRect cell = option.rect;
        // The bar takes the middle half of the cell's height and leaves 3 pixels at each side: a
        // cell of 60 by 20 gets a bar of 54 by 10, starting 5 below the top.
        const QRect bar(cell.left() + 3, cell.top() + cell.height() / 4, cell.width() - 6, cell.height() / 2);
        // One meter serves every row, so size and progress must both be set just before each
        // render; otherwise the values of the row painted before would show.
        meter_->resize(bar.size());
        meter_->setProgress(index.data(ScheduleTableModel::LevelRole).toInt());
        painter->save();
        painter->translate(bar.topLeft());
        // Passing DrawChildren alone leaves out the window background, so the row colour filled
        // above remains visible around the meter.
        meter_->render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->restore();
        return;
    }
    const QVariant image = index.data(ScheduleTableModel::ImageIndexRole);
    if (!image.isValid())
        return;
    // The picture shrinks with low rows and stops growing at 14. In a cell 20 high, side is 14 and
    // the top offset is (20 - 14) / 2 + 1 = 4; the text then starts 22 from the left edge, 4 after
    // the picture.
    const int side = std::min(14, option.rect.height() - 4);
    const QRect icon(option.rect.left() + 4, option.rect.top() + (option.rect.height() - side) / 2 + 1, side,
                     side);
    PaintStatusImage(*painter, icon, image.toInt());
    const QRect textRect = option.rect.adjusted(side + 8, 0, -2, 0);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(selected ? QColor(Qt::white) : kTextColour);
    const QString text =
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// Panel

TSchedulePanel::TSchedulePanel(Scheduler& scheduler, QWidget* parent)
    : SkinPanel(QStringLiteral("Scheduled Recordings"), "SchedulePanel", parent), scheduler_(scheduler) {
    // The order matters: the grid and buttons must exist before RefreshMainButtons() touches them.
    // CreateGrid() also connects the model to rowsReset before the panel connects below, and Qt
    // calls slots in that order, so the model has been reset when the buttons are refreshed.
    CreateGrid();
    CreateButtons();
    CreatePopupMenu();
    connect(&scheduler_, &Scheduler::rowsReset, this, &TSchedulePanel::RefreshMainButtons);
    connect(&scheduler_, &Scheduler::recordingsChanged, this, &TSchedulePanel::RefreshMainButtons);
    connect(&scheduler_, &Scheduler::keepRecordingChanged, this, &TSchedulePanel::ShowKeepRecording);
    RefreshMainButtons();
}

void TSchedulePanel::CreateGrid() {
    model_ = new ScheduleTableModel(scheduler_, this);
    ScheduleStringGrid = new QTableView(this);
    ScheduleStringGrid->setObjectName(QStringLiteral("ScheduleStringGrid"));
    ScheduleStringGrid->setAccessibleName(QStringLiteral("Scheduled recordings"));
    ScheduleStringGrid->setModel(model_);
    // The view does not take ownership of a delegate, so the grid is made its parent to have it
    // deleted with the grid.
    ScheduleStringGrid->setItemDelegate(new ScheduleGridDelegate(ScheduleStringGrid));
    ScheduleStringGrid->setStyleSheet(QLatin1String(kGridStyle));
    for (int column = 0; column < kColumnCount; ++column)
        ScheduleStringGrid->setColumnWidth(column, kWidths[column]);
    QHeaderView* header = ScheduleStringGrid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setFixedHeight(20);
    ScheduleStringGrid->verticalHeader()->hide();
    ScheduleStringGrid->verticalHeader()->setDefaultSectionSize(20);
    ScheduleStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ScheduleStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // With editing off, a double click is free to open the entry dialog through changeItem below.
    ScheduleStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ScheduleStringGrid->setAlternatingRowColors(true);
    ScheduleStringGrid->setWordWrap(false);
    ScheduleStringGrid->setMinimumHeight(150);
    ScheduleStringGrid->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Both are watched because key presses go to the table itself, while mouse context menu
    // requests arrive at its viewport.
    ScheduleStringGrid->installEventFilter(this);
    ScheduleStringGrid->viewport()->installEventFilter(this);
    connect(ScheduleStringGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int row = index.row() + 1;
        // A double click on the placeholder row gives row 1 with an item count of 0 and is
        // ignored.
        if (row <= scheduler_.Rows().ItemRowCount() && changeItem)
            changeItem(row);
    });
    // Needed beside the selectionChanged connection: on a model reset the selection model clears
    // itself without emitting a signal. The connections come after setModel(), which creates the
    // selection model used here.
    connect(model_, &QAbstractItemModel::modelReset, this, &TSchedulePanel::SelectionChanged);
    connect(ScheduleStringGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSchedulePanel::SelectionChanged);
    body->addWidget(ScheduleStringGrid, 1);
}

// Add and Keep Recording are enabled at once, as they need no item. The buttons that act on items
// get their state from RefreshMainButtons().
void TSchedulePanel::CreateButtons() {
    using namespace KelvraSkin;
    AddScheduleButton = MakeButton(this, QStringLiteral("&Add .."), "AddScheduleButton", Glyph::Add);
    ScheduleRemoveButton = MakeButton(this, QStringLiteral("R&emove"), "ScheduleRemoveButton", Glyph::Remove);
    ScheduleChangeButton =
        MakeButton(this, QStringLiteral("&Change .."), "ScheduleChangeButton", Glyph::Change);
    ScheduleDetailsButton =
        MakeButton(this, QStringLiteral("Schedule Details"), "ScheduleDetailsButton", Glyph::Details);
    StopScheduleRecordingButton = MakeButton(this, QStringLiteral("Stop all Schedules &Now"),
                                             "StopScheduleRecordingButton", Glyph::StopAll);
    ScheduleVolumeButton =
        MakeButton(this, QStringLiteral("Vol&ume"), "ScheduleVolumeButton", Glyph::Settings);
    KeepRecAfterScheduleButton = MakeButton(this, QStringLiteral("&Keep Recording after Schedule End"),
                                            "KeepRecAfterScheduleButton", Glyph::Cross);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (TKelvraButton* button : {AddScheduleButton, ScheduleRemoveButton, ScheduleChangeButton,
                                  ScheduleDetailsButton, StopScheduleRecordingButton, ScheduleVolumeButton})
        buttons->addWidget(button);
    // The stretch pushes Keep Recording to the right edge, apart from the item buttons.
    buttons->addStretch(1);
    buttons->addWidget(KeepRecAfterScheduleButton);
    body->addLayout(buttons);

    AddScheduleButton->setEnabled(true);
    KeepRecAfterScheduleButton->setEnabled(true);
    connect(AddScheduleButton, &TKelvraButton::OnClick, this, [this] {
        if (addItem)
            addItem();
    });
    connect(ScheduleChangeButton, &TKelvraButton::OnClick, this, [this] {
        const int row = SelectedRow();
        // The button is enabled as soon as the list holds items, even with none selected, so the
        // missing selection is reported here.
        if (row == 0)
            ShowWarning(5);
        else if (changeItem)
            changeItem(row);
    });
    connect(ScheduleRemoveButton, &TKelvraButton::OnClick, this, &TSchedulePanel::ScheduleRemoveButtonClick);
    connect(ScheduleDetailsButton, &TKelvraButton::OnClick, this,
            &TSchedulePanel::ScheduleDetailsActionExecute);
    connect(StopScheduleRecordingButton, &TKelvraButton::OnClick, this,
            [this] { scheduler_.StopAllScheduleRecordings(); });
    connect(KeepRecAfterScheduleButton, &TKelvraButton::OnClick, this,
            &TSchedulePanel::KeepRecAfterScheduleButtonClick);
}

// Items start disabled, and ShowPopupAt() sets their state anew at each opening. Their commands
// are the same methods the buttons call, and they act on the selected row.
void TSchedulePanel::CreatePopupMenu() {
    ScheduleListPopupMenu = new QMenu(this);
    ScheduleListPopupMenu->setObjectName(QStringLiteral("ScheduleListPopupMenu"));
    auto add = [this](const char* caption, const char* name) {
        QAction* action = ScheduleListPopupMenu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QLatin1String(name));
        action->setEnabled(false);
        return action;
    };
    ScheduleInfoMenuItem = add("&Schedule Details (F2)", "ScheduleInfoMenuItem");
    RemoveScheduleMenuItem = add("&Remove schedule", "RemoveScheduleMenuItem");
    PreviewMenuItem = add("&Preview", "PreviewMenuItem");
    StopScheduleItemRecMenuItem = add("S&top recording", "StopScheduleItemRecMenuItem");
    PeriodicRecordedFilesMenuItem =
        add("Recorded &Files (periodic schedules) (F5)", "PeriodicRecordedFilesMenuItem");
    SaveAsMenuItem = add("Save &As ...", "ScheduleSaveAsMenuItem");
    ConvertMenuItem = add("&Convert ...", "ScheduleConvertMenuItem");
    WhatIsThisMenuItem = add("What is this", "ScheduleWhatIsThisMenuItem");
    connect(ScheduleInfoMenuItem, &QAction::triggered, this, &TSchedulePanel::ScheduleDetailsActionExecute);
    connect(RemoveScheduleMenuItem, &QAction::triggered, this, &TSchedulePanel::ScheduleRemoveButtonClick);
    connect(StopScheduleItemRecMenuItem, &QAction::triggered, this,
            &TSchedulePanel::StopScheduleItemRecMenuItemClick);
    connect(PeriodicRecordedFilesMenuItem, &QAction::triggered, this,
            &TSchedulePanel::ShowPeriodicRecordings);
}

// Either action may be null. The panel keeps the pointers without owning them, so the actions must
// stay alive while it uses them. Call it once per action, since every call adds another connection
// to the trigger.
void TSchedulePanel::SetViewMenuItems(QAction* details, QAction* periodicFiles) {
    detailsMenu_ = details;
    periodicFilesMenu_ = periodicFiles;
    if (detailsMenu_)
        connect(detailsMenu_, &QAction::triggered, this, &TSchedulePanel::ScheduleDetailsActionExecute);
    if (periodicFilesMenu_)
        connect(periodicFilesMenu_, &QAction::triggered, this, &TSchedulePanel::ShowPeriodicRecordings);
    // Brings the actions just received in line with the current list and selection instead of
    // waiting for the next signal.
    RefreshMainButtons();
}

void TSchedulePanel::SetTimePattern(const QString& pattern) {
    model_->SetTimePattern(pattern);
}

// A selected placeholder row also counts as no selection: with an empty list, model row 0 becomes
// row 1, which is above the item count of 0. Callers can therefore pass any result other than 0 to
// RowAt().
int TSchedulePanel::SelectedRow() const {
    const QModelIndexList rows = ScheduleStringGrid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return 0;
    const int row = rows.front().row() + 1;
    return row <= scheduler_.Rows().ItemRowCount() ? row : 0;
}

void TSchedulePanel::SelectRow(int row) {
    ScheduleStringGrid->selectRow(row - 1);
}

// Runs when the rows are reset, when recordings change and after a removal. It ends with
// SelectionChanged() because the periodic files action depends on the selected item, not just on
// the list holding any.
void TSchedulePanel::RefreshMainButtons() {
    const bool any = scheduler_.ItemCount() > 0;
    for (TKelvraButton* button :
         {ScheduleDetailsButton, StopScheduleRecordingButton, ScheduleRemoveButton, ScheduleChangeButton})
        button->setEnabled(any);
    if (detailsMenu_)
        detailsMenu_->setEnabled(any);
    SelectionChanged();
}

void TSchedulePanel::SelectionChanged() {
    const int row = SelectedRow();
    const bool periodic = row > 0 && IsPeriodic(scheduler_.Rows().RowAt(row).record.Frequency);
    if (periodicFilesMenu_)
        periodicFilesMenu_->setEnabled(periodic);
}

// Runs on the scheduler's keepRecordingChanged signal, so the button shows the scheduler's state
// and not merely the last click.
void TSchedulePanel::ShowKeepRecording(bool on, bool enabled) {
    KeepRecAfterScheduleButton->setChecked(on);
    KelvraSkin::setButtonGlyph(*KeepRecAfterScheduleButton,
                               on ? KelvraSkin::Glyph::Check : KelvraSkin::Glyph::Cross);
    KeepRecAfterScheduleButton->setEnabled(enabled);
}

// Only asks the scheduler for the opposite state; the button itself is redrawn in
// ShowKeepRecording().
void TSchedulePanel::KeepRecAfterScheduleButtonClick() {
    scheduler_.SetKeepRecording(!scheduler_.KeepRecording());
}

void TSchedulePanel::StopScheduleItemRecMenuItemClick() {
    scheduler_.StopScheduleItem(SelectedRow());
}

void TSchedulePanel::ShowPopupAt(const QPoint& globalPos, int row) {
    // Everything is switched off first so that no state survives from the row the menu was opened
    // on before.
    for (QAction* action : ScheduleListPopupMenu->actions())
        action->setEnabled(false);
    // Row 0 and the placeholder row fail this test, which leaves the item commands disabled.
    if (row >= 1 && row <= scheduler_.Rows().ItemRowCount()) {
        // The menu's commands read SelectedRow() and not this parameter, so the row under the
        // pointer has to be selected before the menu opens.
        SelectRow(row);
        const ScheduleRowList::Row& item = scheduler_.Rows().RowAt(row);
        for (QAction* action : {ScheduleInfoMenuItem, RemoveScheduleMenuItem, PreviewMenuItem})
            action->setEnabled(true);
        StopScheduleItemRecMenuItem->setEnabled(item.status.IsRecording);
        PeriodicRecordedFilesMenuItem->setEnabled(IsPeriodic(item.record.Frequency));
    }
    // Help on the list is there wherever the menu opens. Save As and Convert follow the rules of
    // their buttons; whoever owns those sets them when the menu is about to show.
    WhatIsThisMenuItem->setEnabled(true);
    // popup() returns at once; the chosen command runs later through its triggered signal.
    ScheduleListPopupMenu->popup(globalPos);
}

bool TSchedulePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            // The menu key opens the menu over the middle of the selected row.
            const int row = SelectedRow();
            // With nothing selected row is 0, and max(0, 1) - 1 = 0 places the menu over the first
            // row, which always exists thanks to the placeholder. The row passed on is still 0, so
            // the item commands stay off.
            const QRect rect =
                ScheduleStringGrid->visualRect(model_->index(std::max(row, 1) - 1, kColumnSchedule));
            ShowPopupAt(ScheduleStringGrid->viewport()->mapToGlobal(rect.center()), row);
        } else {
            // The event may come from the table or its viewport, whose origins differ, so the
            // position is taken from global coordinates. A point outside the rows gives row 0.
            const QPoint at = ScheduleStringGrid->viewport()->mapFromGlobal(menuEvent->globalPos());
            const QModelIndex index = ScheduleStringGrid->indexAt(at);
            ShowPopupAt(menuEvent->globalPos(), index.isValid() ? index.row() + 1 : 0);
        }
        // Consumes the event so that it is not handled a second time further up.
        return true;
    }
    // Delete counts only when the table itself receives the key, and takes the same path as the
    // Remove button, questions included.
    if (watched == ScheduleStringGrid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        ScheduleRemoveButtonClick();
        return true;
    }
    return SkinPanel::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Remove and details

void TSchedulePanel::ScheduleRemoveButtonClick() {
    const int row = SelectedRow();
    if (row == 0) {
        ShowWarning(5);
        return;
    }
    if (scheduler_.Rows().RowAt(row).status.IsRecording) {
        // Any answer other than Yes keeps both the recording and the item. On Yes the recording is
        // ended before its row is removed.
        if (ShowResourceMessage(191, {}, mb::ResultNo, false, kTitle, mb::YesNo | mb::IconQuestion) !=
            mb::ResultYes)
            return;
        scheduler_.AbortForRemoval(row);
    }
    // The line is copied before the row goes, because the recorded file, name and frequency needed
    // for deleting files are read from it afterwards.
    const QString line = scheduler_.ListFile().ReadItemLine(row - 1).line;
    // If the scheduler refuses, neither the recorded files nor the list file have been touched
    // yet.
    if (!scheduler_.RemoveRow(row)) {
        ShowResourceMessage(61, {}, mb::ResultOk, true, kTitle, mb::Ok | mb::IconError);
        return;
    }
    // The question appears only when the item names a file that exists. Answering No keeps the
    // files, yet the item is still removed.
    const QString file = FieldOf(Field::RecordedFile, line);
    if (!file.isEmpty() && QFileInfo::exists(file) &&
        QMessageBox::question(this, kTitle,
                              QStringLiteral("Do you want to remove the recorded file also ? ")) ==
            QMessageBox::Yes)
        DeleteRecordedFiles(row, line);
    // Relies on the list file still holding the line at row - 1; RemoveRow() above is given the
    // row, and this call takes out the line.
    if (scheduler_.ListFile().DeleteItemLine(row - 1) != 0) {
        ShowResourceMessage(62, {}, mb::ResultOk, true, kTitle, mb::Ok | mb::IconError);
        return;
    }
    RefreshMainButtons();
}

void TSchedulePanel::DeleteRecordedFiles(int /*row*/, const QString& line) {
    // For WMA files, compared without regard to case, the two companions go too.
    // completeBaseName() cuts only the last suffix: "D:/Rec/News.1.wma" leads to
    // "D:/Rec/News.1.KR.HDR" and "D:/Rec/News.1.plst". The results of remove() are ignored, as a
    // recording need not have companions.
    const auto removeWithCompanions = [](const QString& path) {
        QFile::remove(path);
        const QFileInfo info(path);
        if (info.suffix().compare(QLatin1String("WMA"), Qt::CaseInsensitive) == 0) {
            const QString stem = info.path() + u'/' + info.completeBaseName();
            QFile::remove(stem + QStringLiteral(".KR.HDR"));
            QFile::remove(stem + QStringLiteral(".plst"));
        }
    };
    const QString file = FieldOf(Field::RecordedFile, line);
    removeWithCompanions(file);
    const QString name = FieldOf(Field::ScheduleName, line);
    // A single schedule has just the one recording; only periodic items go on to the list of their
    // occurrences.
    if (!IsPeriodic(FieldOf(Field::Frequency, line)))
        return;
    const QString occurrences = scheduler_.ListFile().OccurrenceListPath(name);
    QFile list(occurrences);
    if (list.open(QIODevice::ReadOnly)) {
        // The list holds names without a folder, so occurrences are looked for beside the item's
        // own recorded file. An entry "News - 1.wma" of an item recorded to "D:/Rec/News.wma"
        // becomes "D:/Rec/News - 1.wma".
        const QString folder = QFileInfo(file).path() + u'/';
        for (const QString& entry :
             QString::fromUtf8(list.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QString occurrenceFile = OccurrenceFieldOf(OccurrenceField::FileName, entry);
            // Only plain names of files in the recordings folder: a list must not reach elsewhere.
            if (!occurrenceFile.isEmpty() && !occurrenceFile.contains(u'/'))
                removeWithCompanions(folder + occurrenceFile);
        }
        // Closed before the removal below, since Windows does not delete a file that is still held
        // open this way.
        list.close();
    }
    // Reached even if the list could not be opened. It comes last because the list is the only
    // source here for the names of the occurrence files.
    QFile::remove(occurrences);
}

void TSchedulePanel::ScheduleDetailsActionExecute() {
    // Tested before the selection so that an empty list gets its own message and not the request
    // to select an item.
    if (scheduler_.ItemCount() == 0) {
        ShowWarning(6);
        return;
    }
    const int row = SelectedRow();
    if (row == 0) {
        ShowWarning(5);
        return;
    }
    const ScheduleRowList::Row& item = scheduler_.Rows().RowAt(row);
    // infoSources is asked at each opening, so the window gets current values; without a callback
    // it gets default ones.
    TScheduleInfoForm form(this, infoSources ? infoSources() : ScheduleInfoSources{});
    // The times are fetched from the model's cells, which gives the window the same text and time
    // pattern as the grid.
    form.FillFromItem(scheduler_.ListFile().ReadItemLine(row - 1).line, item.status.IsRecording,
                      model_->index(row - 1, kColumnStartTime).data().toString(),
                      model_->index(row - 1, kColumnEndTime).data().toString());
    form.exec();
}

} // namespace kr::schedules

namespace kr::schedules {

// Members are built in their declared order: messages and listFile first, then recorder, and then
// scheduler, which is given all three. Keep that order in the struct. Destruction runs backwards,
// so clockWatch, the sender of the signal connected here, is gone before the scheduler.
ScheduleSubsystem::ScheduleSubsystem(const EngineLibrary& engine, const QString& defaultRecordingFolder)
    : listFile(DefaultScheduleDataFolder(), messages), recorder(engine),
      scheduler(listFile, recorder, messages, defaultRecordingFolder) {
    QObject::connect(&clockWatch, &TimeChangeWatcher::timeChanged, &scheduler, &Scheduler::WMTimeChange);
}

void TSchedulePanel::ShowPeriodicRecordings() {
    const int row = SelectedRow();
    // Without a selected item this does nothing, unlike the details and remove commands, which
    // show a warning.
    if (row == 0)
        return;
    const TScheduleRecord& record = scheduler_.Rows().RowAt(row).record;
    if (!IsPeriodic(record.Frequency)) {
        ShowWarning(199);
        return;
    }
    const QString list = scheduler_.ListFile().OccurrenceListPath(record.ScheduleName);
    // The list path can be empty, or name a file that does not exist or is a folder. In these
    // cases the message shows the path and no window opens.
    if (list.isEmpty() || !QFileInfo(list).isFile()) {
        ShowResourceMessage(192, {list}, mb::ResultOk, false, kTitle, mb::Ok | mb::IconWarning);
        return;
    }
    // Works on a copy so that the details callback can be added at opening time. infoSources may
    // thus be set after periodicActions, and the member itself stays unchanged.
    PeriodicRecordingActions actions = periodicActions;
    actions.detailsSources = infoSources;
    TViewPeriodicRecordedFilesForm form(record.ScheduleName, list, scheduler_.RecordingsFolder(), actions,
                                        this);
    form.exec();
}

} // namespace kr::schedules
