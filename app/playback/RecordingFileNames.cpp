/*
 * Works from the text of a recording's path: the suffix after the last dot gives its type, and the
 * same stem with another ending gives its companion files. Deletion relies on both rules, and the
 * playback set builds its header line with the same stem rule, so the names agree. The fallback
 * for the output device is kept here too.
 */
#include "RecordingFileNames.h"

#include "RecordingSources.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The recording's folder and name without its last extension.
QString Stem(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return info.dir().filePath(dot < 0 ? name : name.left(dot));
}

} // namespace

// An empty hook falls back to the device stored in the mixer settings, not to a fixed answer as
// the other accessors do.
int RecordingSources::OutputDevice() const {
    if (outputDevice)
        return outputDevice();
    return settings::ReadWithDefault(settings::kMixerSection, settings::kLastOutputDevice).toInt();
}

AudioFileType AudioFileTypeOf(const QString& path) {
    const QString extension = QFileInfo(path).suffix();
    if (extension.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0)
        return AudioFileType::Wave;
    if (extension.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        return AudioFileType::Mp3;
    if (extension.compare(QLatin1String("wma"), Qt::CaseInsensitive) == 0)
        return AudioFileType::Wma;
    return AudioFileType::Unknown;
}

int RecordAsFromExtension(const QString& path) {
    switch (AudioFileTypeOf(path)) {
    case AudioFileType::Mp3:
        return 1;
    case AudioFileType::Wma:
        return 2;
    // Unknown extensions share 0 with WAVE, so a 0 does not prove a WAVE file.
    default:
        return 0;
    }
}

QString HeaderFileOf(const QString& recording) {
    return Stem(recording) + QStringLiteral(".KR.HDR");
}

QString PlaybackSetOf(const QString& recording) {
    return Stem(recording) + QStringLiteral(".plst");
}

bool WritePlaybackSet(const QString& setPath, const QStringList& files, const QString& headerExtension) {
    const QString header = Stem(setPath) + headerExtension;
    const QDir headerFolder = QFileInfo(header).dir();
    QByteArray text = header.toUtf8() + "\r\n";
    // Any folder in a listed path is dropped; only the file name is joined to the header's folder.
    for (const QString& file : files)
        text += headerFolder.filePath(QFileInfo(file).fileName()).toUtf8() + "\r\n";
    QSaveFile set(setPath);
    // QSaveFile replaces the old set only in commit(), so a failed open or write leaves that set
    // as it was.
    return set.open(QIODevice::WriteOnly) && set.write(text) == text.size() && set.commit();
}

void DeleteRecordingFiles(const QString& path) {
    if (path.isEmpty())
        return;
    // The result is ignored, so the companions go even when the recording itself is already
    // missing.
    QFile::remove(path);
    if (AudioFileTypeOf(path) == AudioFileType::Wma) {
        QFile::remove(HeaderFileOf(path));
        QFile::remove(PlaybackSetOf(path));
    }
}

QString FormatMilliseconds(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms % 3600000 / 60000;
    // Part seconds are dropped: 3723999 leaves 123999 after the hours and 3999 after the minutes,
    // which gives 3.
    const qint64 seconds = ms % 3600000 % 60000 / 1000;
    return QStringLiteral("%1%2%3")
        .arg(hours, 3, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}
