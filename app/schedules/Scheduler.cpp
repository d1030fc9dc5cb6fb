/*
 * Runs the schedule from a timer tick that walks the rows, starts items whose window has come,
 * follows those that record and stops them at their end. Every row keeps a cached copy of its line
 * in the list file, line row - 1, which is read again after status writes so that grid and file
 * agree. A second timer updates levels and blinking while something records. keepRecording_ lets
 * recordings run past their stop, and lastCompleteTick_ tells a start missed by a stalled tick
 * from one that is simply over. The rest of the program is reached through optional hooks, tested
 * before each call.
 */
#include "Scheduler.h"

#include "OccurrenceRules.h"
#include "ProgramText.h"
#include "ScheduleLine.h"
#include "ScheduleNames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>

namespace kr::schedules {

namespace {

constexpr char kApplicationName[] = "Kelvra Record Trial";
constexpr std::int64_t kBlinkEveryMs = 100;
constexpr int kMsgNoRecordSource = 63;
constexpr int kMsgDiskSpace = 66;
constexpr int kMsgNullHandle = 74;
constexpr int kMsgCannotReadItem = 8;
constexpr int kMsgDateFormatChanged = 10;
constexpr int kMsgNoSoundCard = 26;
constexpr int kMsgBadDeviceInfo = 98;
constexpr int kMsgDeviceReplaced = 99;
constexpr int kMsgNoDevices = 100;
constexpr int kMsgChangeSaveLocation = 111;
constexpr int kMsgNothingRecords = 112;
constexpr int kMsgStopFailed = 113;
constexpr int kMsgNoHandle = 73;
constexpr int kMsgEncoderCheck = 158;
constexpr int kMsgNoAudio = 178;
constexpr int kMsgRestart = 180;

// A value that does not convert counts as 0, so the comparisons built on this need no error path
// of their own.
std::int64_t Ms(TDateTime dt) {
    return ToMilliseconds(dt).value_or(0);
}

// Counts from the first call and is independent of clock_, so setting the system time does not
// disturb the blinking. The 32-bit value wraps after about 49.7 days.
std::uint32_t MonotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return static_cast<std::uint32_t>(clock.elapsed());
}

QChar DateSeparatorOf(const QString& format) {
    for (const QChar c : format)
        if (!c.isLetter())
            return c;
    return {};
}

// Names are compared without regard to case, and an unknown name falls to the lowest format
// instead of failing. "CD" in stereo means 44100 samples of 2 bytes on 2 channels, 176400 bytes
// per second.
PcmFormat FormatOfQuality(const QString& quality, bool stereo) {
    PcmFormat format;
    if (quality.compare(QLatin1String("CD"), Qt::CaseInsensitive) == 0) {
        format.samplesPerSecond = 44100;
        format.bitsPerSample = 16;
    } else if (quality.compare(QLatin1String("FM Radio"), Qt::CaseInsensitive) == 0) {
        format.samplesPerSecond = 22050;
        format.bitsPerSample = 16;
    } else {
        format.samplesPerSecond = 11025;
        format.bitsPerSample = 8;
    }
    format.channels = stereo ? 2 : 1;
    return format;
}

// Codes other than 1 and 2 record as Wave, the type for which StartScheduleRecording asks for no
// encoder.
int EngineTypeOf(int recordAs) {
    switch (recordAs) {
    case 1:
        return kEngineMp3;
    case 2:
        return kEngineWma;
    default:
        return kEngineWave;
    }
}

} // namespace

Scheduler::Scheduler(ScheduleListFile& listFile, ScheduleRecorder& recorder, ScheduleMessageSink& messages,
                     QString defaultRecordingFolder, Clock clock, QObject* parent)
    : QObject(parent), listFile_(listFile), recorder_(recorder), messages_(messages),
      defaultRecordingFolder_(std::move(defaultRecordingFolder)), clock_(std::move(clock)) {}

Scheduler::~Scheduler() = default;

// Either timer may be null: TimerPause, EnableLevelTimer and StartScheduleRecording test the
// pointer before they use it.
void Scheduler::AttachTimers(QTimer* scheduleTimer, QTimer* levelTimer) {
    scheduleTimer_ = scheduleTimer;
    levelTimer_ = levelTimer;
}

// Rows without an item number are placeholders and are not counted, so the result can be smaller
// than ItemRowCount().
int Scheduler::ItemCount() const {
    int count = 0;
    for (int row = 1; row <= rows_.ItemRowCount(); ++row)
        if (!rows_.ItemNumberAt(row).isEmpty())
            ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// The list

bool Scheduler::LoadScheduleList() {
    rows_.Clear();
    // The validator works on the same rows that the load fills, so they have to be cleared before
    // it.
    const ScheduleValidator validator(rows_, defaultRecordingFolder_, messages_, clock_);
    const bool loaded = listFile_.LoadScheduleList(rows_, validator);
    for (int row = 1; row <= rows_.ItemRowCount(); ++row)
        rows_.MutableRowAt(row).line = listFile_.ReadItemLine(row - 1).line;
    // After a reload no earlier tick counts. StartDue therefore does not start an item late on the
    // strength of a tick that saw the previous list.
    lastCompleteTick_.reset();
    emit rowsReset();
    return loaded;
}

// Brings the stored statuses in line with the clock and the files on disk. Recording rows are left
// alone, and a one-time item whose time has not passed keeps the status it has.
void Scheduler::ReconcileStatuses() {
    const TDateTime now = clock_();
    for (int row = 1; row <= rows_.ItemRowCount(); ++row) {
        ScheduleRowList::Row& item = rows_.MutableRowAt(row);
        if (item.record.ItemNumber.isEmpty() || item.status.IsRecording)
            continue;
        const TScheduleRecord& r = item.record;
        if (IsPeriodic(r.Frequency)) {
            // A series ends on its last day at the item's stop time, not at midnight: with a stop
            // date of 10 March and a stop at 18:00 it is done from just after 18:00 that day.
            // Before that, an existing occurrence list means that part of the series was handled.
            if (now > DateOf(r.FrequencyStopDate) + TimeOf(r.StopDateTime)) {
                SetRowStatus(row, false, kStatusDone);
                WriteEvent(row, QLatin1String(EventText::kRecordedSuccessfully));
            } else if (QFileInfo::exists(listFile_.OccurrenceListPath(r.ScheduleName))) {
                SetRowStatus(row, false, kStatusPartiallyRecorded);
                WriteEvent(row, QLatin1String(EventText::kPartiallyRecorded));
            } else {
                SetRowStatus(row, false, kStatusPending);
                WriteEvent(row, QLatin1String(EventText::kScheduled));
            }
        } else if (DayNumber(now) > DayNumber(r.FrequencyStopDate) || now > r.StopDateTime) {
            // The frequency stop date is a day: the item's own day is not after it.
            const QString file = FieldOf(Field::RecordedFile, item.line);
            // Only the file on disk proves a past recording; an empty file field counts as not
            // recorded, whatever status the line had.
            const bool recorded = !file.isEmpty() && QFileInfo::exists(file);
            SetRowStatus(row, false, recorded ? kStatusDone : kStatusNotRecorded);
            WriteEvent(row,
                       QLatin1String(recorded ? EventText::kRecordedSuccessfully : EventText::kNotRecorded));
        }
    }
    UpdateDiskForecast();
}

// A line that breaks the rules is still added, but flagged HasError, which makes ProcessRow and
// the forecasts pass over it. The user keeps the item and can correct it.
bool Scheduler::AppendItem(const QString& line) {
    const ScheduleValidator validator(rows_, defaultRecordingFolder_, messages_, clock_);
    const bool hasError =
        validator.ValidateScheduleLine(line, false, -1, ValidationMode::Load, true).code != 0;
    if (!rows_.AddItemRow(GridRecordFromLine(line), hasError))
        return false;
    // The new row is the last one, so its number is the row count after AddItemRow; taken earlier,
    // the line would land in the row before it.
    rows_.MutableRowAt(rows_.ItemRowCount()).line = line;
    emit rowsReset();
    UpdateDiskForecast();
    return true;
}

// A recording row is refused because rebuilding it would put its session handle at risk, and the
// recording could then no longer be stopped from here. Only the grid changes; the caller has
// written the line already.
bool Scheduler::ReplaceItem(int row, const QString& line) {
    if (row < 1 || row > rows_.ItemRowCount() || rows_.RowAt(row).status.IsRecording)
        return false;
    rows_.ReplaceItemRow(row, GridRecordFromLine(line), false);
    rows_.MutableRowAt(row).line = line;
    emit rowChanged(row);
    UpdateDiskForecast();
    return true;
}

// For use after the list file was rearranged: each row takes the line now standing at its
// position. A line that cannot be read leaves the cached one in place.
void Scheduler::ItemRowsChanged() {
    for (int row = 1; row <= rows_.ItemRowCount(); ++row) {
        const ItemLineResult read = listFile_.ReadItemLine(row - 1);
        if (read.code == 0)
            rows_.MutableRowAt(row).line = read.line;
    }
    emit rowsReset();
    UpdateDiskForecast();
}

// Removes the grid row only and does not touch the list file. The remaining rows are renumbered
// from 1 without gaps: after row 2 of 4 goes, the former items 3 and 4 become 2 and 3.
bool Scheduler::RemoveRow(int row) {
    if (!rows_.RemoveItemRow(row))
        return false;
    for (int r = 1; r <= rows_.ItemRowCount(); ++r)
        rows_.MutableRowAt(r).record.ItemNumber = QString::number(r);
    emit rowsReset();
    UpdateDiskForecast();
    return true;
}

std::optional<Scheduler::NextItem> Scheduler::NextPendingItem() const {
    const TDateTime now = clock_();
    std::optional<NextItem> next;
    for (int row = 1; row <= rows_.ItemRowCount(); ++row) {
        const ScheduleRowList::Row& item = rows_.RowAt(row);
        const int status = item.status.StatusCode;
        if (item.record.ItemNumber.isEmpty() || item.status.HasError || item.status.IsRecording ||
            (status != kStatusPending && status != kStatusPartiallyRecorded))
            continue;
        // A start of 0 or less is treated as no further start, and one already behind now is not
        // offered as next.
        const TDateTime start = NextStart(item.line, now);
        if (start <= 0 || start < now)
            continue;
        // The strict comparison lets the upper row win when two items start at the same moment.
        if (!next || start < next->start)
            next = NextItem{item.record.ScheduleName, start};
    }
    return next;
}

// ---------------------------------------------------------------------------------------------
// The schedule tick

namespace {
// Switches a timer off for the length of a tick and on again on every way out of it.
class TimerPause {
  public:
    explicit TimerPause(QTimer* timer) : timer_(timer) {
        if (timer_)
            timer_->stop();
    }
    // start() begins a full interval, so the next tick comes one interval after this one ended,
    // however long its work or its messages took.
    ~TimerPause() {
        if (timer_ && !keepOff_)
            timer_->start();
    }
    void KeepOff() { keepOff_ = true; }

  private:
    QTimer* timer_;
    bool keepOff_ = false;
};
} // namespace

// Without the hook, without a start-up format or with an empty current one there is nothing to
// compare, and the schedule goes on. These tests also guard front(), which must not be called on
// an empty text. Case is ignored for the first letter, so "D/M" and "d/M" agree.
bool Scheduler::DateFormatChanged() const {
    if (!hooks_.currentDateFormat || settings_.startupDateFormat.isEmpty())
        return false;
    const QString now = hooks_.currentDateFormat();
    if (now.isEmpty())
        return false;
    const QString& then = settings_.startupDateFormat;
    return now.front().toUpper() != then.front().toUpper() || DateSeparatorOf(now) != DateSeparatorOf(then);
}

void Scheduler::ScheduleRecordingTimerTimer() {
    TimerPause pause(scheduleTimer_);
    // Read once, so that all rows of a tick are judged against the same moment even if starting
    // one of them takes time.
    const TDateTime now = clock_();
    // Placed ahead of the date format and mixer checks, so instant recordings get their tick even
    // when the schedule itself cannot run.
    if (hooks_.instantRecordingTick)
        hooks_.instantRecordingTick();
    if (DateFormatChanged()) {
        Show(kMsgDateFormatChanged, {QLatin1String(kApplicationName)});
        if (messages_.ShowResourceMessage(
                {kMsgRestart, {}, MessageFlags::kYesNo | MessageFlags::kIconQuestion, false}) == kResultYes &&
            hooks_.restartRequested)
            hooks_.restartRequested();
        return;
    }
    // Leaves without moving lastCompleteTick_, just as the date format branch does, because no row
    // was looked at.
    if (!settings_.mixerReady)
        return;
    bool endTick = false;
    for (int row = 1; row <= rows_.ItemRowCount() && !endTick; ++row)
        ProcessRow(row, now, endTick);
    // Only a walk over every row counts: an item that a shortened tick did not look at is still
    // due at the next one.
    if (!endTick)
        lastCompleteTick_ = now;
}

void Scheduler::ProcessRow(int row, TDateTime now, bool& endTick) {
    const ScheduleRowList::Row& item = rows_.RowAt(row);
    // HasError is set by a failed start as well as by the rules, so such an item is not tried
    // again on every tick. A row open in the dialog is left out so that it cannot start with
    // values about to change.
    if (item.status.BeingEdited || item.status.HasError || item.record.ItemNumber.isEmpty())
        return;
    if (item.status.StatusCode == kStatusDone || item.status.StatusCode == kStatusNotRecorded)
        return;
    if (IsPeriodic(item.record.Frequency)) {
        if (item.status.IsRecording)
            FollowOccurrence(row, now); // a completed item leaves as done by FinishOccurrence
        else if (PeriodicStartCheck(row, now))
            endTick = true;
        return;
    }
    OneTimeRow(row, now, endTick);
}

// The window opens kEarlyStartMs before the start and closes kStartToleranceMs after it. Take an
// item from 10:00 to 11:00 and a tick at 10:20 with the tolerance used up: a last complete tick at
// 09:58 gives Late, because no tick saw the window, but without a complete tick the answer is No.
// From 11:00 on it is No in either case.
Scheduler::Due Scheduler::StartDue(TDateTime start, TDateTime stop, TDateTime now) const {
    const std::int64_t nowMs = Ms(now);
    const std::int64_t startMs = Ms(start);
    if (nowMs < startMs - kEarlyStartMs || nowMs >= Ms(stop))
        return Due::No;
    if (nowMs <= startMs + kStartToleranceMs)
        return Due::InTime;
    // Missed while the program ran: the last complete tick came before the window closed.
    if (lastCompleteTick_ && Ms(*lastCompleteTick_) <= startMs + kStartToleranceMs)
        return Due::Late;
    return Due::No;
}

void Scheduler::OneTimeRow(int row, TDateTime now, bool& endTick) {
    // A copy, not a reference, because the calls below change the row while its times are still
    // needed.
    const TScheduleRecord record = rows_.RowAt(row).record;
    const TDateTime start = record.StartDateTime;
    const TDateTime stop = record.StopDateTime;
    if (rows_.RowAt(row).status.IsRecording) {
        // Counted from the planned start, so a recording begun a little early shows 0 until that
        // moment instead of a negative time.
        rows_.MutableRowAt(row).elapsedMs = std::max<std::int64_t>(0, Ms(now) - Ms(start));
        emit rowChanged(row);
        // The shutdown follows only a recording that was really finished; a failed stop or
        // keepRecording_ makes FinishOneTimeItem return false.
        if (Ms(now) >= Ms(stop) && FinishOneTimeItem(row, stop))
            AfterRecordShutdown(row);
        return;
    }
    if (settings_.launchLeadMinutes > 0)
        LaunchLeadCheck(row, start, now);
    const Due due = StartDue(start, stop, now);
    if (due == Due::No)
        return;
    // An empty or unreadable device field asks for device 0 here; StartScheduleRecording is
    // stricter and rejects such a field.
    const int device = ParseIntField(FieldOf(Field::DeviceIndex, rows_.RowAt(row).line)).value_or(0);
    if (hooks_.recordSourceCount && hooks_.recordSourceCount(device) <= 0) {
        Show(kMsgNoRecordSource);
        endTick = true;
        return;
    }
    const int code = StartScheduleRecording(row, stop, start);
    if (code != 0) {
        FailedStart(row, code);
        endTick = true;
        return;
    }
    rows_.MutableRowAt(row).startedLate = due == Due::Late;
    emit rowChanged(row);
    // The instant recording is stopped only after the scheduled one is running, so a failed start
    // does not cost the user the recording in progress.
    if (hooks_.stopInstantRecording)
        hooks_.stopInstantRecording();
    // With a lead of 0 the launch comes with the start; with a longer lead LaunchLeadCheck has
    // dealt with it above.
    if (settings_.launchLeadMinutes == 0)
        LaunchBeforeRecording(row);
    // If the status cannot be written, the recording goes on but the walk ends, which leaves the
    // remaining rows to the next tick.
    if (listFile_.UpdateItemStatus(row - 1, QLatin1String(EventText::kRecording)) != 0)
        endTick = true;
    else
        rows_.MutableRowAt(row).line = listFile_.ReadItemLine(row - 1).line;
}

// Setting HasError is what prevents a retry, and with it the same message on every tick.
// kMsgAlreadyReported means the user has been told, so nothing more is shown.
void Scheduler::FailedStart(int row, int code) {
    rows_.MutableRowAt(row).status.HasError = true;
    UpdateRecordingActive();
    emit rowChanged(row);
    if (code != kMsgAlreadyReported)
        Show(code, {rows_.RowAt(row).record.ItemNumber});
}

std::optional<Scheduler::OccurrenceWindow> Scheduler::OccurrenceNear(const QString& line,
                                                                     TDateTime now) const {
    // Today's occurrence, or tomorrow's when its early window began before midnight.
    const std::int64_t today = DayNumber(now);
    for (const std::int64_t day : {today, today + 1}) {
        const Occurrence occurrence = OccurrenceToday(line, FromMilliseconds(day * kMsPerDay));
        // An occurrence that is already over is passed by: for a daily item from 10:00 to 11:00, a
        // call at 11:30 skips today's and returns tomorrow's. Whether it is time to start is left
        // to StartDue.
        if (occurrence.due && Ms(now) < Ms(occurrence.stop))
            return OccurrenceWindow{occurrence.start, occurrence.stop};
    }
    return std::nullopt;
}

// PeriodicStartCheck and FinishOccurrence both build the occurrence line with this name, so the
// entry written at the start and the one that replaces it name the same file.
QString Scheduler::OccurrenceFileName(int row, TDateTime start, TDateTime stop) const {
    const ScheduleRowList::Row& item = rows_.RowAt(row);
    const int recordAs = ParseIntField(FieldOf(Field::RecordAs, item.line)).value_or(0);
    return RecordedFileBaseName(rows_, item.record.ScheduleName, start, stop) +
           RecordedFileExtension(recordAs);
}

// Returns true only when a start failed, which ends the walk over the rows. Nothing due, already
// recorded and successfully started all return false.
bool Scheduler::PeriodicStartCheck(int row, TDateTime now) {
    // Most of the day an item is nowhere near its start: a look at the times of day settles it
    // without reading the line (a thousand items fit in a fraction of a millisecond).
    const TScheduleRecord& record = rows_.RowAt(row).record;
    const std::int64_t leadMs = std::int64_t{settings_.launchLeadMinutes} * 60'000;
    // The extra second keeps the quick look wider than the exact checks below, so it cannot drop
    // an item at the edge of its window.
    const std::int64_t ahead = std::max(leadMs, kEarlyStartMs) + 1000;
    const std::int64_t length = std::max<std::int64_t>(0, Ms(record.StopDateTime) - Ms(record.StartDateTime));
    // The remainder is taken twice because the difference is negative before the start. With a
    // start at 10:00, 09:00 gives -1 hour and thus 23 hours, and 10:30 gives 30 minutes.
    const std::int64_t sinceStart =
        ((MsOfDay(now) - MsOfDay(record.StartDateTime)) % kMsPerDay + kMsPerDay) % kMsPerDay;
    // Leaves when the start is neither close ahead nor recently past. For a one-hour item and an
    // ahead of 301 seconds, 23 hours is below 23:54:59 and above one hour, so 09:00 returns here;
    // 09:56 gives 23:56 and goes on to the exact check.
    if (sinceStart < kMsPerDay - ahead && sinceStart > std::max(length, leadMs + 1000))
        return false;
    const auto occurrence = OccurrenceNear(rows_.RowAt(row).line, now);
    if (!occurrence)
        return false;
    const std::int64_t startMs = Ms(occurrence->start);
    // A coarse frame around the start; LaunchLeadCheck decides on the exact moment.
    if (leadMs > 0 && Ms(now) >= startMs - leadMs && Ms(now) <= startMs + leadMs + 1000)
        LaunchLeadCheck(row, occurrence->start, now);
    const Due due = StartDue(occurrence->start, occurrence->stop, now);
    if (due == Due::No)
        return false;
    const QString name = rows_.RowAt(row).record.ScheduleName;
    const QString line =
        OccurrenceLine(OccurrenceFileName(row, occurrence->start, occurrence->stop), occurrence->start,
                       occurrence->stop, QLatin1String(EventText::kRecording));
    // An occurrence already in the list is not begun again, which matters when its recording ended
    // early while the window is still open.
    if (listFile_.IsOccurrenceRecorded(name, line))
        return false;
    const int code = StartScheduleRecording(row, occurrence->stop, occurrence->start);
    if (code != 0) {
        FailedStart(row, code);
        return true;
    }
    ScheduleRowList::Row& item = rows_.MutableRowAt(row);
    // The record holds the times of the series, so those of this occurrence are kept in the
    // status, where FollowOccurrence and FinishOccurrence find the end and the file name.
    item.status.OccurrenceStart = occurrence->start;
    item.status.OccurrenceStop = occurrence->stop;
    item.startedLate = due == Due::Late;
    emit rowChanged(row);
    if (settings_.launchLeadMinutes == 0)
        LaunchBeforeRecording(row);
    // Entered only after the start succeeded; an entry made earlier would count a failed
    // occurrence as handled.
    listFile_.AppendOccurrence(name, line);
    return false;
}

// Returns true only when the finished occurrence was the last of its series. While keepRecording_
// is set the stop time has no effect, and the recording ends at the first tick after the flag is
// cleared.
bool Scheduler::FollowOccurrence(int row, TDateTime now) {
    const TScheduleListItemStatusInfoObject& status = rows_.RowAt(row).status;
    if (!status.RecordingHandle)
        return false;
    rows_.MutableRowAt(row).elapsedMs = std::max<std::int64_t>(0, Ms(now) - Ms(status.OccurrenceStart));
    emit rowChanged(row);
    if (Ms(now) < Ms(status.OccurrenceStop) || keepRecording_)
        return false;
    const bool complete = FinishOccurrence(row, QLatin1String(EventText::kRecordedSuccessfully));
    AfterRecordShutdown(row);
    return complete;
}

// ---------------------------------------------------------------------------------------------
// Starting and stopping

QString Scheduler::RecordingsFolder() const {
    // A chosen folder that is empty or not an existing directory gives way to the default one. The
    // closing slash is guaranteed because callers append file names directly.
    QString folder = hooks_.recordingsFolder ? hooks_.recordingsFolder() : defaultRecordingFolder_;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = defaultRecordingFolder_;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

int Scheduler::StartScheduleRecording(int row, TDateTime stop, TDateTime start) {
    // Reads the line anew instead of using the cached one, so the recording follows what the file
    // holds at this moment. Up to recorder_.Start each failure returns a message number with the
    // row not yet marked as recording.
    const ItemLineResult read = listFile_.ReadItemLine(row - 1);
    if (read.code != 0)
        return kMsgAlreadyReported;
    const QString line = read.line;
    rows_.MutableRowAt(row).line = line;
    const TScheduleRecord record = ScheduleRecordFromLine(line);

    const QStringList devices = hooks_.inputDeviceNames ? hooks_.inputDeviceNames() : QStringList();
    if (devices.isEmpty())
        return kMsgNoDevices;
    const QString deviceField = FieldOf(Field::DeviceIndex, line).trimmed();
    if (deviceField.isEmpty() || record.DeviceName.isEmpty() || !ParseIntField(deviceField))
        return kMsgBadDeviceInfo;
    const int device = *ParseIntField(deviceField);
    // Index and name must both match, because device numbers shift when hardware comes or goes. An
    // item stored with index 1 and name "Line In" is refused when index 1 is now "Microphone",
    // rather than recording from the wrong input.
    if (device < 0 || device >= devices.size() || devices.at(device) != record.DeviceName)
        return kMsgDeviceReplaced;

    RecordingRequest request;
    request.deviceId = device;
    request.format = FormatOfQuality(record.Quality, record.Stereo);
    request.engineType = EngineTypeOf(record.RecordAs);
    request.formatIndex = request.engineType == kEngineWave ? 0 : record.EncoderFormatIndex;
    request.folder = RecordingsFolder();
    request.start = start;
    request.stop = stop;
    const QString stem = RecordedFileBaseName(rows_, record.ScheduleName, start, stop);
    if (stem.size() >= 261)
        return kMsgPathTooLong;
    request.fileName = stem + RecordedFileExtension(record.RecordAs);

    if (hooks_.selectDeviceAndSource) {
        int selected = hooks_.selectDeviceAndSource(device, record.RecordSourceIndex);
        // A stored source that cannot be selected is retried as source 0, since the sources of a
        // device may have changed. Without a sound card, or when 0 was asked for already, a second
        // try is pointless.
        if (selected != 0 && selected != kMsgNoSoundCard && record.RecordSourceIndex != 0)
            selected = hooks_.selectDeviceAndSource(device, 0);
        if (selected != 0)
            return selected;
    }

    if (request.engineType != kEngineWave) {
        request.encoderIndex = recorder_.FindEncoder(record.EncoderName, request.engineType);
        if (request.encoderIndex < 0)
            return kMsgEncoderCheck;
        // An unsupported format must not look like a start that worked.
        if (!recorder_.FormatSupported(request.encoderIndex, request.engineType, request.format,
                                       request.formatIndex))
            return kMsgEncoderCheck;
    }
    request.headerFile = request.folder + stem + QStringLiteral(".KR.HDR");

    const std::uint64_t perSecond = recorder_.BytesPerSecond(request.encoderIndex, request.engineType,
                                                             request.format, request.formatIndex);
    // At least one second is assumed, so a very short item still needs some space. At 176400 bytes
    // per second, one hour asks for 635040000 bytes. If the folder's storage cannot be determined,
    // the check is skipped and the start goes ahead.
    const std::int64_t seconds = std::max<std::int64_t>(1, (Ms(stop) - Ms(start)) / 1000);
    const std::int64_t needed = static_cast<std::int64_t>(perSecond) * seconds;
    const QStorageInfo storage(request.folder);
    if (storage.isValid() && storage.bytesAvailable() < needed) {
        if (scheduleTimer_)
            scheduleTimer_->stop();
        // The shortfall is rounded up to whole KB, so a single missing byte shows as 1 KB and not
        // as 0.
        Show(kMsgDiskSpace,
             {QString::number((needed - storage.bytesAvailable() + 1023) / 1024) + QStringLiteral(" KB")});
        if (messages_.ShowResourceMessage(
                {kMsgChangeSaveLocation, {}, MessageFlags::kYesNo | MessageFlags::kIconQuestion, false}) ==
                kResultYes &&
            hooks_.showSaveLocationPreferences)
            hooks_.showSaveLocationPreferences();
        // The start counts as failed even if the user picks another folder, and FailedStart then
        // flags the row without a second message.
        return kMsgAlreadyReported;
    }

    if (hooks_.recordingStarting)
        hooks_.recordingStarting();
    void* session = nullptr;
    const int started = recorder_.Start(request, &session);
    if (started != 0)
        return started;
    // A start that reports success but hands over no session is an error, because without the
    // handle it could be neither followed nor stopped.
    if (!session)
        return kMsgNullHandle;
    ScheduleRowList::Row& item = rows_.MutableRowAt(row);
    item.status.RecordingHandle = session;
    // A recording that starts while keep recording is on gets the same instruction as those
    // SetKeepRecording found running. A failure is reported, but the recording continues.
    if (keepRecording_) {
        const int result = recorder_.SetContinueAfterEnd(session, true);
        if (result != 0)
            Show(result, {record.ItemNumber});
    }
    item.status.LastBlinkTick = MonotonicMs();
    item.elapsedMs = 0;
    // Only the recording flag changes; the status code stays as it was until the item is finished.
    SetRowStatus(row, true, item.status.StatusCode);
    EnableLevelTimer(true);
    SetActiveRecordings(activeRecordings_ + 1);
    if (hooks_.notice)
        hooks_.notice(QStringLiteral("Recording Started, Active: %1").arg(activeRecordings_));
    // The full path goes into the line while the recording runs, because StopScheduleRecording and
    // ReconcileStatuses later look there to see whether a file came into being.
    listFile_.SetRecordedFile(row - 1, request.folder + request.fileName);
    rows_.MutableRowAt(row).line = listFile_.ReadItemLine(row - 1).line;
    emit recordingStarted(row, request.folder + request.fileName);
    return 0;
}

Scheduler::StopOutcome Scheduler::StopScheduleRecording(int row) {
    // With keepRecording_ set nothing is stopped and no error is reported, so code 0 alone does
    // not prove a stop. Callers that must stop clear the flag first or test it beforehand.
    if (keepRecording_)
        return {};
    ScheduleRowList::Row& item = rows_.MutableRowAt(row);
    if (!item.status.RecordingHandle)
        return {kMsgNoHandle, false};
    const int result = recorder_.Stop(item.status.RecordingHandle);
    // Handle and recording flag stay as they are after a failed stop, so the session is not lost
    // and another attempt remains possible.
    if (result != 0)
        return {result, false};
    item.status.RecordingHandle = nullptr;
    item.status.IsRecording = false;
    item.level = 0;
    SetActiveRecordings(std::max(0, activeRecordings_ - 1));
    if (hooks_.notice)
        hooks_.notice(QStringLiteral("Recording Completed, Active: %1").arg(activeRecordings_));
    StopOutcome outcome;
    const QString file = FieldOf(Field::RecordedFile, listFile_.ReadItemLine(row - 1).line);
    // A file name in the line without a file on disk means that no audio arrived. An empty name
    // proves nothing and is not reported.
    if (!file.isEmpty() && !QFileInfo::exists(file)) {
        outcome.noAudio = true;
        Show(kMsgNoAudio, {}, MessageFlags::kIconWarning);
    }
    emit rowChanged(row);
    emit recordingStopped(row);
    return outcome;
}

bool Scheduler::FinishOneTimeItem(int row, TDateTime stop) {
    // Both conditions are tested before the stop, because StopScheduleRecording would answer a set
    // keepRecording_ with an outcome that looks like success, and the item would be marked done
    // while still recording.
    if (Ms(clock_()) < Ms(stop) || keepRecording_)
        return false;
    const StopOutcome stopped = StopScheduleRecording(row);
    if (stopped.code != 0) {
        Show(stopped.code, {rows_.RowAt(row).record.ItemNumber});
        return false;
    }
    // A recording that got no audio is no success.
    SetRowStatus(row, false, stopped.noAudio ? kStatusNotRecorded : kStatusDone);
    UpdateRecordingActive();
    WriteEvent(row,
               QLatin1String(stopped.noAudio ? EventText::kNotRecorded : EventText::kRecordedSuccessfully));
    return true;
}

bool Scheduler::FinishOccurrence(int row, const QString& resultText) {
    const StopOutcome stopped = StopScheduleRecording(row);
    UpdateRecordingActive();
    if (stopped.code != 0) {
        Show(stopped.code, {rows_.RowAt(row).record.ItemNumber});
        return false;
    }
    const TScheduleListItemStatusInfoObject status = rows_.RowAt(row).status;
    const bool success = resultText == QLatin1String(EventText::kRecordedSuccessfully);
    // Missing audio turns only a success into not recorded; the text for a recording the user
    // stopped passes through unchanged.
    const QString result =
        success && stopped.noAudio ? QString::fromLatin1(EventText::kNotRecorded) : resultText;
    const QString name = rows_.RowAt(row).record.ScheduleName;
    listFile_.ReplaceOccurrence(
        name, OccurrenceLine(OccurrenceFileName(row, status.OccurrenceStart, status.OccurrenceStop),
                             status.OccurrenceStart, status.OccurrenceStop, result));
    // On the last day of the series, or after it, the result of this occurrence becomes that of
    // the whole item. With a stop date of 10 March, an occurrence finished on 9 March leaves the
    // item partially recorded, and one finished on 10 March closes it.
    if (DayNumber(clock_()) >= DayNumber(rows_.RowAt(row).record.FrequencyStopDate)) {
        WriteEvent(row, result);
        SetRowStatus(row, false, StatusFromListField(ListFieldForEvent(result)));
        return true;
    }
    WriteEvent(row, QLatin1String(EventText::kPartiallyRecorded));
    SetRowStatus(row, false, kStatusPartiallyRecorded);
    return false;
}

// Looks at the rows, not at the counter, to decide whether the level timer is still needed. It
// never switches the timer on; that happens when a recording starts.
void Scheduler::UpdateRecordingActive() {
    bool any = false;
    for (int row = 1; row <= rows_.ItemRowCount() && !any; ++row)
        any = rows_.RowAt(row).status.IsRecording;
    if (!any)
        EnableLevelTimer(false);
    emit recordingsChanged(activeRecordings_);
}

// ---------------------------------------------------------------------------------------------
// Launching and shutting down

bool Scheduler::LaunchBeforeRecording(int row) {
    // Line and item number are copied, so they hold even if a hook or a message leads to a change
    // of the row. True means that something was launched, which LaunchLeadCheck relies on to mark
    // the row.
    const QString line = rows_.RowAt(row).line;
    const QString itemNumber = rows_.RowAt(row).record.ItemNumber;
    switch (ParseIntField(FieldOf(Field::LaunchAction, line)).value_or(0)) {
    case 2: {
        const auto program =
            SplitProgramTextForLaunch(FieldOf(Field::LaunchProgram, line), itemNumber, messages_);
        if (!program || !hooks_.startProgram)
            return false;
        return hooks_.startProgram(program->program, program->arguments);
    }
    case 1: {
        const QString address = FieldOf(Field::LaunchUrl, line).trimmed();
        return !address.isEmpty() && hooks_.openAddress && hooks_.openAddress(address);
    }
    default:
        return false;
    }
}

void Scheduler::LaunchLeadCheck(int row, TDateTime start, TDateTime now) {
    // The launch moment can span several ticks, and this flag keeps the program or address from
    // being opened on each of them.
    if (rows_.RowAt(row).status.Launched)
        return;
    const std::int64_t leadMs = std::int64_t{settings_.launchLeadMinutes} * 60'000;
    const std::int64_t nowMs = Ms(now);
    const std::int64_t startMs = Ms(start);
    // With a lead of 5 minutes and a start at 10:00, this moment begins at 09:55 and lasts for the
    // start tolerance.
    const bool leadMoment =
        leadMs > 0 && nowMs >= startMs - leadMs && nowMs < startMs - leadMs + kStartToleranceMs;
    // Started less than the lead before the start: the launch comes with the start.
    const bool startMoment = startMs - nowMs < leadMs && std::abs(nowMs - startMs) <= kStartToleranceMs;
    // The mark is set only after a launch that worked, so a failed one is tried again while the
    // moment lasts.
    if ((leadMoment || startMoment) && LaunchBeforeRecording(row))
        rows_.MutableRowAt(row).status.Launched = true;
}

void Scheduler::AfterRecordShutdown(int row) {
    if (ParseIntField(FieldOf(Field::AfterRecordAction, rows_.RowAt(row).line)).value_or(0) != 1)
        return;
    // Without a confirmation hook the shutdown goes ahead unasked; with one, a refusal ends it
    // here.
    if (hooks_.confirmShutdown && !hooks_.confirmShutdown())
        return;
    if (hooks_.shutDown)
        hooks_.shutDown();
}

// ---------------------------------------------------------------------------------------------
// Stop all, stop one, keep recording

void Scheduler::StopAllScheduleRecordings(bool reportNone) {
    if (activeRecordings_ == 0) {
        if (reportNone)
            Show(kMsgNothingRecords, {}, MessageFlags::kIconWarning, false);
        return;
    }
    // The flag has to be off during the loop, because StopScheduleRecording does nothing while it
    // is on. The user's choice is put back afterwards and signalled.
    const bool keep = keepRecording_;
    keepRecording_ = false;
    emit keepRecordingChanged(false, false);
    int lastFailure = 0;
    for (int row = 1; row <= rows_.ItemRowCount(); ++row) {
        if (!rows_.RowAt(row).status.IsRecording)
            continue;
        if (IsPeriodic(rows_.RowAt(row).record.Frequency)) {
            FinishOccurrence(row, QLatin1String(EventText::kScheduled));
            // Overrides the status FinishOccurrence has just set: a series the user stopped by
            // hand waits for its next occurrence.
            SetRowStatus(row, false, kStatusPending);
        } else {
            const StopOutcome stopped = StopScheduleRecording(row);
            if (stopped.code != 0) {
                // Failures are collected and only the last one is shown after the loop, so one
                // stubborn recording neither blocks the others nor brings up a message per row.
                lastFailure = stopped.code;
            } else {
                SetRowStatus(row, false, kStatusDone);
                WriteEvent(row, QLatin1String(EventText::kUserAborted));
            }
        }
        UpdateRecordingActive();
        if (hooks_.processEvents)
            hooks_.processEvents();
    }
    keepRecording_ = keep;
    emit keepRecordingChanged(keep, true);
    if (lastFailure != 0)
        Show(kMsgStopFailed, {QString::number(lastFailure)});
}

// The same steps as for stopping all, limited to one row. A row out of range or not recording is
// ignored without a message, and keepRecording_ is lifted only for the length of the stop.
void Scheduler::StopScheduleItem(int row) {
    if (row < 1 || row > rows_.ItemRowCount() || !rows_.RowAt(row).status.IsRecording)
        return;
    const bool keep = keepRecording_;
    keepRecording_ = false;
    if (IsPeriodic(rows_.RowAt(row).record.Frequency)) {
        FinishOccurrence(row, QLatin1String(EventText::kScheduled));
        SetRowStatus(row, false, kStatusPending);
    } else {
        const StopOutcome stopped = StopScheduleRecording(row);
        if (stopped.code != 0) {
            Show(kMsgStopFailed, {QString::number(stopped.code)});
        } else {
            SetRowStatus(row, false, kStatusDone);
            WriteEvent(row, QLatin1String(EventText::kUserAborted));
        }
    }
    keepRecording_ = keep;
    UpdateRecordingActive();
}

// Ends a running recording so that RemoveRow does not drop a row whose session is still open. It
// does nothing for a row that is not recording.
void Scheduler::AbortForRemoval(int row) {
    StopScheduleItem(row);
}

void Scheduler::SetKeepRecording(bool on) {
    // Set before the sessions are told, so that new starts and the stop checks follow the new
    // choice at once. It stays set even if a session refuses.
    keepRecording_ = on;
    emit keepRecordingChanged(on, true);
    for (int row = 1; row <= rows_.ItemRowCount(); ++row) {
        const TScheduleListItemStatusInfoObject& status = rows_.RowAt(row).status;
        if (!status.IsRecording)
            continue;
        const int result =
            status.RecordingHandle ? recorder_.SetContinueAfterEnd(status.RecordingHandle, on) : kMsgNoHandle;
        if (result != 0) {
            Show(result, {rows_.RowAt(row).record.ItemNumber});
            // The first failure ends the walk, so the recordings further down keep their earlier
            // setting.
            return;
        }
    }
}

void Scheduler::WMTimeChange() {
    // After a clock change the launch moment of a series may come round again, so its mark is
    // cleared; one-time items keep theirs and do not launch twice.
    for (int row = 1; row <= rows_.ItemRowCount(); ++row)
        if (IsPeriodic(rows_.RowAt(row).record.Frequency))
            rows_.MutableRowAt(row).status.Launched = false;
    // A clock set back or forward is no stalled tick: the windows count from now on.
    lastCompleteTick_.reset();
}

// ---------------------------------------------------------------------------------------------
// Level and blink

void Scheduler::ScheduleRecordLevelAndBlinkTimerTimer() {
    // Tested before the pause is set up, so this early return neither stops nor restarts the
    // timer.
    if (hooks_.checkFreeDiskSpace && !hooks_.checkFreeDiskSpace())
        return;
    TimerPause pause(levelTimer_);
    if (activeRecordings_ == 0) {
        // With nothing recording the timer stays off until StartScheduleRecording enables it
        // again.
        pause.KeepOff();
        return;
    }
    for (int row = 1; row <= rows_.ItemRowCount(); ++row) {
        ScheduleRowList::Row& item = rows_.MutableRowAt(row);
        if (!item.status.IsRecording)
            continue;
        const std::uint32_t tick = MonotonicMs();
        // The pictures advance by elapsed time, at most once per 100 ms, whatever interval the
        // timer has. From the last recording picture, or from one outside the range, the cycle
        // returns to the first.
        if (tick - item.status.LastBlinkTick >= kBlinkEveryMs) {
            item.status.LastBlinkTick = tick;
            item.status.ImageIndex =
                item.status.ImageIndex >= kImageRecordingLast || item.status.ImageIndex < kImageRecordingFirst
                    ? kImageRecordingFirst
                    : item.status.ImageIndex + 1;
        }
        if (!item.status.HasError && item.status.RecordingHandle) {
            int left = 0;
            int right = 0;
            const int result = recorder_.Level(item.status.RecordingHandle, left, right);
            if (result != 0) {
                emit rowChanged(row);
                // The timer stays off after a failed level reading, otherwise the same message
                // would return on every tick. The next recording that starts switches it on again.
                pause.KeepOff();
                Show(result);
                return;
            }
            // One bar shows both channels as their mean, so 40 and 60 give 50.
            item.level = (left + right) / 2;
        }
        emit rowChanged(row);
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers

void Scheduler::SetRowStatus(int row, bool recording, int status) {
    // The status is kept twice, in the row's status object and in its record, and both must be set
    // together. Ending a recording also clears the level and the late mark, so nothing of it shows
    // on an idle row.
    ScheduleRowList::Row& item = rows_.MutableRowAt(row);
    item.status.IsRecording = recording;
    item.status.StatusCode = status;
    item.record.Status = status;
    item.status.ImageIndex = recording ? kImageRecordingFirst : StatusImageIndex(status);
    if (!recording) {
        item.level = 0;
        item.startedLate = false;
    }
    emit rowChanged(row);
}

void Scheduler::WriteEvent(int row, const QString& eventText) {
    const QString& line = rows_.RowAt(row).line;
    // A write is skipped only when result and status both match already. A user abort is always
    // written, even if the texts are the same.
    const bool unchanged = FieldOf(Field::LastResult, line) == eventText &&
                           FieldOf(Field::Status, line) == ListFieldForEvent(eventText) &&
                           eventText != QLatin1String(EventText::kUserAborted);
    if (unchanged)
        return; // a list of thousands of items is not rewritten for each of them at start-up
    listFile_.UpdateItemStatus(row - 1, eventText);
    // Read back rather than assumed, so that the cached line equals the file. The stop time is
    // taken over as well, and a text that does not parse keeps the old value.
    const ItemLineResult read = listFile_.ReadItemLine(row - 1);
    if (read.code == 0) {
        rows_.MutableRowAt(row).line = read.line;
        rows_.MutableRowAt(row).record.StopDateTime =
            ParseFileTimeText(FieldOf(Field::Stop, read.line)).value_or(rows_.RowAt(row).record.StopDateTime);
    }
}

void Scheduler::Show(int number, const QStringList& args, unsigned flags, bool appendCode) {
    messages_.ShowResourceMessage({number, args, MessageFlags::kOk | flags, appendCode});
}

void Scheduler::SetActiveRecordings(int count) {
    activeRecordings_ = count;
    if (hooks_.recordingCountChanged)
        hooks_.recordingCountChanged(count);
    emit recordingsChanged(count);
}

void Scheduler::EnableLevelTimer(bool on) {
    if (!levelTimer_)
        return;
    // An active timer is not started again, because QTimer::start would begin its interval anew
    // and delay the levels of recordings already running.
    if (on && !levelTimer_->isActive())
        levelTimer_->start();
    else if (!on)
        levelTimer_->stop();
}

// Adds up the space for items whose next start lies within 24 hours, counting one start per item.
// An empty text clears the warning when the space suffices or the storage cannot be determined.
void Scheduler::UpdateDiskForecast() {
    if (!hooks_.diskForecast)
        return;
    const TDateTime now = clock_();
    const std::int64_t horizon = Ms(now) + kMsPerDay;
    std::int64_t needed = 0;
    for (int row = 1; row <= rows_.ItemRowCount(); ++row) {
        const ScheduleRowList::Row& item = rows_.RowAt(row);
        const int status = item.status.StatusCode;
        if (item.record.ItemNumber.isEmpty() || item.status.HasError ||
            (status != kStatusPending && status != kStatusPartiallyRecorded))
            continue;
        const TDateTime start = NextStart(item.line, now);
        if (start <= 0 || Ms(start) < Ms(now) || Ms(start) > horizon)
            continue;
        const TScheduleRecord record = ScheduleRecordFromLine(item.line);
        const std::int64_t lengthMs = Ms(record.StopDateTime) - Ms(record.StartDateTime);
        const PcmFormat format = FormatOfQuality(record.Quality, record.Stereo);
        const int type = EngineTypeOf(record.RecordAs);
        const int encoder = type == kEngineWave ? -1 : recorder_.FindEncoder(record.EncoderName, type);
        const std::uint64_t perSecond = recorder_.BytesPerSecond(
            encoder, type, format, type == kEngineWave ? 0 : record.EncoderFormatIndex);
        // Multiplied before dividing, so fractions of a second count: 1500 ms at 176400 bytes per
        // second give 264600 bytes, where whole seconds would give 176400. A stop before the start
        // adds nothing.
        needed += static_cast<std::int64_t>(perSecond) * std::max<std::int64_t>(0, lengthMs) / 1000;
    }
    const QStorageInfo storage(RecordingsFolder());
    if (!storage.isValid() || storage.bytesAvailable() >= needed) {
        hooks_.diskForecast({});
        return;
    }
    // The need is rounded up and the free space down, so the two figures always show a shortage:
    // 10.2 MB against 10.1 MB reads as 11 and 10.
    hooks_.diskForecast(
        QStringLiteral("The recordings of the next 24 hours need %1 MB; the recordings folder "
                       "has %2 MB free.")
            .arg((needed + (1 << 20) - 1) >> 20)
            .arg(storage.bytesAvailable() >> 20));
}

} // namespace kr::schedules
