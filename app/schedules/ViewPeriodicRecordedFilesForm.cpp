/*
 * Reads an occurrence list file, shows the recordings it names that still exist in a one-column
 * grid, and offers actions on the selected one through a popup menu. The constructor reads the
 * list once and fills the grid; nothing reads it again later, so the name of the file being
 * recorded stays as it was at opening. A context menu event goes through eventFilter to
 * PreparePopup, which selects the row under the pointer and enables the menu items. The item
 * handlers then work on the grid's selection, not on the pointer's place. Row 0 is a heading, so a
 * file's grid row is its list index plus one.
 */
#include "ViewPeriodicRecordedFilesForm.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraSkin.h"
#include "RecordingFileNames.h"
#include "ScheduleInfoForm.h"
#include "ScheduleLine.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kr::schedules {

namespace {

// The full path and the occurrence result travel in the grid items under these roles. The
// delegate, the path lookups and PreparePopup read them back from there; the visible text is only
// the file name.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kStatusRole = Qt::UserRole + 2;

void Show(int number, const MessageArgs& args, unsigned icon, bool appendCode) {
    ShowResourceMessage(number, args, mb::ResultOk, appendCode, kr::kApplicationTitle, mb::Ok | icon);
}

// Splits on '\n' and drops one '\r' from each line, so both line ending styles read alike. The
// empty piece after the last line break goes too, while empty lines between others stay:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". `read` tells a file that could not be opened from an
// empty one, as both return no lines.
QList<QByteArray> OccurrenceLines(const QString& path, bool& read) {
    QFile file(path);
    read = file.open(QIODevice::ReadOnly);
    if (!read)
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString FileNameOf(const QByteArray& line) {
    return OccurrenceFieldOf(OccurrenceField::FileName, QString::fromUtf8(line));
}

// Draws a file row with its occurrence's result at the right, muted, and the name cut to the
// room that is left.
class RecordedFileDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows without a status, such as the heading, get the standard painting. For the others the
    // name is painted into a rectangle that ends before the status: a status 50 pixels wide
    // reserves 62, of which 6 lie to its right and 6 between it and the name.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString status = index.data(kStatusRole).toString();
        if (status.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int room = option.fontMetrics.horizontalAdvance(status) + 12;
        QStyleOptionViewItem name = option;
        name.rect.setRight(option.rect.right() - room);
        // The whole row's background first, then the name over its part.
        QStyleOptionViewItem background = option;
        background.text.clear();
        initStyleOption(&background, index);
        // initStyleOption has just loaded the name from the model. Without clearing it the name
        // would be drawn across the whole row, under the status.
        background.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        QStyledItemDelegate::paint(painter, name, index);
        // The painter is shared with the rest of the view, so the pen set for the status must not
        // outlast this row.
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(selected ? QColor(0x55, 0x5b, 0x66) : QColor(0x8a, 0x93, 0x9e));
        painter->drawText(option.rect.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, status);
        painter->restore();
    }
};

} // namespace

// A list that cannot be opened gives an empty result, the same as a list without lines. Paths and
// statuses are appended as pairs, so one index serves both.
PeriodicRecordingList ReadPeriodicRecordings(const QString& occurrenceListPath,
                                             const QString& recordingsFolder) {
    PeriodicRecordingList list;
    bool read = false;
    // The folder may come with or without its closing slash; the names below are joined to it
    // directly.
    const QString folder = recordingsFolder.endsWith(u'/') ? recordingsFolder : recordingsFolder + u'/';
    for (const QByteArray& line : OccurrenceLines(occurrenceListPath, read)) {
        const QString name = FileNameOf(line);
        // Only plain names: a list must not reach files outside the recordings folder.
        if (name.isEmpty() || name.contains(u'/'))
            continue;
        const QString result = OccurrenceFieldOf(OccurrenceField::Result, QString::fromUtf8(line));
        // Noted before the check for existence, so the name is kept even when the file is not on
        // disk yet. A later line with this result replaces an earlier one.
        if (result.compare(QLatin1String("Recording"), Qt::CaseInsensitive) == 0)
            list.recordingFile = name;
        if (QFileInfo(folder + name).isFile()) {
            list.paths << folder + name;
            list.statuses << result;
        }
    }
    return list;
}

// The name must match exactly, including case. When no line matches, the list is still rewritten
// with its remaining lines and the call succeeds.
bool RemoveOccurrenceOfFile(const QString& occurrenceListPath, const QString& fileName) {
    bool read = false;
    QList<QByteArray> lines = OccurrenceLines(occurrenceListPath, read);
    if (!read)
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (FileNameOf(lines[i]) == fileName) {
            lines.removeAt(i);
            break;
        }
    }
    QSaveFile file(occurrenceListPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Each line is written with "\r\n", whatever ending it had before. The single writes need no
    // check: QSaveFile remembers a write error, and commit() then fails and leaves the old list in
    // place.
    for (const QByteArray& line : lines)
        file.write(line + "\r\n");
    return file.commit();
}

// The controls must exist before the label and the grid are filled. The path of the list is kept
// for removing lines later; the recordings folder is not, because each grid row holds its full
// path.
TViewPeriodicRecordedFilesForm::TViewPeriodicRecordedFilesForm(const QString& scheduleName,
                                                               const QString& occurrenceListPath,
                                                               const QString& recordingsFolder,
                                                               PeriodicRecordingActions actions,
                                                               QWidget* parent)
    : QDialog(parent), occurrenceListPath_(occurrenceListPath), actions_(std::move(actions)) {
    CreateControls();
    CreatePopupMenu();
    ScheduleNameLabel->setText(scheduleName);
    const PeriodicRecordingList list = ReadPeriodicRecordings(occurrenceListPath, recordingsFolder);
    recordingFile_ = list.recordingFile;
    FillGrid(list);
}

void TViewPeriodicRecordedFilesForm::CreateControls() {
    setObjectName(QStringLiteral("ViewPeriodicRecordedFilesForm"));
    setWindowTitle(QStringLiteral("Periodic schedule recordings"));
    setSizeGripEnabled(true);
    setPalette(KelvraSkin::darkPalette());
    setAutoFillBackground(true);

    auto* caption = new QLabel(QStringLiteral("Schedule :"), this);
    ScheduleNameLabel = new QLabel(this);
    ScheduleNameLabel->setObjectName(QStringLiteral("ScheduleNameLabel"));
    QFont bold = ScheduleNameLabel->font();
    bold.setBold(true);
    ScheduleNameLabel->setFont(bold);
    caption->setBuddy(ScheduleNameLabel);
    auto* hint =
        new QLabel(QStringLiteral("Please select a file below and right click for more options."), this);

    RecordedFilesInfoStringGrid = new QTableWidget(0, 1, this);
    QTableWidget* grid = RecordedFilesInfoStringGrid;
    grid->setObjectName(QStringLiteral("RecordedFilesInfoStringGrid"));
    grid->setAccessibleName(QStringLiteral("Files recorded for this periodic schedule"));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    grid->setShowGrid(false);
    grid->setStyleSheet(QStringLiteral(
        "QTableWidget { background: #16191d; color: #e6e9ed; font-family: Arial; font-size: 12px; }"
        "QTableWidget::item { padding-left: 2px; }"
        "QTableWidget::item:selected { background: rgb(240,240,255); color: black; }"));
    // Context menu events are delivered to the viewport, not to the table around it, so the filter
    // has to sit there.
    grid->viewport()->installEventFilter(this);
    grid->setItemDelegate(new RecordedFileDelegate(grid));

    OkButton = new QPushButton(QStringLiteral("O&K"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setAccessibleName(QStringLiteral("OK"));
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* name = new QHBoxLayout;
    name->addWidget(caption);
    name->addWidget(ScheduleNameLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addWidget(hint);
    layout->addWidget(grid, 1);
    layout->addWidget(OkButton, 0, Qt::AlignRight);
    resize(460, 360);
}

void TViewPeriodicRecordedFilesForm::CreatePopupMenu() {
    FileListPopupMenu = new QMenu(this);
    FileListPopupMenu->setObjectName(QStringLiteral("FileListPopupMenu"));
    // Items start disabled and only PreparePopup enables them, so a menu that opens away from a
    // file offers nothing to click.
    auto add = [this](const char* caption, const char* name, void (TViewPeriodicRecordedFilesForm::*slot)()) {
        QAction* action = FileListPopupMenu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QLatin1String(name));
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    using F = TViewPeriodicRecordedFilesForm;
    RemoveFileMenuItem = add("&Remove", "RemoveFileMenuItem", &F::RemoveFileMenuItemClick);
    SaveAsFileMenuItem = add("&Save As..", "SaveAsFileMenuItem", &F::SaveAsFileMenuItemClick);
    ConvertFileMenuItem = add("&Convert ..", "ConvertFileMenuItem", &F::ConvertFileMenuItemClick);
    PreviewFileMenuItem = add("&Preview", "PreviewFileMenuItem", &F::PreviewFileMenuItemClick);
    FileDetailsMenuItem = add("&File Details", "FileDetailsMenuItem", &F::FileDetailsMenuItemClick);
}

// Starts from zero rows, so filling again replaces the old rows instead of adding to them.
void TViewPeriodicRecordedFilesForm::FillGrid(const PeriodicRecordingList& list) {
    QTableWidget* grid = RecordedFilesInfoStringGrid;
    grid->setRowCount(0);
    grid->insertRow(0);
    auto* section = new QTableWidgetItem(QStringLiteral("Files recorded for this periodic schedule"));
    QFont bold = section->font();
    bold.setBold(true);
    section->setFont(bold);
    section->setBackground(QColor(0x3a, 0x41, 0x4b));
    // Enabled but not selectable: the heading can never become the selected row, so a selected
    // item is a file row with a path.
    section->setFlags(Qt::ItemIsEnabled);
    grid->setItem(0, 0, section);
    for (qsizetype i = 0; i < list.paths.size(); ++i) {
        const QString& path = list.paths[i];
        const int row = grid->rowCount();
        grid->insertRow(row);
        auto* item = new QTableWidgetItem(QFileInfo(path).fileName());
        item->setData(kPathRole, path);
        item->setData(kStatusRole, list.statuses[i]);
        // The result of the occurrence rides along with the name, for the pointer and screen readers.
        const QString status = QStringLiteral("%1 (%2)").arg(path, list.statuses[i]);
        item->setToolTip(status);
        item->setData(Qt::AccessibleDescriptionRole, status);
        grid->setItem(row, 0, item);
    }
}

// Starts at row 1 to skip the heading. Index 0 of the result is therefore grid row 1, which
// SelectPath and RemoveFileMenuItemClick undo by adding one.
QStringList TViewPeriodicRecordedFilesForm::ListedPaths() const {
    QStringList paths;
    for (int row = 1; row < RecordedFilesInfoStringGrid->rowCount(); ++row)
        paths << RecordedFilesInfoStringGrid->item(row, 0)->data(kPathRole).toString();
    return paths;
}

QStringList TViewPeriodicRecordedFilesForm::ListedStatuses() const {
    QStringList statuses;
    for (int row = 1; row < RecordedFilesInfoStringGrid->rowCount(); ++row)
        statuses << RecordedFilesInfoStringGrid->item(row, 0)->data(kStatusRole).toString();
    return statuses;
}

bool TViewPeriodicRecordedFilesForm::SelectPath(const QString& path) {
    // indexOf gives -1 for a path that is not listed. That has to be caught before the heading's
    // offset is added, or it would turn into row 0.
    const int row = static_cast<int>(ListedPaths().indexOf(path));
    if (row < 0)
        return false;
    RecordedFilesInfoStringGrid->selectRow(row + 1);
    return true;
}

QString TViewPeriodicRecordedFilesForm::SelectedPath() const {
    const QList<QTableWidgetItem*> selected = RecordedFilesInfoStringGrid->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->data(kPathRole).toString();
}

// Returns an empty string in two cases: nothing is selected, which stays silent here, or the file
// is being recorded, which shows the message. Callers that change or open a file take an empty
// result as "do nothing". Case is ignored in the comparison.
QString TViewPeriodicRecordedFilesForm::SelectedIdleFile() const {
    const QString path = SelectedPath();
    if (!recordingFile_.isEmpty() &&
        QFileInfo(path).fileName().compare(recordingFile_, Qt::CaseInsensitive) == 0) {
        Show(195, {}, mb::IconWarning, true);
        return {};
    }
    return path;
}

// Everything is disabled first, so an early return leaves no item enabled from the previous popup.
// The heading, the empty area and files that have gone since the grid was filled all end that way.
bool TViewPeriodicRecordedFilesForm::PreparePopup(const QPoint& viewportPos) {
    for (QAction* action : FileListPopupMenu->actions())
        action->setEnabled(false);
    const QModelIndex index = RecordedFilesInfoStringGrid->indexAt(viewportPos);
    if (!index.isValid() || index.row() == 0)
        return false;
    const QString path = index.data(kPathRole).toString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // The handlers read the selection when an item is triggered, so the row under the pointer must
    // be selected before the menu opens.
    RecordedFilesInfoStringGrid->selectRow(index.row());
    for (QAction* action : FileListPopupMenu->actions())
        action->setEnabled(true);
    // A program built without the conversions does not offer them.
    ConvertFileMenuItem->setEnabled(static_cast<bool>(actions_.convert));
    return true;
}

bool TViewPeriodicRecordedFilesForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RecordedFilesInfoStringGrid->viewport() && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QPoint at = menuEvent->pos();
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            // The menu key opens the menu over the selected row.
            const QList<QTableWidgetItem*> selected = RecordedFilesInfoStringGrid->selectedItems();
            // With nothing selected, the point (-1, -1) lies outside the viewport, so PreparePopup
            // finds no row and the menu opens with its items disabled.
            at = selected.isEmpty() ? QPoint(-1, -1)
                                    : RecordedFilesInfoStringGrid->visualItemRect(selected.front()).center();
        }
        // The menu opens whatever this returns; the result shows only in which items are enabled.
        // Returning true afterwards keeps the event from the grid's own handling.
        PreparePopup(at);
        FileListPopupMenu->popup(RecordedFilesInfoStringGrid->viewport()->mapToGlobal(at));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Deletes the files first, then the line in the occurrence list, then the grid row. The list is
// searched by bare file name, the grid by full path.
void TViewPeriodicRecordedFilesForm::RemoveFileMenuItemClick() {
    const QString path = SelectedIdleFile();
    if (path.isEmpty())
        return;
    DeleteRecordingFiles(path);
    RemoveOccurrenceOfFile(occurrenceListPath_, QFileInfo(path).fileName());
    // The path came from the selected row, so it is found among the listed ones. The added one
    // steps over the heading: index 0 removes row 1.
    RecordedFilesInfoStringGrid->removeRow(static_cast<int>(ListedPaths().indexOf(path)) + 1);
}

void TViewPeriodicRecordedFilesForm::SaveAsFileMenuItemClick() {
    const QString path = SelectedIdleFile();
    if (!path.isEmpty() && actions_.saveAs)
        actions_.saveAs(path);
}

void TViewPeriodicRecordedFilesForm::ConvertFileMenuItemClick() {
    const QString path = SelectedIdleFile();
    if (path.isEmpty())
        return;
    // The type is judged from the path before the conversion is called, so an unknown type ends
    // with a message and never reaches the action.
    if (AudioFileTypeOf(path) == AudioFileType::Unknown) {
        Show(157, {}, mb::IconWarning, false);
        return;
    }
    if (actions_.convert)
        actions_.convert(path);
}

void TViewPeriodicRecordedFilesForm::PreviewFileMenuItemClick() {
    const QString path = SelectedIdleFile();
    if (path.isEmpty())
        return;
    // The file was there when the menu opened, but it may have been deleted or moved while the
    // menu was up.
    if (!QFileInfo::exists(path)) {
        Show(193, {path}, mb::IconWarning, false);
        return;
    }
    if (actions_.preview)
        actions_.preview(path);
}

// Uses SelectedPath instead of SelectedIdleFile: details may be viewed while the file is still
// being recorded, and FillFromFile is told whether that is so.
void TViewPeriodicRecordedFilesForm::FileDetailsMenuItemClick() {
    const QString path = SelectedPath();
    if (path.isEmpty()) {
        Show(189, {}, mb::IconError, true);
        return;
    }
    if (!QFileInfo::exists(path)) {
        Show(93, {path}, mb::IconError, true);
        return;
    }
    TScheduleInfoForm details(this,
                              actions_.detailsSources ? actions_.detailsSources() : ScheduleInfoSources{});
    details.FillFromFile(path, QFileInfo(path).fileName().compare(recordingFile_, Qt::CaseInsensitive) == 0);
    details.setWindowTitle(QStringLiteral("Periodic schedule recorded File Details"));
    details.exec();
}

void TViewPeriodicRecordedFilesForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Keeps the single column 20 pixels narrower than the grid, but at least 40 wide: a grid of
    // 440 gives 420, one of 50 gives 40.
    RecordedFilesInfoStringGrid->setColumnWidth(0, std::max(40, RecordedFilesInfoStringGrid->width() - 20));
}

} // namespace kr::schedules
