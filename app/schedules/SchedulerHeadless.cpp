/*
 * Runs the schedule list from a console process, or prints it as tab-separated text. RunHeadless
 * creates the application object and picks one of the two. The runner ties the scheduler to its
 * timers, to a watch on the list file and to hooks that answer what a window would otherwise ask.
 * The event loop then drives everything until a termination request or an item's shutdown quits
 * it. The engine library is loaded before the runner exists and unloaded after it is gone, and the
 * marker file is removed at the end.
 */
#include "SchedulerHeadless.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "LibraryBindings.h"
#include "OccurrenceRules.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "Scheduler.h"
#include "SchedulerDevices.h"
#include "SchedulerEngine.h"
#include "SchedulerSystem.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace kr::schedules {

namespace {

// The flush makes each line appear at once even when the stream goes to a file or a pipe, where
// output is otherwise held back in blocks.
void Line(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// Messages become one line each on standard error, with their number. Questions take their safe
// answer (No: no shutdown or restart the item did not ask for) and say so.
class StderrMessageSink : public ScheduleMessageSink {
  public:
    int ShowResourceMessage(const ResourceMessage& message) override {
        MessageArgs args;
        for (const QString& argument : message.arguments)
            args << argument;
        // simplified() folds line breaks and runs of spaces into single spaces, which keeps a
        // message on one line.
        QString text = ResourceMessageText(message.number, args, message.appendCode).simplified();
        // The low four bits hold the button choice, so icon flags in the higher bits don't disturb
        // the comparison.
        const bool question = (message.flags & 0x0F) == MessageFlags::kYesNo;
        if (question)
            text += QStringLiteral(" [answered No: nobody to ask without a window]");
        Line(stderr, QStringLiteral("Kelvra Record message %1: %2").arg(message.number).arg(text));
        return question ? kResultNo : 1;
    }
};

// Gives "-" for a value that can't be decoded; milliseconds are dropped.
QString LocalText(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    if (!parts)
        return QStringLiteral("-");
    return QDateTime(QDate(parts->year, parts->month, parts->day),
                     QTime(parts->hour, parts->minute, parts->second))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The order sets the priority: an error hides a running recording, and both hide the stored status
// code.
QString RowStatusText(const ScheduleRowList::Row& row) {
    if (row.status.HasError)
        return QStringLiteral("Erroneous");
    if (row.status.IsRecording)
        return QStringLiteral("Recording");
    return StatusText(row.status.StatusCode);
}

// Prints a heading and one row per item, and returns the exit code: 0, or 1 when the list can't be
// loaded. The output is collected first and written in one go.
int ListSchedules() {
    StderrMessageSink messages;
    ScheduleListFile listFile(DefaultScheduleDataFolder(), messages);
    ScheduleRowList rows;
    const ScheduleValidator validator(rows, WithTrailingSlash(DefaultRecordingFolder()), messages);
    if (!listFile.LoadScheduleList(rows, validator))
        return 1;
    const TDateTime now = NowLocal();
    QString out;
    out.reserve(rows.ItemRowCount() * 96);
    out += QStringLiteral("#\tName\tFrequency\tStatus\tNext start\n");
    for (int row = 1; row <= rows.ItemRowCount(); ++row) {
        const ScheduleRowList::Row& item = rows.RowAt(row);
        // Only items that can still record get a next start; finished or erroneous ones show "-".
        const bool live = !item.status.HasError && (item.status.StatusCode == kStatusPending ||
                                                    item.status.StatusCode == kStatusPartiallyRecorded);
        TDateTime next = 0;
        if (live) {
            next = IsPeriodic(item.record.Frequency) ? NextStart(listFile.ReadItemLine(row - 1).line, now)
                                                     : item.record.StartDateTime;
            // A start that has already passed is not a next start, so it is reset to 0 and printed
            // as "-".
            if (next > 0 && next < now)
                next = 0;
        }
        out += item.record.ItemNumber + u'\t' + item.record.ScheduleName + u'\t' + item.record.Frequency +
               u'\t' + RowStatusText(item) + u'\t' + (next > 0 ? LocalText(next) : QStringLiteral("-")) +
               u'\n';
    }
    std::fputs(out.toLocal8Bit().constData(), stdout);
    return 0;
}

// The runner: the scheduler on its two timers, the list file watched for edits.
class HeadlessRunner : public QObject {
  public:
    HeadlessRunner(const EngineLibrary& engine)
        : recorder_(engine), listFile_(DefaultScheduleDataFolder(), messages_),
          scheduler_(listFile_, recorder_, messages_, WithTrailingSlash(DefaultRecordingFolder())) {
        tick_.setInterval(100);
        level_.setInterval(300);
        connect(&tick_, &QTimer::timeout, &scheduler_, &Scheduler::ScheduleRecordingTimerTimer);
        connect(&level_, &QTimer::timeout, &scheduler_, &Scheduler::ScheduleRecordLevelAndBlinkTimerTimer);
        connect(&clockWatch_, &TimeChangeWatcher::timeChanged, &scheduler_, &Scheduler::WMTimeChange);
        // The scheduler gets both timers to control. Start() itself sets only tick_ going.
        scheduler_.AttachTimers(&tick_, &level_);
        Wire();
        // Each file event restarts this single-shot timer, so a burst of events ends in one check
        // of the list.
        reload_.setSingleShot(true);
        reload_.setInterval(500);
        connect(&reload_, &QTimer::timeout, this, &HeadlessRunner::ReloadWhenChanged);
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reload_.start(); });
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reload_.start(); });
    }

    // Settings go in before the list is loaded, and the statuses are reconciled before the first
    // tick. When the list can't be loaded, false is returned with the tick timer still stopped and
    // nothing watched.
    bool Start() {
        SchedulerSettings settings;
        settings.launchLeadMinutes =
            settings::ReadWithDefault(settings::kOtherSection, settings::kProgramLeadMinutes).toInt();
        settings.startupDateFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
        scheduler_.SetSettings(settings);
        if (!scheduler_.LoadScheduleList())
            return false;
        scheduler_.ReconcileStatuses();
        Line(stdout, QStringLiteral("Kelvra Record scheduler: %1 schedule items loaded from %2")
                         .arg(scheduler_.ItemCount())
                         .arg(listFile_.ListFilePath()));
        // A path must exist to be watched, so the folder is created first. Watching the folder as
        // well reveals a list file that is created later or replaced by another file, which a
        // watch on the file alone would miss.
        QDir().mkpath(DefaultScheduleDataFolder());
        watcher_.addPath(DefaultScheduleDataFolder());
        if (QFileInfo::exists(listFile_.ListFilePath()))
            watcher_.addPath(listFile_.ListFilePath());
        tick_.start();
        return true;
    }

    // The windowed close: running recordings stop with complete files.
    void Stop() {
        // The tick ends first so that no scheduler tick comes in while the recordings are being
        // stopped.
        tick_.stop();
        scheduler_.StopAllScheduleRecordings(false);
        level_.stop();
    }

  private:
    // Fills in the scheduler's hooks before Start() loads anything. Several of them capture this
    // runner, so they are valid only as long as it lives.
    void Wire() {
        SchedulerHooks& hooks = scheduler_.Hooks();
        hooks.inputDeviceNames = InputDeviceNames;
        hooks.selectDeviceAndSource = SelectDeviceAndSource;
        hooks.recordSourceCount = RecordSourceCount;
        hooks.recordingsFolder = [] { return WithTrailingSlash(RecordedFilesFolder()); };
        // The lock follows the count: any number above 0 holds it, and 0 releases it. Going from 1
        // to 2 recordings keeps the lock already held.
        hooks.recordingCountChanged = [this](int count) { sleepLock_.Hold(count > 0); };
        hooks.currentDateFormat = [] { return QLocale::system().dateFormat(QLocale::ShortFormat); };
        // The item asked for the shutdown: that is the answer.
        hooks.confirmShutdown = [] {
            Line(stderr,
                 QStringLiteral("Kelvra Record message 210: the item asks for a system shutdown after "
                                "recording [answered OK: the item asked for it]"));
            return true;
        };
        hooks.shutDown = [] {
            QString command;
            ReadSettingString(settings::kOtherSection, settings::kShutdownCommand, command);
            SystemShutdown(command);
            // Quitting ends exec() in RunScheduler, which then destroys the runner, unloads the
            // engine and removes the marker.
            QCoreApplication::quit();
        };
        hooks.startProgram = [](const QString& program, const QStringList& arguments) {
            const bool started = StartProgramDetached(program, arguments);
            Line(started ? stdout : stderr, (started ? QStringLiteral("Started program %1")
                                                     : QStringLiteral("Could not start program %1"))
                                                .arg(program));
            return started;
        };
        hooks.openAddress = [](const QString& address) {
            const bool started = StartProgramDetached(QStringLiteral("xdg-open"), {address});
            Line(started ? stdout : stderr, QStringLiteral("Opening %1").arg(address));
            return started;
        };
        hooks.processEvents = [] { QCoreApplication::processEvents(); };
        // The free-space watch of the window, without its question: at most every 5 s, running
        // recordings stop while they can still be completed.
        hooks.checkFreeDiskSpace = [this] {
            // The timer is invalid until its first start, so the first call does a real check.
            if (lastSpaceCheck_.isValid() && lastSpaceCheck_.elapsed() < 5000)
                return true;
            lastSpaceCheck_.start();
            // 44100 * 4 * 5 = 882000 bytes are asked for per running recording, so two need
            // 1764000. With none running the amount for one still applies.
            constexpr qint64 kFiveSecondsOfCdStereo = 44100LL * 4 * 5;
            const QStorageInfo storage(RecordedFilesFolder());
            const qint64 needed = kFiveSecondsOfCdStereo * std::max(1, scheduler_.ActiveRecordings());
            // When the storage can't be queried its free space is unknown, and that stops nothing.
            if (!storage.isValid() || storage.bytesAvailable() >= needed)
                return true;
            scheduler_.StopAllScheduleRecordings(false);
            // Adding 1023 before the division rounds the shortage up: 1 missing byte is shown as 1
            // KB, 1025 as 2 KB. The needed amount was fixed before the stop, while the recordings
            // still counted.
            messages_.ShowResourceMessage(
                {66,
                 {QString::number((needed - storage.bytesAvailable() + 1023) / 1024) + QStringLiteral(" KB")},
                 MessageFlags::kIconError,
                 true});
            return false;
        };
        hooks.diskForecast = [](const QString& text) {
            if (!text.isEmpty())
                Line(stderr, QStringLiteral("Kelvra Record: ") + text);
        };
        // The row in both signals counts from 1, as RowAt expects, and is used to look up the
        // item's number and name.
        connect(&scheduler_, &Scheduler::recordingStarted, this, [this](int row, const QString& path) {
            const TScheduleRecord& r = scheduler_.Rows().RowAt(row).record;
            Line(stdout,
                 QStringLiteral("Started item %1 \"%2\" into %3").arg(r.ItemNumber, r.ScheduleName, path));
        });
        connect(&scheduler_, &Scheduler::recordingStopped, this, [this](int row) {
            const TScheduleRecord& r = scheduler_.Rows().RowAt(row).record;
            Line(stdout, QStringLiteral("Stopped item %1 \"%2\"").arg(r.ItemNumber, r.ScheduleName));
        });
    }

    // Our own writes change the file too: only a list that differs from the rows is reloaded,
    // and only while nothing records (the rows hold the running sessions).
    void ReloadWhenChanged() {
        // The watcher drops a file that is deleted or renamed, as happens when a save replaces it,
        // so the list file is added again once it exists.
        if (QFileInfo::exists(listFile_.ListFilePath()) &&
            !watcher_.files().contains(listFile_.ListFilePath()))
            watcher_.addPath(listFile_.ListFilePath());
        if (scheduler_.ActiveRecordings() > 0) {
            // Comes back after two seconds, and again after that, until no recording runs; the
            // change is put off, not lost.
            reload_.start(2000);
            return;
        }
        QFile file(listFile_.ListFilePath());
        QStringList lines;
        // A list file that can't be opened counts as an empty list, which differs from the rows
        // unless there are none.
        if (file.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const ScheduleRowList& rows = scheduler_.Rows();
        bool same = lines.size() == rows.ItemRowCount();
        for (int row = 1; same && row <= rows.ItemRowCount(); ++row)
            same = rows.RowAt(row).line == lines.at(row - 1);
        if (same)
            return;
        scheduler_.LoadScheduleList();
        scheduler_.ReconcileStatuses();
        Line(stdout, QStringLiteral("Schedule list changed: %1 items").arg(scheduler_.ItemCount()));
    }

    // Members are built in this order and destroyed in reverse. The scheduler is constructed from
    // the messages, the recorder and the list file, so those must stay declared before it.
    StderrMessageSink messages_;
    EngineScheduleRecorder recorder_;
    ScheduleListFile listFile_;
    Scheduler scheduler_;
    SleepInhibitor sleepLock_;
    TimeChangeWatcher clockWatch_;
    QFileSystemWatcher watcher_;
    QTimer tick_;
    QTimer level_;
    QTimer reload_;
    QElapsedTimer lastSpaceCheck_;
};

// Claims the single instance, writes the marker, loads the engine and runs until the event loop
// quits. The exit code is 0 after a normal end, 1 when the engine or the list can't be loaded, and
// 2 when another instance holds the claim.
int RunScheduler() {
    TerminationSignals termination;
    SingleInstance instance;
    if (!instance.Claim()) {
        // The marker tells the two cases apart: with a live process id in it the other instance is
        // a scheduler, otherwise it is taken to be the window.
        Line(stderr,
             HeadlessRunnerActive()
                 ? QStringLiteral(
                       "Kelvra Record: the scheduler already runs in the background; this one ends.")
                 : QStringLiteral("Kelvra Record: the Kelvra Record window is running and records the "
                                  "schedules; close it first. This scheduler ends."));
        return 2;
    }
    QObject::connect(&instance, &SingleInstance::handOverReceived, [] {
        Line(stderr, QStringLiteral("Kelvra Record: a windowed start was refused: the scheduler runs in the "
                                    "background."));
    });
    {
        // QSaveFile puts the file in place only at commit, so a reader never finds half a process
        // id. If it can't be written the scheduler runs on without a marker.
        QSaveFile marker(HeadlessMarkerPath());
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(QByteArray::number(static_cast<qint64>(::getpid())));
            marker.commit();
        }
    }
    EngineLibrary engine;
    int failure = 0;
    if (!LoadEngineLibrary(engine, failure, ProgramFolder())) {
        Line(stderr, QStringLiteral("Kelvra Record message %1: %2")
                         .arg(failure)
                         .arg(ResourceMessageText(failure, {kEngineLibraryFile}, false).simplified()));
        // This early return skips the clean-up at the end, so the marker has to be removed here as
        // well.
        QFile::remove(HeadlessMarkerPath());
        return 1;
    }
    int result = 0;
    {
        // The recorder inside the runner refers to the engine, so this block destroys the runner
        // before the library is unloaded.
        HeadlessRunner runner(engine);
        // The recordings are stopped before the loop quits, so that their files are completed.
        // With the runner as context object the connection ends with it, and the captured
        // reference can't outlive it.
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &runner, [&runner] {
            Line(stdout, QStringLiteral("Kelvra Record scheduler: ending on request"));
            runner.Stop();
            QCoreApplication::quit();
        });
        termination.Listen();
        // The loop is entered only after a successful start; otherwise control falls through to
        // the same clean-up with result 1.
        if (runner.Start())
            QCoreApplication::exec();
        else
            result = 1;
    }
    UnloadEngineLibrary(engine);
    QFile::remove(HeadlessMarkerPath());
    return result;
}

} // namespace

// The first known argument decides, so "--list-schedules --headless" lists. The program name is
// skipped and unknown arguments are ignored.
HeadlessMode HeadlessModeOf(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--headless")
            return HeadlessMode::Run;
        if (argument == "--list-schedules")
            return HeadlessMode::List;
    }
    return HeadlessMode::None;
}

// Any mode other than List runs the scheduler, None included, so the caller has to check for None
// first.
int RunHeadless(HeadlessMode mode, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kr::kOrganisationName);
    QCoreApplication::setApplicationName(kr::kApplicationName);
    // No window may open: messages go to standard error.
    SetMessagesUnattended(true);
    return mode == HeadlessMode::List ? ListSchedules() : RunScheduler();
}

} // namespace kr::schedules
