#pragma once
// Rules for the files of a recording: the type by extension, the header file and playback set
// beside a WMA recording, and deleting a recording with its companions.

#include <QString>
#include <QStringList>

// Record-as code by extension, letter case ignored: ".WAV" 0, ".MP3" 1, ".WMA" 2, else 0.
int RecordAsFromExtension(const QString& path);

enum class AudioFileType { Unknown, Wave, Mp3, Wma };
AudioFileType AudioFileTypeOf(const QString& path);

// The header file (".KR.HDR") and the playback set (".plst") beside a recording: same folder,
// the recording's name without its extension.
QString HeaderFileOf(const QString& recording);
QString PlaybackSetOf(const QString& recording);

// Writes the playback set `setPath` anew: the header file (the set's path with the extension
// replaced by `headerExtension`), then each listed file in the header file's folder, each line
// ended by CR LF. False when the set cannot be written.
bool WritePlaybackSet(const QString& setPath, const QStringList& files, const QString& headerExtension);

// Deletes a recording; a WMA recording goes together with its header file and playback set.
void DeleteRecordingFiles(const QString& path);

// Hours (at least three digits), minutes and seconds of `ms`, zero-padded, without separators:
// 3723000 gives "0010203".
QString FormatMilliseconds(qint64 ms);
