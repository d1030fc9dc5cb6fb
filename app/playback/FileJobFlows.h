#pragma once
// Save As, Edit and Convert of the main window: the three buttons, the choice of the recording,
// the save dialogs, the conversions with their windows, and the outside wave editor.

#include "LibraryBindings.h"
#include "RecordingSources.h"

#include <QObject>
#include <QString>
#include <QStringList>

class PlaybackControl;
class TKelvraButton;
class QWidget;

// An installed wave editor: its desktop entry's name and the program it starts.
struct InstalledEditor {
    QString name;
    QString program;
};

// Editors among the desktop's applications (desktop entries in the XDG data folders) whose name or
// entry file holds one of `fragments` (letter case ignored), in the order of the fragments.
QList<InstalledEditor> FindInstalledEditors(const QStringList& fragments);
// The name fragments of the known editors: the setting "Editor Section" / "Known Editors"
// (separated by ';'), by default common Linux wave editors.
QStringList KnownEditorFragments();

class TFileJobs : public QObject {
    Q_OBJECT
  public:
    // Creates the three buttons in `parent`; `playback` gives the opened file; the WMA library and
    // LAME are looked for in `programFolder`.
    TFileJobs(const PlaybackLibrary& library, PlaybackControl& playback, const QString& programFolder,
              QWidget* parent);

    void SetSources(RecordingSources sources) { sources_ = std::move(sources); }
    // Enables the buttons by what is there to save and convert.
    void UpdateButtons();

    void SaveAsButtonClick();
    void ConversionButtonClick();
    void EditButtonClick();
    // Converts one recording, asking into what (the periodic recordings' Convert too).
    void ConvertFile(const QString& path);

    // The routines the Song Grabber and the periodic recordings call too.
    int SaveRecordingAs(int choice);
    // Save As of a recording: a WMA recording is saved with its header file merged in.
    bool SaveRecordingFileAs(const QString& recording);
    bool SaveFileAs(const QString& path);
    bool RunWaveToMp3Conversion(const QString& input, QString output, int bitRateIndex, bool closeWhenDone);
    bool RunWaveToWmaConversion(const QString& input, QString output, QString encoderName, bool closeWhenDone,
                                int formatIndex);
    bool RunWmaToWaveConversion(const QString& input);

    TKelvraButton* SaveAsButton;
    TKelvraButton* EditButton;
    TKelvraButton* ConversionButton;

  private:
    bool CopyWithProgress(const QString& path, const QString& destination);
    int AvailableKinds() const;
    int ConvertibleKinds() const;
    bool ChosenRecordingPath(int choice, QString& path) const;
    // The save dialog preset for `extension` (".MP3", ".WMA", ".WAV"); empty when cancelled.
    QString AskSavePath(const QString& extension) const;

    const PlaybackLibrary& library_;
    PlaybackControl& playback_;
    RecordingSources sources_;
    QString programFolder_;
    QWidget* window_;
};
