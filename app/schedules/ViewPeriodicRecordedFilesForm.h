#pragma once
// "Periodic schedule recordings": the recordings a periodic schedule item has made, as its
// occurrence list file names them, with Remove, Save As, Convert, Preview and File Details for
// each. The file of the occurrence being recorded is listed but left alone.
#include "ScheduleInfoForm.h"

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace kr::schedules {

// What the window hands on to the playback and file windows; each gets the recording's full path.
struct PeriodicRecordingActions {
    std::function<void(const QString&)> preview;
    std::function<void(const QString&)> saveAs;
    std::function<void(const QString&)> convert;
    // What the file details window reads MP3 and WMA files with.
    std::function<ScheduleInfoSources()> detailsSources;
};

// The recordings of one periodic item: each line's file (field 1) in the current recordings
// folder, and the file of the last line whose result reads "Recording".
struct PeriodicRecordingList {
    QStringList paths;     // only files that exist, in the list's order
    QStringList statuses;  // each file's result (field 4), as the list gives it
    QString recordingFile; // the name of the file being recorded, empty when none
};
PeriodicRecordingList ReadPeriodicRecordings(const QString& occurrenceListPath,
                                             const QString& recordingsFolder);

// Removes the first line whose file (field 1) is `fileName` from the occurrence list file; the
// list is rewritten in one step (a new file renamed over the old one). False when it could not be
// read or written.
bool RemoveOccurrenceOfFile(const QString& occurrenceListPath, const QString& fileName);

class TViewPeriodicRecordedFilesForm : public QDialog {
    Q_OBJECT
  public:
    TViewPeriodicRecordedFilesForm(const QString& scheduleName, const QString& occurrenceListPath,
                                   const QString& recordingsFolder, PeriodicRecordingActions actions,
                                   QWidget* parent = nullptr);

    // Full paths of the listed files, in grid order, and their results in the occurrence list.
    QStringList ListedPaths() const;
    QStringList ListedStatuses() const;
    const QString& RecordingFileName() const { return recordingFile_; }
    // Selects the grid row of `path`; false when it is not listed.
    bool SelectPath(const QString& path);

    // The right button released over `viewportPos` of the grid: enables the popup items when the
    // pointer is on an existing file (and selects its row). True when they were enabled.
    bool PreparePopup(const QPoint& viewportPos);

    void RemoveFileMenuItemClick();
    void SaveAsFileMenuItemClick();
    void ConvertFileMenuItemClick();
    void PreviewFileMenuItemClick();
    void FileDetailsMenuItemClick();

    QLabel* ScheduleNameLabel;
    QTableWidget* RecordedFilesInfoStringGrid;
    QMenu* FileListPopupMenu;
    QAction* RemoveFileMenuItem;
    QAction* SaveAsFileMenuItem;
    QAction* ConvertFileMenuItem;
    QAction* PreviewFileMenuItem;
    QAction* FileDetailsMenuItem;
    QPushButton* OkButton;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreatePopupMenu();
    void FillGrid(const PeriodicRecordingList& list);
    QString SelectedPath() const;
    // The selected file, unless it is the one being recorded (message 195 then).
    QString SelectedIdleFile() const;

    QString occurrenceListPath_;
    QString recordingFile_;
    PeriodicRecordingActions actions_;
};

} // namespace kr::schedules
