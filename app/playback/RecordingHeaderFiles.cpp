#include "RecordingHeaderFiles.h"

#include "RecordingFileNames.h"
#include "SettingsStore.h"
#include "WmaHeaderMerge.h"

#include <QFile>
#include <QFileInfo>

QString MakeTempFile(const QString& folder, bool keep) {
    QString name;
    if (!TemporaryFileName(folder, true, name) || !QFileInfo::exists(name))
        return {};
    if (!keep)
        QFile::remove(name);
    return name;
}

ReadableRecording::ReadableRecording(const QString& recording, const QString& tempFolder) {
    const QString header = HeaderFileOf(recording);
    if (AudioFileTypeOf(recording) != AudioFileType::Wma || !QFileInfo::exists(header)) {
        path_ = recording;
        return;
    }
    // The readers decide by extension, so the copy carries the recording's.
    // The claimed name stays until the copy is made, so no other temporary file takes it.
    const QString name = MakeTempFile(tempFolder, true);
    if (name.isEmpty())
        return;
    const QString merged = name + QStringLiteral(".WMA");
    const bool made =
        MergeHeader(QFile::encodeName(header).toStdString(), QFile::encodeName(recording).toStdString(),
                    QFile::encodeName(merged).toStdString());
    QFile::remove(name);
    if (!made) {
        QFile::remove(merged);
        return;
    }
    merged_ = merged;
    path_ = merged;
}

ReadableRecording::~ReadableRecording() {
    if (!merged_.isEmpty())
        QFile::remove(merged_);
}
