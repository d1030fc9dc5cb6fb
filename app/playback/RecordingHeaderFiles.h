#pragma once
// Reading a WMA recording that has a header file (".KR.HDR"): the engine leaves a provisional
// header at the recording's start and writes the final one into the header file, so whatever
// reads the recording as one file (details, Save As, conversions) reads a merged copy instead,
// built in the preferences' temporary folder and deleted when the reader is done with it.

#include <QString>

// A unique file name with the prefix "TMP" in `folder` (the system's temporary folder when
// empty). The empty file made to claim the name is deleted again unless `keep`. Empty when no
// name could be obtained.
QString MakeTempFile(const QString& folder, bool keep);

// The file to read in place of `recording` for as long as the object lives: the merged copy of
// a WMA recording with a header file, else the recording itself. The merged copy is deleted when
// the object goes, whatever the operation that used it did.
class ReadableRecording {
  public:
    ReadableRecording(const QString& recording, const QString& tempFolder);
    ~ReadableRecording();
    ReadableRecording(const ReadableRecording&) = delete;
    ReadableRecording& operator=(const ReadableRecording&) = delete;

    // False when a merged copy was needed and could not be made (no temporary name, a header
    // file longer than the recording, an unreadable recording, a full folder); nothing is left
    // behind then.
    bool Ok() const { return !path_.isEmpty(); }
    // The file to read; empty when !Ok().
    const QString& Path() const { return path_; }
    bool Merged() const { return !merged_.isEmpty(); }

  private:
    QString path_;
    QString merged_;
};
