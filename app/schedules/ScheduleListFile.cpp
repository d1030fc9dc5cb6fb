/*
 * Keeps schedule items and their occurrences in text files by reading a whole file into lines,
 * changing the lines in memory and writing the whole file back. Operations on a single item go
 * through LoadList, which may answer from cached lines, and SaveList, which drops that cache; the
 * start-up load and the occurrence operations read the disk directly. Field changes pass through
 * RewriteLine, which hands the stored line to a function and puts the result back at the same
 * index. Indexes start at 0, and a deletion moves the later lines up by one, so an index taken
 * before it may name another item.
 */
#include "ScheduleListFile.h"

#include "ScheduleLine.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace kr::schedules {

namespace {

constexpr QByteArrayView kLineEnd = "\r\n";

QString WithTrailingSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

bool Exists(const QString& path) {
    return QFile::exists(path);
}

std::int64_t NanosecondsOf(const timespec& t) {
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// Lines split at LF, a CR before it dropped; a final line end does not start another line.
QList<QByteArray> SplitLines(const QByteArray& content) {
    QList<QByteArray> lines;
    qsizetype begin = 0;
    while (begin < content.size()) {
        qsizetype end = content.indexOf('\n', begin);
        if (end < 0)
            end = content.size();
        QByteArray line = content.sliced(begin, end - begin);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(std::move(line));
        // When the last line has no LF, end is the content size, so begin passes it and the loop
        // stops.
        begin = end + 1;
    }
    return lines;
}

std::optional<QList<QByteArray>> ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    // readAll returns whatever it got before a failure, so the error state is checked to keep a
    // partial list from being taken for the whole file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return SplitLines(content);
}

// All or nothing: a temporary file beside the target is renamed over it only when every byte was
// written. The save file is unbuffered and written in one call, so a failing write (a full disk)
// is seen here: a buffered save file would find the error only while committing, and Qt 6.4
// commits such a truncated file anyway.
bool WriteLines(const QString& path, const QList<QByteArray>& lines) {
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + kLineEnd.size();
    QByteArray content;
    content.reserve(size);
    for (const QByteArray& line : lines) {
        content += line;
        content += kLineEnd;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(content) != content.size() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

qsizetype FirstLineHolding(const QList<QByteArray>& lines, const QString& text) {
    // An empty needle is contained in every line, so without this test the first line would match.
    if (text.isEmpty())
        return -1;
    const QByteArray needle = text.toUtf8();
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(needle))
            return i;
    // -1 means no match; callers test for it before indexing.
    return -1;
}

} // namespace

QString DefaultScheduleDataFolder() {
    return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QLatin1String(kAppDataSubfolder) + u'/';
}

// The slash added here lets the path methods simply append a file name. The sink is held by
// reference and must outlive this object.
ScheduleListFile::ScheduleListFile(QString folder, ScheduleMessageSink& messages, Clock clock)
    : folder_(WithTrailingSlash(std::move(folder))), messages_(messages), clock_(std::move(clock)) {}

QString ScheduleListFile::ListFilePath() const {
    return folder_ + QLatin1String(kScheduleListFileName);
}

// With the folder "/d/" and the name "News" the path is "/d/News.TXT". An empty result is the
// refusal that callers test before touching the disk.
QString ScheduleListFile::OccurrenceListPath(const QString& scheduleName) const {
    // The name comes from the list file: it must not lead out of the folder.
    if (scheduleName.isEmpty() || scheduleName.contains(u'/') || scheduleName.contains(QChar(0)))
        return {};
    return folder_ + scheduleName + QStringLiteral(".TXT");
}

// Both times count, because the modification time can be set by programs while the change time is
// kept by the system. A stamp in the future gives a negative difference and so also counts as
// recent.
bool ScheduleListFile::ChangedRecently(const FileStamp& stamp) {
    constexpr std::int64_t kGranularityMarginNs = 2'000'000'000;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNs = NanosecondsOf(now);
    return nowNs - stamp.modifiedNs < kGranularityMarginNs || nowNs - stamp.changedNs < kGranularityMarginNs;
}

void ScheduleListFile::EnsureFolder() const {
    QDir().mkpath(folder_);
}

void ScheduleListFile::Report(int code) const {
    messages_.ShowResourceMessage({code, {}, MessageFlags::kOk | MessageFlags::kIconError, true});
}

int ScheduleListFile::Fail(int code) const {
    Report(code);
    return code;
}

std::optional<ScheduleListFile::FileStamp> ScheduleListFile::StampOf(const QString& path, int& error) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // errno is copied at once, before another call can overwrite it; LoadList uses it to tell
        // a missing file from one that cannot be examined.
        error = errno;
        return std::nullopt;
    }
    return FileStamp{static_cast<std::int64_t>(info.st_size), NanosecondsOf(info.st_mtim),
                     NanosecondsOf(info.st_ctim), static_cast<std::uint64_t>(info.st_ino)};
}

// Returns the lines with code 0, or a message number without showing it, so that each caller
// decides what to report. The stamp is taken before the read: a change during the read then shows
// up as a different stamp next time.
ScheduleListFile::LoadedLines ScheduleListFile::LoadList() {
    int error = 0;
    const auto stamp = StampOf(ListFilePath(), error);
    if (!stamp) {
        cachedStamp_.reset();
        EnsureFolder();
        return {error == ENOENT || error == ENOTDIR ? kMsgListFileMissing : kMsgCannotGetItem, {}};
    }
    // An unset cached stamp never equals the set one here, so resetting it is enough to force a
    // read.
    if (cachedStamp_ == stamp)
        return {0, cachedLines_};
    // Reset before reading, so a read that fails or runs out of memory leaves no stamp vouching
    // for older lines.
    cachedStamp_.reset();
    try {
        auto lines = ReadLines(ListFilePath());
        if (!lines)
            return {kMsgCannotGetItem, {}};
        cachedLines_ = std::move(*lines);
        // A change made within the file system's timestamp granularity of this read could leave
        // the stamp as it is; such a recent stamp is not trusted, the next read reads again.
        if (!ChangedRecently(*stamp))
            cachedStamp_ = stamp;
        return {0, cachedLines_};
    } catch (const std::bad_alloc&) {
        return {kMsgLowMemory, {}};
    }
}

int ScheduleListFile::SaveList(const QList<QByteArray>& lines) {
    EnsureFolder();
    // The cached lines are out of date once the write succeeds; after a failure they are read
    // again as well.
    cachedStamp_.reset();
    if (!WriteLines(ListFilePath(), lines))
        return Fail(kMsgCannotWriteList);
    return 0;
}

ItemLineResult ScheduleListFile::ReadItemLine(int index) {
    const LoadedLines loaded = LoadList();
    if (loaded.code != 0)
        return {Fail(loaded.code), {}};
    // An empty file is a success with an empty text for any index, so this test must precede the
    // range check, which would report 163.
    if (loaded.lines.isEmpty())
        return {};
    if (index < 0 || index >= loaded.lines.size())
        return {Fail(kMsgItemNotInFile), {}};
    return {0, QString::fromUtf8(loaded.lines[index])};
}

int ScheduleListFile::DeleteItemLine(int index) {
    LoadedLines loaded = LoadList();
    if (loaded.code != 0)
        return Fail(loaded.code);
    if (index < 0 || index >= loaded.lines.size())
        return Fail(kMsgItemNotInFile);
    // The list is a copy with shared data, so removing from it detaches and leaves the cached
    // lines as they were.
    loaded.lines.removeAt(index);
    return SaveList(loaded.lines);
}

int ScheduleListFile::ReplaceItemLine(int index, const QString& line) {
    LoadedLines loaded = LoadList();
    if (loaded.code != 0)
        return Fail(loaded.code);
    if (index < 0 || index >= loaded.lines.size())
        return Fail(kMsgItemNotInFile);
    loaded.lines[index] = NormaliseScheduleLine(line).toUtf8();
    return SaveList(loaded.lines);
}

int ScheduleListFile::AppendItemLine(const QString& line) {
    LoadedLines loaded = LoadList();
    // A missing file is the normal start of a new list, and its lines are empty. Other load
    // failures stop here, since saving would replace the existing items with just the new one.
    if (loaded.code != 0 && loaded.code != kMsgListFileMissing)
        return Fail(kMsgCannotWriteList);
    loaded.lines.append(NormaliseScheduleLine(line).toUtf8());
    return SaveList(loaded.lines);
}

// Failures are already reported by the two calls. On an empty list the read succeeds with an empty
// text, so the change runs on that, and the replacement then fails with 163.
int ScheduleListFile::RewriteLine(int index, const std::function<QString(const QString&)>& change) {
    const ItemLineResult read = ReadItemLine(index);
    if (read.code != 0)
        return read.code;
    return ReplaceItemLine(index, change(read.line));
}

int ScheduleListFile::UpdateItemStatus(int index, const QString& eventText) {
    return RewriteLine(index, [&](const QString& line) {
        ScheduleFields fields = ScheduleFieldsOf(line);
        // Field numbers start at 1 and array positions at 0, so field 8 is element 7.
        auto field = [&fields](int n) -> QString& { return fields[static_cast<std::size_t>(n - 1)]; };
        field(Field::Status) = ListFieldForEvent(eventText);
        field(Field::LastResult) = eventText;
        // The frequency limits this to one-time items: a periodic item keeps its stop field when
        // one occurrence is aborted.
        if (eventText.compare(QLatin1String(EventText::kUserAborted), Qt::CaseInsensitive) == 0 &&
            FrequencyOf(field(Field::Frequency)) == Frequency::OneTimeOnly)
            field(Field::Stop) = FileTimeText(clock_());
        return JoinFields(fields);
    });
}

int ScheduleListFile::SetRecordedFile(int index, const QString& fullPath) {
    return RewriteLine(index, [&](const QString& line) {
        ScheduleFields fields = ScheduleFieldsOf(line);
        fields[Field::RecordedFile - 1] = fullPath;
        return JoinFields(fields);
    });
}

bool ScheduleListFile::LoadScheduleList(ScheduleGridRows& grid, const ScheduleValidator& validator) {
    EnsureFolder();
    if (!Exists(ListFilePath()))
        return true;
    std::optional<QList<QByteArray>> lines;
    try {
        lines = ReadLines(ListFilePath());
    } catch (const std::bad_alloc&) {
        lines.reset();
    }
    if (!lines) {
        Report(kMsgCannotReadList);
        return false;
    }
    for (const QByteArray& bytes : *lines) {
        // Validation and the grid both get the normalised line; the file itself is not rewritten.
        const QString line = NormaliseScheduleLine(QString::fromUtf8(bytes));
        const ValidationResult checked =
            validator.ValidateScheduleLine(line, false, -1, ValidationMode::Load, true);
        // A line that fails validation still gets a row, which keeps grid rows and file lines in
        // step. If a row cannot be added, the rows added before it stay in the grid.
        if (!grid.AddItemRow(GridRecordFromLine(line), checked.code != 0)) {
            Report(kMsgCannotAddItem);
            return false;
        }
    }
    return true;
}

int ScheduleListFile::AppendOccurrence(const QString& scheduleName, const QString& line) {
    const QString path = OccurrenceListPath(scheduleName);
    if (path.isEmpty())
        return Fail(kMsgCannotWriteList);
    EnsureFolder();
    auto lines = Exists(path) ? ReadLines(path) : QList<QByteArray>{};
    // An existing file that cannot be read ends the operation, because writing now would lose its
    // earlier occurrences.
    if (!lines)
        return Fail(kMsgCannotWriteList);
    lines->append(line.toUtf8());
    return WriteLines(path, *lines) ? 0 : Fail(kMsgCannotWriteList);
}

bool ScheduleListFile::ReplaceOccurrence(const QString& scheduleName, const QString& line) {
    const QString path = OccurrenceListPath(scheduleName);
    if (path.isEmpty())
        return false;
    EnsureFolder();
    if (!Exists(path))
        return WriteLines(path, {line.toUtf8()});
    auto lines = ReadLines(path);
    if (!lines)
        return false;
    const qsizetype found = FirstLineHolding(*lines, OccurrenceFieldOf(OccurrenceField::FileName, line));
    // No matching line, or an empty file name in the given one, counts as success and leaves the
    // file untouched.
    if (found < 0)
        return true;
    (*lines)[found] = line.toUtf8();
    return WriteLines(path, *lines);
}

bool ScheduleListFile::IsOccurrenceRecorded(const QString& scheduleName, const QString& line) const {
    const QString path = OccurrenceListPath(scheduleName);
    if (path.isEmpty() || !Exists(path))
        return false;
    const auto lines = ReadLines(path);
    if (!lines)
        return false;
    // Only the first matching line decides, the same one ReplaceOccurrence would overwrite, and
    // its result text must match exactly, including case.
    const qsizetype found = FirstLineHolding(*lines, OccurrenceFieldOf(OccurrenceField::FileName, line));
    return found >= 0 && OccurrenceFieldOf(OccurrenceField::Result, QString::fromUtf8((*lines)[found])) ==
                             QLatin1String(EventText::kRecordedSuccessfully);
}

} // namespace kr::schedules
