/*
 * Carries out the two edits of the schedule list that go through the dialog: a record is built,
 * shown, turned into a text line, and that line reaches the list file before the grid. A new
 * record comes from ProposedNewItem and TakeSettings; a changed one is the stored line overlaid
 * with the values of its grid row. Grid rows count from 1 and lines of the file from 0, so row n
 * belongs to line n - 1. Both entry points compare the date format first and return false on a
 * refusal, a cancel or a failure.
 */
#include "ScheduledEntryFormActions.h"

#include "AppConstants.h"
#include "MixerControl.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "ScheduleNames.h"
#include "Scheduler.h"
#include "SettingsStore.h"

#include <QDate>

namespace kr::schedules {

namespace {

constexpr int kMsgEmptyRow = 5;
constexpr int kMsgEmptyList = 6;
constexpr int kMsgItemRecording = 7;
constexpr int kMsgCannotReadItem = 8;
constexpr int kMsgDateFormatChangedChange = 10;
constexpr int kMsgMixerSourcesChanged = 11;
constexpr int kMsgDateFormatChangedAdd = 59;
constexpr int kMsgMixerNotReady = 60;
constexpr int kMsgCannotMarkEdited = 160;

void Show(ScheduleEntryContext& context, int number, const QStringList& arguments, unsigned icon,
          bool appendCode) {
    context.messages->ShowResourceMessage({number, arguments, MessageFlags::kOk | icon, appendCode});
}

// Takes the first character that is not a letter, so "dd.MM.yyyy" gives the dot. A format without
// one gives a null QChar, and two of those compare equal.
QChar SeparatorOf(const QString& format) {
    for (const QChar c : format)
        if (!c.isLetter())
            return c;
    return {};
}

// The scheduler relies on the date format of its start; a change stops it until a restart.
bool DateFormatChanged(ScheduleEntryContext& context, int message) {
    // Only the first letter and the separator count: going from "d/M/yyyy" to "dd/MM/yy" passes,
    // while "M/d/yyyy" to "yyyy-MM-dd" differs in both. left(1) also copes with an empty text.
    const QString now = context.currentDateFormat();
    const QString then = context.startupDateFormat;
    if (now.left(1) == then.left(1) && SeparatorOf(now) == SeparatorOf(then))
        return false;
    if (context.stopScheduleTimer)
        context.stopScheduleTimer();
    Show(context, message, {kApplicationName}, MessageFlags::kIconWarning, false);
    return true;
}

// Moves by calendar month and drops the time of day. QDate::addMonths shortens a day the target
// month lacks, so 31 January gives the last day of February. A value that cannot be decoded or
// encoded falls back to the date of dt itself.
TDateTime OneMonthLater(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    if (!parts)
        return DateOf(dt);
    const QDate later = QDate(parts->year, parts->month, parts->day).addMonths(1);
    return EncodeDateTime({later.year(), later.month(), later.day()}).value_or(DateOf(dt));
}

// Two settings fold into one code, with MP3 asked first: mp3 = 1 gives MP3 even when wma is 1 too,
// mp3 = 2 or wma = 1 gives WMA, and the rest, such as 0 and 0, gives Wave.
int RecordAsFromSettings() {
    namespace st = settings;
    std::int32_t mp3 = 0, wma = 0;
    ReadSettingInteger(st::kRecordAsSection, st::kRecordAsMp3, mp3);
    ReadSettingInteger(st::kRecordAsSection, st::kRecordAsWma, wma);
    if (mp3 == 1)
        return kRecordAsMp3;
    return wma == 1 || mp3 == 2 ? kRecordAsWma : kRecordAsWave;
}

void TakeSettings(TScheduleRecord& record, const MixerControl& mixer) {
    namespace st = settings;
    record.RecordAs = RecordAsFromSettings();
    if (record.RecordAs != kRecordAsWave) {
        ReadSettingString(st::kEncoderSection, st::kEncoderName, record.EncoderName);
        ReadSettingInteger(st::kEncoderSection, st::kSelectedFormat, record.EncoderFormatIndex);
    }
    // -1 stands for a source not yet known. A setting that cannot be read, or an index past the
    // mixer's list such as 4 with four sources, gives way to the source selected in the mixer; a
    // negative result ends as the first source.
    std::int32_t source = -1;
    const bool sourceRead =
        ReadSettingInteger(st::kRecordSettingSection, st::kRecSource, source) == SettingOk;
    if (!sourceRead || source >= mixer.RecordSourceNames().size())
        source = mixer.GetSelectedSourceIndex();
    record.RecordSourceIndex = std::max(0, source);
    record.Quality = QStringLiteral("CD");
    ReadSettingString(st::kRecordSettingSection, st::kRecQuality, record.Quality);
    // The default is set before the read and again here, because the setting may exist with an
    // empty text.
    if (record.Quality.isEmpty())
        record.Quality = QStringLiteral("CD");
    record.Stereo = true;
    ReadSettingBool(st::kRecordSettingSection, st::kRecStereo, record.Stereo);
    ReadSettingInteger(st::kRecordSettingSection, st::kRecPreAction, record.LaunchAction);
    record.LaunchAction = std::max(0, record.LaunchAction);
}

// A row outside 1..n counts as not recording, so callers may pass one unchecked.
bool IsRecording(const Scheduler& scheduler, int row) {
    return row >= 1 && row <= scheduler.Rows().ItemRowCount() &&
           scheduler.Rows().RowAt(row).status.IsRecording;
}

// The scheduler's tick leaves a row alone while it is being edited.
bool SetBeingEdited(Scheduler& scheduler, int row, bool beingEdited) {
    if (row < 1 || row > scheduler.Rows().ItemRowCount())
        return false;
    scheduler.Rows().StatusAt(row).BeingEdited = beingEdited;
    return true;
}

} // namespace

// The start is one minute from now or one minute after the last item's stop, whichever is later:
// at 10:00:20 a last stop of 11:00:00 gives 11:01:00, and one of 09:00:00 gives 10:01:20. Only the
// last row is looked at, so an earlier row that ends later has no influence.
TScheduleRecord ProposedNewItem(const ScheduleGridRows& grid, TDateTime now, bool& itemNumberRead) {
    itemNumberRead = true;
    TScheduleRecord record;
    record.ScheduleName = QLatin1String(kFirstScheduleName);
    record.ItemNumber = QStringLiteral("1");
    record.StartDateTime = AddTimeUnits(DropMilliseconds(now), TimeUnit::Minutes, 1);
    if (const int last = grid.ItemRowCount(); last > 0) {
        const auto item = grid.ReadItemFromGrid(last);
        if (item) {
            record.ScheduleName = item->ScheduleName;
            const TDateTime afterLast = AddTimeUnits(item->StopDateTime, TimeUnit::Minutes, 1);
            if (afterLast > record.StartDateTime)
                record.StartDateTime = afterLast;
            record.ItemNumber = QString::number(item->ItemNumber.toLongLong() + 1);
        } else {
            itemNumberRead = false;
        }
    }
    // Has to follow the block above, since a name taken over from the last item is by then already
    // in the grid.
    record.ScheduleName = MakeUniqueName(grid, record.ScheduleName);

    const auto start = DecodeDateTime(record.StartDateTime).value_or(DateTimeParts{});
    record.StopDateTime = AddTimeUnits(record.StartDateTime, TimeUnit::Hours, 1);
    if (start.hour >= 22 && start.minute >= 58) {
        const auto nextDay = DecodeDateTime(DateOf(record.StartDateTime) + 1).value_or(DateTimeParts{});
        record.StopDateTime =
            EncodeDateTime({nextDay.year, nextDay.month, nextDay.day, 0, start.minute, start.second})
                .value_or(record.StopDateTime);
    }
    record.FrequencyStopDate = DateOf(OneMonthLater(record.StopDateTime));
    record.Frequency = QLatin1String(FrequencyText::kOneTimeOnly);
    record.WeekDays = AllWeekDays();
    record.Status = kStatusPending;
    return record;
}

bool AddScheduleItem(ScheduleEntryContext& context, const QString& launchAddress) {
    if (DateFormatChanged(context, kMsgDateFormatChangedAdd))
        return false;
    if (!context.mixer->MixerReady()) {
        Show(context, kMsgMixerNotReady, {}, MessageFlags::kIconError, true);
        return false;
    }
    bool itemNumberRead = true;
    TScheduleRecord record = ProposedNewItem(context.scheduler->Rows(), context.clock(), itemNumberRead);
    // Not fatal: the dialog still opens, with the default name and number and a start one minute
    // from now.
    if (!itemNumberRead)
        Show(context, kMsgCannotReadItem, {}, MessageFlags::kIconError, true);
    TakeSettings(record, *context.mixer);

    TScheduledEntryForm form(context);
    form.Prepare(record, EntryMode::Add, -1);
    // Comes after Prepare, which fills the controls from the record and could undo the choice.
    if (!launchAddress.isEmpty())
        form.ChooseLaunchAddress(launchAddress);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.CopyInto(record);

    // Worked out only now, because name, start and stop are final once CopyInto has run.
    record.RecordedFile = RecordedFileBaseName(context.scheduler->Rows(), record.ScheduleName,
                                               record.StartDateTime, record.StopDateTime);
    const QString line = NewItemLine(record);
    Scheduler& scheduler = *context.scheduler;
    if (scheduler.ListFile().AppendItemLine(line) != 0)
        return false;
    // When this fails the grid still has n rows and the new line sits at index n, the last one,
    // which is why the row count serves as the index to delete.
    if (!scheduler.AppendItem(line)) {
        Show(context, kMsgCannotAddItem, {}, MessageFlags::kIconError, true);
        // The row is missing, so the line goes too: grid and file stay in step.
        scheduler.ListFile().DeleteItemLine(scheduler.Rows().ItemRowCount());
        return false;
    }
    return true;
}

namespace {

// Holds everything that happens while the row is marked, so that each early return leads back to
// ChangeScheduleItem, which takes the mark off.
bool EditMarkedItem(ScheduleEntryContext& context, int row) {
    Scheduler& scheduler = *context.scheduler;
    const auto gridItem = scheduler.Rows().ReadItemFromGrid(row);
    if (!gridItem) {
        Show(context, kMsgCannotReadItem, {}, MessageFlags::kIconError, true);
        return false;
    }
    const ItemLineResult read = scheduler.ListFile().ReadItemLine(row - 1);
    if (read.code != 0)
        return false;
    // The line supplies the full record; the values of the grid row then win for number, name,
    // frequency, times and status.
    TScheduleRecord record = ScheduleRecordFromLine(read.line);
    for (auto field :
         {&TScheduleRecord::ItemNumber, &TScheduleRecord::ScheduleName, &TScheduleRecord::Frequency})
        record.*field = (*gridItem).*field;
    record.StartDateTime = gridItem->StartDateTime;
    record.StopDateTime = gridItem->StopDateTime;
    record.FrequencyStopDate = gridItem->FrequencyStopDate;
    record.Status = gridItem->Status;

    MixerControl& mixer = *context.mixer;
    // The source index is judged only when the mixer opened for the item's device and listed its
    // sources; otherwise the stored index stays. Index 3 in a list of three is out of range and
    // becomes 0 after a message.
    if (mixer.InitializeMixer(record.DeviceIndex, mixer.OutputDeviceIndex()) &&
        mixer.FillRecordSourceList() &&
        (record.RecordSourceIndex < 0 || record.RecordSourceIndex >= mixer.RecordSourceNames().size())) {
        Show(context, kMsgMixerSourcesChanged, {}, MessageFlags::kIconError, false);
        record.RecordSourceIndex = 0;
    }
    if (FrequencyOf(record.Frequency) != Frequency::WeekDays)
        record.WeekDays = AllWeekDays();

    TScheduledEntryForm form(context);
    if (!form.EditScheduleItem(record, EntryMode::Change, row))
        return false;
    // Asked a second time because the dialog may have been open for long, and before the line is
    // written: ReplaceItem refuses a recording row, which would leave the file with a change the
    // grid lacks.
    if (IsRecording(scheduler, row)) {
        Show(context, kMsgItemRecording, {}, MessageFlags::kIconWarning, false);
        return false;
    }
    const QString line = ChangedItemLine(record, read.line);
    if (scheduler.ListFile().ReplaceItemLine(row - 1, line) != 0)
        return false;
    // The row is rebuilt from what the list file now holds: a changed item is pending again.
    if (!scheduler.ReplaceItem(row, line)) {
        Show(context, kMsgCannotReadItem, {}, MessageFlags::kIconError, true);
        return false;
    }
    return true;
}

} // namespace

bool ChangeScheduleItem(ScheduleEntryContext& context, int row) {
    if (DateFormatChanged(context, kMsgDateFormatChangedChange))
        return false;
    Scheduler& scheduler = *context.scheduler;
    if (scheduler.Rows().ItemRowCount() == 0) {
        Show(context, kMsgEmptyList, {}, MessageFlags::kIconWarning, false);
        return false;
    }
    if (scheduler.Rows().ItemNumberAt(row).isEmpty()) {
        Show(context, kMsgEmptyRow, {}, MessageFlags::kIconWarning, false);
        return false;
    }
    if (IsRecording(scheduler, row)) {
        Show(context, kMsgItemRecording, {}, MessageFlags::kIconWarning, false);
        return false;
    }
    if (!SetBeingEdited(scheduler, row, true)) {
        Show(context, kMsgCannotMarkEdited, {}, MessageFlags::kIconError, true);
        return false;
    }
    const bool changed = EditMarkedItem(context, row);
    // Taken off whether or not the item changed, because ProcessRow skips a marked row and would
    // not start it. A failure here is reported but leaves the result alone, as a change is already
    // stored by then.
    if (!SetBeingEdited(scheduler, row, false))
        Show(context, kMsgCannotMarkEdited, {}, MessageFlags::kIconError, true);
    return changed;
}

} // namespace kr::schedules
