#pragma once
// The schedule list file "KRNewScheduleList.txt" (one 22-field line per item, in the order the
// items were added; line index = grid row - 1) and the occurrence list files of periodic items
// (the schedule name + ".TXT", one 4-field line per started occurrence), both in the
// application-data folder.
//
// Every operation leaves the file as described before it returns. Saves write a temporary file
// beside the old one and rename it over it, so a failed or interrupted save leaves the previous
// file intact. Failures are shown through the message sink with the error icon and the code
// appended; the returned code (0 or the message number) tells the caller what happened, it need
// not be shown again. Lines are read and written as UTF-8 and ended by CR LF.
#include "ScheduleDateTime.h"
#include "ScheduleGridRows.h"
#include "ScheduleMessageSink.h"
#include "ScheduleValidator.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kr::schedules {

inline constexpr char kScheduleListFileName[] = "KRNewScheduleList.txt";
inline constexpr char kAppDataSubfolder[] = "Velmora Audio Kelvra Record";

// $XDG_DATA_HOME (or ~/.local/share) + "Velmora Audio Kelvra Record/".
QString DefaultScheduleDataFolder();

struct ItemLineResult {
    int code = 0;
    QString line;
};

class ScheduleListFile {
  public:
    using Clock = std::function<TDateTime()>;

    // `folder` is the application-data folder of the schedules; it is created on demand.
    ScheduleListFile(QString folder, ScheduleMessageSink& messages, Clock clock = NowLocal);

    QString ListFilePath() const;
    // Empty for a name that cannot be a file name in the folder (empty, or holding "/" or NUL).
    QString OccurrenceListPath(const QString& scheduleName) const;

    // Line `index`; empty text when the file is empty. Failures: 68, 162, 163, 12.
    ItemLineResult ReadItemLine(int index);
    int DeleteItemLine(int index);
    int ReplaceItemLine(int index, const QString& line);
    int AppendItemLine(const QString& line);
    // Fields 8 and 21 by the event; "User Aborted" on a one-time item also stops it now (field 5).
    int UpdateItemStatus(int index, const QString& eventText);
    int SetRecordedFile(int index, const QString& fullPath);

    // The start-up loader: every line, normalised and validated in load mode, becomes a grid row
    // (erroneous when validation failed). A missing file is an empty list. Failures: 165, 15.
    bool LoadScheduleList(ScheduleGridRows& grid, const ScheduleValidator& validator);

    int AppendOccurrence(const QString& scheduleName, const QString& line);
    // Replaces the first line holding the occurrence's file name; appends when the file is missing.
    // Reports nothing; false when the file could not be read or saved.
    bool ReplaceOccurrence(const QString& scheduleName, const QString& line);
    bool IsOccurrenceRecorded(const QString& scheduleName, const QString& line) const;

  private:
    struct FileStamp {
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    struct LoadedLines {
        int code = 0;
        QList<QByteArray> lines;
    };

    static std::optional<FileStamp> StampOf(const QString& path, int& error);
    static bool ChangedRecently(const FileStamp& stamp);
    void EnsureFolder() const;
    void Report(int code) const;
    int Fail(int code) const;
    // The list file's lines; kept between operations while the file on disk is unchanged.
    LoadedLines LoadList();
    int SaveList(const QList<QByteArray>& lines);
    int RewriteLine(int index, const std::function<QString(const QString&)>& change);

    QString folder_;
    ScheduleMessageSink& messages_;
    Clock clock_;
    std::optional<FileStamp> cachedStamp_;
    QList<QByteArray> cachedLines_;
};

} // namespace kr::schedules
