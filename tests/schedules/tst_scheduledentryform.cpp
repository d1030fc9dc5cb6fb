// The schedule entry dialog and the week-days picker, driven like a user drives them, against the
// real schedule list file, the real engine's encoders and the test sound server's devices.
#include "DeviceServices.h"
#include "EncoderChoice.h"
#include "KelvraButton.h"
#include "LibraryBindings.h"
#include "MixerControl.h"
#include "ScheduleLaunch.h"
#include "ScheduleLine.h"
#include "ScheduleListFile.h"
#include "ScheduleListItemStatusInfoObject.h"
#include "ScheduleNames.h"
#include "ScheduledEntryForm.h"
#include "ScheduledEntryFormActions.h"
#include "Scheduler.h"
#include "SchedulerEngine.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SpecialDaysForm.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <functional>
#include <memory>

using namespace kr::schedules;

namespace {

// Drives the schedule entry dialog and the week-days picker with clicks, keys and control changes,
// then compares the list file, the scheduler's rows, the stored settings and the shown messages
// with the expected outcome. The engine, encoders, devices and mixer are set up once in
// initTestCase(), while init() gives every test and data row a new list file, scheduler and
// context. Seed() fills file and rows alike, Driver().Then() queues what to do inside the dialog,
// and AddScheduleItem() or ChangeScheduleItem() then opens it and returns when it has closed.
// Other tests build the form themselves and show it without blocking. Messages go to a recording
// sink that answers from a queue, so no message box waits for a user.
class RecordedMessages : public ScheduleMessageSink {
  public:
    // Answers are used up from the front, and an empty queue means Yes. With answers = {kResultNo}
    // the first message gets No and a second one gets Yes, so a test has to queue an answer just
    // where it wants something refused.
    int ShowResourceMessage(const ResourceMessage& message) override {
        shown << message;
        return answers.isEmpty() ? kResultYes : answers.takeFirst();
    }
    // Gives the numbers in the order of showing, repeats included. Comparing with an empty list is
    // therefore how a test states that nothing was reported.
    QList<int> Numbers() const {
        QList<int> numbers;
        for (const auto& m : shown)
            numbers << m.number;
        return numbers;
    }
    // Grows until a test clears it or init() replaces the whole object, so a test that checks two
    // refusals in a row clears it in between or compares the complete sequence.
    QList<ResourceMessage> shown;
    QList<int> answers;
};

// The result counts in days, which is why proposedTimes can add 0.2 / 86400.0 to it for a fifth of
// a second. A date or time that cannot be encoded becomes 0 instead of stopping the test, so it
// shows up later as a failed comparison.
TDateTime At(QDate date, int hour, int minute, int second = 0) {
    return EncodeDateTime({date.year(), date.month(), date.day(), hour, minute, second, 0}).value_or(0);
}

QDate Today() {
    return QDate::currentDate();
}

// The decoded value is dereferenced without a check, so dt has to be a date that DecodeDateTime
// accepts. Milliseconds are not handed to the controls; a test that compares the start later has
// to begin with whole seconds.
void SetStart(TScheduledEntryForm& form, TDateTime dt) {
    const auto p = *DecodeDateTime(dt);
    form.StartDateComboBox->setDate(QDate(p.year, p.month, p.day));
    form.StartTimeComboBox->setTime(QTime(p.hour, p.minute, p.second));
}

// Has the same precondition as SetStart(). The stop is set independently of the start, so callers
// can also build the impossible orders that the Finish checks refuse.
void SetStop(TScheduledEntryForm& form, TDateTime dt) {
    const auto p = *DecodeDateTime(dt);
    form.StopDateComboBox->setDate(QDate(p.year, p.month, p.day));
    form.StopTimeComboBox->setTime(QTime(p.hour, p.minute, p.second));
}

// Stands for a user picking an entry from the list. The index is set before the signal goes out,
// so the form's handler already finds the new choice when it runs.
void ChooseFrequency(TScheduledEntryForm& form, const QString& frequency) {
    const int index = form.FrequencyComboBox->findText(frequency);
    // findText() gives -1 for a text that is not in the list. QVERIFY leaves just this helper: the
    // test is marked as failed, but the caller carries on with its next line.
    QVERIFY(index >= 0);
    form.FrequencyComboBox->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user. Without this line the form's reaction to a user's choice, such as opening the
    // week-days picker, would not be tested.
    emit form.FrequencyComboBox->activated(index);
}

// Gives null for another kind of dialog. The driver actions dereference the result at once, so
// they must be queued for a call that opens the entry form.
TScheduledEntryForm* AsForm(QWidget* dialog) {
    return qobject_cast<TScheduledEntryForm*>(dialog);
}

// Answers the week-days picker when it opens, also from inside another dialog's driver action
// (whose timer does not fire again while the action runs).
void OnWeekDaysPicker(std::function<void(TSpecialDaysForm&)> action) {
    // Owned by the application, because the timer has to live on after this function returns and
    // until the picker appears. It removes itself after the first picker, so a second picker needs
    // a second call.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action)] {
        // While the entry form is the topmost modal dialog the cast gives null and the timer
        // simply tries again 10 ms later.
        if (auto* days = qobject_cast<TSpecialDaysForm*>(QApplication::activeModalWidget())) {
            // The timer is stopped before the action runs, so a further tick cannot start the
            // action a second time. deleteLater() postpones the deletion until control is back in
            // the event loop, which keeps this lambda and its captured action alive during the
            // call.
            poll->deleteLater();
            poll->stop();
            action(*days);
        }
    });
    // Call this before the step that opens the picker. The picker is modal, so code placed after
    // that step would run too late to answer it.
    poll->start();
}

// Uses mouse events on the button itself, so the press passes through its enabled state and its
// click handling as it does for a user.
void ClickFinish(TScheduledEntryForm& form) {
    QTest::mouseClick(form.FinishButton, Qt::LeftButton);
}

} // namespace

using Before = std::function<void()>;
using Setup = std::function<void(TScheduledEntryForm&)>;
// QTest keeps data columns by metatype, so both function types have to be declared here, outside
// any class and ahead of the addColumn() and QFETCH lines that name them.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Setup)

class TestScheduledEntryForm : public QObject {
    Q_OBJECT

  private:
    // Lasts as long as the test object and holds the schedule list file, which init() deletes so
    // that no items carry over from one test to the next.
    QTemporaryDir dataFolder_;
    QTemporaryDir recordingsFolder_;
    // Stands before encoders_ and recorder_, which are both constructed from it. Members are
    // destroyed in reverse order, so the engine is released after them; keep this order when
    // adding members.
    EngineLibrary engine_;
    std::unique_ptr<EncoderChoice> encoders_;
    DeviceServices devices_;
    MixerControl mixer_;
    std::unique_ptr<EngineScheduleRecorder> recorder_;
    // The scheduler is constructed on this object, so it has to be created first and replaced only
    // after the scheduler is gone, as init() does.
    std::unique_ptr<ScheduleListFile> listFile_;
    std::unique_ptr<Scheduler> scheduler_;
    // The list file, the scheduler and the context are all handed this one object. init()
    // therefore assigns a fresh value to it and keeps the object itself in place.
    RecordedMessages messages_;
    // The context points at this list, so an address that the dialog adds to the history can be
    // read here after the dialog has closed.
    QStringList urls_;
    QStringList iTunesUrls_;
    // Holds pointers to the members above. A test may change single fields before it opens a
    // dialog, because init() rebuilds the whole context for the next one.
    ScheduleEntryContext context_;
    std::unique_ptr<DialogDriver> driver_;

    // Keeps one driver for the rest of the test, so Seen() and AllAnswered() speak about all
    // dialogs since the first call. Queue the action before calling the function that opens the
    // dialog, since that call blocks.
    DialogDriver& Driver() {
        if (!driver_)
            driver_ = std::make_unique<DialogDriver>();
        return *driver_;
    }
    QString ListPath() const { return listFile_->ListFilePath(); }
    QByteArray ListBytes() const { return Bytes(ListPath()); }
    // Splits on the line feed and then takes the carriage return off. For "a\r\nb\r\n" the split
    // gives "a\r", "b\r" and an empty rest; the rest is dropped and the result is "a" and "b". An
    // empty file gives an empty list. Just one empty entry at the end is dropped, so a blank line
    // within the file still counts as a line.
    QList<QByteArray> ListLines() const {
        QList<QByteArray> lines = ListBytes().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray& line : lines)
            line.chop(line.endsWith('\r') ? 1 : 0);
        return lines;
    }
    // Needs the device lists that initTestCase() builds. Items carry this name next to index 0,
    // and the two have to agree or changing the item shows message 101.
    QString Device0() const { return devices_.InputDeviceName(0); }
    // The encoders of a record-as type with formats for the quality, as the encoder cache has them.
    QStringList EncoderNames(int recordAs, const QString& quality, bool stereo) {
        const int32_t type = EncodingTypeOfRecordAs(recordAs);
        // The encoder information has to be loaded for this quality and channel setting before the
        // query below can list it. This call takes the quality in capitals, while the format query
        // in EncoderFormats() gets it as written.
        encoders_->InitEncoderInfoForAQuality(quality.toUpper(), stereo, type);
        // The error code is not passed on. A failure reaches the caller as an empty list, which
        // addWritesTheLibraryLine detects by taking value(0) and checking for an empty name.
        int error = 0;
        TEncoderSearchResult result;
        encoders_->GetEncoderInfoByRecordingType(type, error, result);
        QStringList names;
        for (const TEncoderInfoObject* entry : result.Items)
            names << entry->EncoderName;
        return names;
    }
    // The position in the returned list is what a record stores as EncoderFormatIndex, so the
    // arguments must be the same as the dialog's settings at the moment the format is chosen
    // there.
    QStringList EncoderFormats(const QString& name, int recordAs, const QString& quality, bool stereo) {
        QStringList texts;
        int error = 0;
        encoders_->GetEncoderFormats(name, EncodingTypeOfRecordAs(recordAs), texts, error, stereo, quality);
        return texts;
    }

    // A valid one-time WAVE item tomorrow from 10:00 to 11:00, on device 0.
    TScheduleRecord Item(const QString& number, const QString& name, int startHour = 10) {
        // Fields that are not set below keep the record's own defaults; tests that need a launch
        // action, another frequency or a different device change the returned copy.
        TScheduleRecord r;
        r.ItemNumber = number;
        r.ScheduleName = name;
        // The file stem is built from the same times as the start and stop below, so change them
        // together. The stop is startHour + 1 on the same day and has to remain a real hour, which
        // makes 22 the latest usable start.
        r.RecordedFile = RecordedFileStem(name, At(Today().addDays(1), startHour, 0),
                                          At(Today().addDays(1), startHour + 1, 0));
        r.StartDateTime = At(Today().addDays(1), startHour, 0);
        r.StopDateTime = At(Today().addDays(1), startHour + 1, 0);
        r.FrequencyStopDate = At(Today().addMonths(1), 0, 0);
        r.Frequency = QLatin1String(FrequencyText::kOneTimeOnly);
        r.Quality = QStringLiteral("CD");
        r.Stereo = true;
        r.DeviceIndex = 0;
        r.DeviceName = Device0();
        return r;
    }
    // Puts the item into the list file and the grid as the start-up loader would.
    void Seed(const TScheduleRecord& record) {
        // The same text goes to the file and to the rows, so both agree from the start. Rows count
        // from 1 in the order of seeding: the item of the second Seed() call is row 2.
        const QString line = NewItemLine(record);
        // AppendItemLine() reports success as 0. A failure here leaves Seed() but not the calling
        // test, which then goes on without the item.
        QCOMPARE(listFile_->AppendItemLine(line), 0);
        QVERIFY(scheduler_->AppendItem(line));
    }

  private slots:
    // Runs once ahead of all tests. When a check in here fails, QTest runs none of the test
    // functions, so a missing engine or microphone is reported once and not by every test.
    void initTestCase() {
        QVERIFY(dataFolder_.isValid() && recordingsFolder_.isValid());
        int failure = 0;
        // The failure code is printed as the message, since the returned bool alone would not tell
        // why the engine did not load.
        QVERIFY2(LoadEngineLibrary(engine_, failure, qEnvironmentVariable("KR_BIN_DIR")),
                 qPrintable(QString::number(failure)));
        encoders_ = std::make_unique<EncoderChoice>(engine_, qEnvironmentVariable("KR_BIN_DIR"));
        recorder_ = std::make_unique<EngineScheduleRecorder>(engine_);
        QVERIFY(encoders_->EncodersAvailable());
        // Has to come before Device0() and the mixer, which both work with device 0 of the lists
        // built here.
        QVERIFY2(devices_.BuildDeviceLists(), "the test sound server's microphone is missing");
        QVERIFY(!Device0().isEmpty());
        QVERIFY(mixer_.InitializeMixer(0, -1));
    }

    // Runs before every test function and again before every data row, so rows cannot influence
    // each other through files, rows or messages.
    void init() {
        ForgetUser();
        QFile::remove(dataFolder_.filePath(QLatin1String(kScheduleListFileName)));
        // Left-over recordings matter: a file with the name of a new item makes Finish refuse it
        // with message 34.
        for (const QString& recording : QDir(recordingsFolder_.path()).entryList(QDir::Files))
            QFile::remove(recordingsFolder_.filePath(recording));
        // The old scheduler goes first because it was built on the list file that the next line
        // replaces.
        scheduler_.reset();
        listFile_ = std::make_unique<ScheduleListFile>(dataFolder_.path(), messages_);
        scheduler_ =
            std::make_unique<Scheduler>(*listFile_, *recorder_, messages_, recordingsFolder_.path() + u'/');
        // Comes after the new list file and scheduler are built, so a test starts with no recorded
        // messages even if building them reported something.
        messages_ = RecordedMessages{};
        urls_ = {QStringLiteral("https://radio.example/stream")};
        iTunesUrls_.clear();
        // Made on first use: a driver answers every modal dialog, also the forms a test shows itself.
        driver_.reset();
        context_ = ScheduleEntryContext{};
        context_.scheduler = scheduler_.get();
        context_.messages = &messages_;
        context_.devices = &devices_;
        context_.mixer = &mixer_;
        context_.encoders = encoders_.get();
        context_.defaultRecordingFolder = recordingsFolder_.path() + u'/';
        context_.urlHistory = &urls_;
        context_.iTunesUrls = &iTunesUrls_;
        // Equal to the format in use now, so the date format check passes unless a test sets these
        // fields differently, as changedDateFormatStopsAddAndChange does.
        context_.startupDateFormat = SystemShortDateFormat();
    }

    // ---------------------------------------------------------------------------------------------
    // Adding writes the line the schedule library writes for the same values.

    void addWritesTheLibraryLine_data() {
        QTest::addColumn<QString>("frequency");
        // The numbers follow the record's own codes, as the row names show: record-as 0 is wave, 1
        // is MP3 and 2 is WMA; launch 0 does nothing, 1 opens an address and 2 starts a program.
        QTest::addColumn<int>("recordAs");
        QTest::addColumn<int>("launch");
        QTest::addColumn<bool>("shutdown");
        QTest::newRow("one time, wave")
            << QString::fromLatin1(FrequencyText::kOneTimeOnly) << 0 << 0 << false;
        // Frequencies are paired with other options instead of testing all combinations. Seven
        // rows are enough to reach all five frequencies, three formats, three launch actions and
        // the shutdown.
        QTest::newRow("daily, address") << QString::fromLatin1(FrequencyText::kDaily) << 0 << 1 << false;
        QTest::newRow("weekly, program") << QString::fromLatin1(FrequencyText::kWeekly) << 0 << 2 << false;
        QTest::newRow("monthly, shutdown") << QString::fromLatin1(FrequencyText::kMonthly) << 0 << 0 << true;
        QTest::newRow("week days") << QString::fromLatin1(FrequencyText::kWeekDays) << 0 << 0 << false;
        QTest::newRow("mp3") << QString::fromLatin1(FrequencyText::kOneTimeOnly) << 1 << 0 << false;
        QTest::newRow("wma") << QString::fromLatin1(FrequencyText::kOneTimeOnly) << 2 << 0 << false;
    }

    // Fills in the dialog by hand, builds the same values as a record, and compares the line from
    // the file with NewItemLine() for that record. A new field therefore has to be set in both
    // halves of the test.
    void addWritesTheLibraryLine() {
        QFETCH(QString, frequency);
        QFETCH(int, recordAs);
        QFETCH(int, launch);
        QFETCH(bool, shutdown);
        // Two days ahead keeps the start and stop well clear of the checks for times that have
        // passed, whatever the time of day.
        const QDate day = Today().addDays(2);
        const TDateTime start = At(day, 20, 15), stop = At(day, 21, 45);
        const QDate frequencyStop = day.addDays(20);
        // The source list is filled before the dialog opens because its length is needed further
        // down to work out where the source button wraps.
        QVERIFY(mixer_.InitializeMixer(0, -1) && mixer_.FillRecordSourceList());
        const int sources = static_cast<int>(mixer_.RecordSourceNames().size());
        QVERIFY(sources > 0);
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("true")) + QStringLiteral(" --quiet");
        // Bit 0 is Sunday, so Monday is bit 1 and Friday is bit 5: 2 + 32 = 34. All seven days
        // together are 127.
        constexpr int kMondayAndFriday = (1 << 1) | (1 << 5);
        QString encoder;
        int formatIndex = 0;
        if (recordAs != kRecordAsWave) {
            // Asks for FM Radio in mono because that is what the dialog is set to when the format
            // gets chosen: two clicks on the quality button and the stereo box unticked. Another
            // quality could give other encoders.
            encoder = EncoderNames(recordAs, QStringLiteral("FM Radio"), false).value(0);
            QVERIFY2(!encoder.isEmpty(), "the engine offers no encoder for this format");
            // Takes the last format, so that the stored index differs from the preset 0 whenever
            // the encoder has more than one format. Five formats give index 4.
            formatIndex = static_cast<int>(
                              EncoderFormats(encoder, recordAs, QStringLiteral("FM Radio"), false).size()) -
                          1;
        }

        // A failed QCOMPARE inside the lambda leaves just the lambda. This flag is set near its
        // end and checked after the dialog has closed, which proves that all the checks inside
        // were passed.
        bool checkedInside = false;
        int initialSource = -1;
        Driver().Then([&](QWidget* dialog) {
            TScheduledEntryForm& form = *AsForm(dialog);
            QCOMPARE(form.windowTitle(), QStringLiteral("Add Scheduled Recording Event(1)"));
            QCOMPARE(form.NameEdit->text(), QStringLiteral("New Scheduled Recording"));
            form.NameEdit->setText(QStringLiteral("Evening News"));
            SetStart(form, start);
            SetStop(form, stop);
            // The picker opens within ChooseFrequency() and blocks there, so its answer has to be
            // arranged first.
            if (frequency == QLatin1String(FrequencyText::kWeekDays))
                OnWeekDaysPicker([](TSpecialDaysForm& days) {
                    days.SetWeekDays(kMondayAndFriday);
                    days.OKButton->click();
                });
            ChooseFrequency(form, frequency);
            // Comes after ChooseFrequency(), because choosing a periodic frequency presets this
            // date from the start date and would overwrite it.
            form.FrequencyStopDateComboBox->setDate(frequencyStop);

            form.ShowPage(TScheduledEntryForm::AudioPropertiesPage);
            // Must be read before the source button is clicked. The starting source is whatever
            // the mixer reports, so the expected index is worked out relative to it; -1 would mean
            // the label shows no known source.
            initialSource = static_cast<int>(mixer_.RecordSourceNames().indexOf(form.RecSrcLabel->text()));
            form.RecDeviceButton->click(); // the next source
            form.ChangeQualityButton->click();
            form.ChangeQualityButton->click(); // CD -> AM Radio -> FM Radio
            form.StereoCheckBox->setChecked(false);
            (recordAs == kRecordAsMp3   ? form.MP3RadioButton
             : recordAs == kRecordAsWma ? form.WMARadioButton
                                        : form.WaveRadioButton)
                ->setChecked(true);
            if (recordAs != kRecordAsWave) {
                // The dialog preselects the first encoder, the one that value(0) picked above. The
                // format list belongs to that encoder, so the index set next is meaningful just
                // when both agree.
                QCOMPARE(form.RecEncoderNamesComboBox->currentText(), encoder);
                form.RecEncoderFormatComboBox->setCurrentIndex(formatIndex);
            }

            form.ShowPage(TScheduledEntryForm::LaunchProgramPage);
            if (launch == kLaunchUrl) {
                form.OpenBrowserRadioButton->setChecked(true);
                form.URLComboBox->setEditText(QStringLiteral("https://news.example/live"));
            } else if (launch == kLaunchProgram) {
                form.StartProgramRadioButton->setChecked(true);
                form.PathEdit->setText(program);
            }
            form.SystemShutdownCheckBox->setChecked(shutdown);
            checkedInside = true;
            ClickFinish(form);
        });
        // Returns after the dialog has closed, and gives true because Finish accepted the values.
        // A cancelled dialog gives false, as cancelChangesNothing shows.
        QVERIFY(AddScheduleItem(context_));
        QVERIFY(checkedInside);
        QCOMPARE(messages_.Numbers(), QList<int>{});

        TScheduleRecord expected;
        expected.ItemNumber = QStringLiteral("1");
        expected.ScheduleName = QStringLiteral("Evening News");
        // Both %1 are replaced by the same day. For 15 January 2031 the stem is "Evening News -
        // D20310115_H2015_D20310115_H2145".
        expected.RecordedFile =
            QStringLiteral("Evening News - D%1_H2015_D%1_H2145").arg(day.toString(u"yyyyMMdd"));
        expected.StartDateTime = start;
        expected.StopDateTime = stop;
        expected.FrequencyStopDate = At(frequencyStop, 0, 0);
        expected.Frequency = frequency;
        QVERIFY(initialSource >= 0);
        // One click moves one source on and wraps at the end. With three sources and the last one,
        // index 2, showing at first, (2 + 1) % 3 gives 0.
        expected.RecordSourceIndex = (initialSource + 1) % sources;
        expected.Quality = QStringLiteral("FM Radio");
        expected.Stereo = false;
        expected.LaunchAction = launch;
        expected.LaunchUrl = launch == kLaunchUrl ? QStringLiteral("https://news.example/live") : QString();
        expected.LaunchProgram = launch == kLaunchProgram ? program : QString();
        expected.RecordAs = recordAs;
        expected.EncoderName = encoder;
        expected.EncoderFormatIndex = formatIndex;
        // Apart from the Week Days frequency the record keeps all seven days set, which is 127,
        // and not zero.
        expected.WeekDays = frequency == QLatin1String(FrequencyText::kWeekDays) ? kMondayAndFriday : 127;
        expected.DeviceIndex = 0;
        expected.DeviceName = Device0();
        expected.AfterRecordAction = shutdown ? 1 : 0;
        QCOMPARE(ListLines(), QList<QByteArray>{NewItemLine(expected).toUtf8()});
        // ListLines() strips the line ends, so the closing quote and CRLF after the last item have
        // to be checked on the raw bytes.
        QVERIFY(ListBytes().endsWith("\"\r\n"));

        // The new item must also be in the running scheduler, not just in the file. Row 1 is the
        // first item.
        QCOMPARE(scheduler_->Rows().ItemRowCount(), 1);
        const auto& row = scheduler_->Rows().RowAt(1);
        QCOMPARE(row.record.ScheduleName, expected.ScheduleName);
        QCOMPARE(row.record.StartDateTime, start);
        QCOMPARE(row.status.StatusCode, int(kStatusPending));
        QVERIFY(!row.status.HasError);
        if (launch == kLaunchUrl) // a new address joins the history, first, and is saved
            QCOMPARE(urls_.value(0), QStringLiteral("https://news.example/live"));
    }

    // A second item is proposed after the first, named after it and numbered on.
    void addProposesTheNextItem() {
        // The number 4 is deliberate. The next item is expected to be 5, which follows from the
        // existing number; counting the single row would have given 2.
        Seed(Item(QStringLiteral("4"), QStringLiteral("New Scheduled Recording"), 17));
        Driver().Then([&](QWidget* dialog) {
            TScheduledEntryForm& form = *AsForm(dialog);
            QCOMPARE(form.windowTitle(), QStringLiteral("Add Scheduled Recording Event(5)"));
            QCOMPARE(form.NameEdit->text(), QStringLiteral("New Scheduled Recording-1"));
            // The seeded item runs from 17:00 to 18:00 tomorrow. The proposal starts a minute
            // after that stop, at 18:01, and lasts an hour, to 19:01.
            QCOMPARE(form.StartTimeComboBox->time(), QTime(18, 1));
            QCOMPARE(form.StartDateComboBox->date(), Today().addDays(1));
            QCOMPARE(form.StopTimeComboBox->time(), QTime(19, 1));
            QCOMPARE(form.FrequencyComboBox->currentText(), QStringLiteral("One Time Only"));
            QVERIFY(!form.FrequencyStopDateComboBox->isEnabled());
            QVERIFY(form.DoNothingRadioButton->isChecked());
            ClickFinish(form);
        });
        QVERIFY(AddScheduleItem(context_));
        const QList<QByteArray> lines = ListLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(FieldOf(Field::ItemNumber, QString::fromUtf8(lines[1])), QStringLiteral("5"));
        QCOMPARE(FieldOf(Field::ScheduleName, QString::fromUtf8(lines[1])),
                 QStringLiteral("New Scheduled Recording-1"));
    }

    // The proposal normally lasts one hour, but not at every time of day: a start of 22:57 stops
    // at 23:57, while a start of 22:58 is given two hours and stops at 00:58. From 23:30 it is one
    // hour again, to 00:30 the next day. The rows sit on both sides of that step.
    void proposedTimes_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("stopDayOffset");
        QTest::addColumn<QTime>("stop");
        // The proposed start is a minute after now.
        QTest::newRow("22:57 starts 22:58, stops 00:58 next day") << 22 << 57 << 1 << QTime(0, 58);
        QTest::newRow("22:56 starts 22:57, stops 23:57") << 22 << 56 << 0 << QTime(23, 57);
        QTest::newRow("23:29 starts 23:30, stops 00:30 next day") << 23 << 29 << 1 << QTime(0, 30);
        QTest::newRow("09:00 starts 09:01, stops 10:01") << 9 << 0 << 0 << QTime(10, 1);
    }

    void proposedTimes() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, stopDayOffset);
        QFETCH(QTime, stop);
        // The last day of January tests the month arithmetic. A stop on 31 January gives 28
        // February as the frequency stop date, while a stop just after midnight falls on 1
        // February and gives 1 March.
        const QDate day(2031, 1, 31);
        bool read = false;
        // The time passed in is 17.2 seconds past the minute. The expected start has exactly 17
        // seconds, so the fraction is dropped but the seconds are kept and not rounded down to the
        // minute.
        const TScheduleRecord item =
            ProposedNewItem(scheduler_->Rows(), At(day, hour, minute, 17) + 0.2 / 86400.0, read);
        QVERIFY(read);
        QCOMPARE(item.StartDateTime, AddTimeUnits(At(day, hour, minute, 17), TimeUnit::Minutes, 1));
        QCOMPARE(item.StopDateTime, At(day.addDays(stopDayOffset), stop.hour(), stop.minute(), 17));
        // A month after the stop, clipped to the month's length.
        QCOMPARE(item.FrequencyStopDate, At(day.addDays(stopDayOffset).addMonths(1), 0, 0));
        QCOMPARE(item.ScheduleName, QStringLiteral("New Scheduled Recording"));
        QCOMPARE(item.WeekDays, 127);
    }

    // ---------------------------------------------------------------------------------------------
    // Changing replaces the item's line and nothing else.

    void changeReplacesOnlyItsLine() {
        // Three items with the changed one in the middle, so damage to the line before or after it
        // would be seen.
        Seed(Item(QStringLiteral("1"), QStringLiteral("Morning Show"), 6));
        TScheduleRecord second = Item(QStringLiteral("2"), QStringLiteral("Quiz Hour"), 12);
        second.Frequency = QLatin1String(FrequencyText::kDaily);
        second.LaunchAction = kLaunchUrl;
        second.LaunchUrl = QStringLiteral("https://quiz.example/");
        Seed(second);
        Seed(Item(QStringLiteral("3"), QStringLiteral("Late Jazz"), 22));
        // The list file counts items from 0 and the rows count from 1, so index 1 here and row 2
        // below are the same item.
        QVERIFY(listFile_->UpdateItemStatus(1, QLatin1String(EventText::kRecordedSuccessfully)) == 0);
        // Both flags are set by hand so that the checks at the end can show that a finished change
        // clears them.
        scheduler_->Rows().StatusAt(2).Launched = true;
        scheduler_->Rows().StatusAt(2).HasError = true;
        // Taken after the status update, because the changed line is expected to carry over the
        // last result written there.
        const QList<QByteArray> before = ListLines();

        bool sawBeingEdited = false;
        Driver().Then([&](QWidget* dialog) {
            TScheduledEntryForm& form = *AsForm(dialog);
            // Has to be read while the dialog is open, since the mark is gone once
            // ChangeScheduleItem() has returned.
            sawBeingEdited = scheduler_->Rows().RowAt(2).status.BeingEdited;
            QCOMPARE(form.windowTitle(), QStringLiteral("Edit Scheduled Recording Event(2)"));
            QCOMPARE(form.NameEdit->text(), QStringLiteral("Quiz Hour"));
            QCOMPARE(form.FrequencyComboBox->currentText(), QStringLiteral("Daily"));
            QVERIFY(form.OpenBrowserRadioButton->isChecked());
            QCOMPARE(form.URLComboBox->currentText(), QStringLiteral("https://quiz.example/"));
            form.NameEdit->setText(QStringLiteral("Quiz Hour Extended"));
            form.StopTimeComboBox->setTime(QTime(13, 30));
            form.ShowPage(TScheduledEntryForm::AudioPropertiesPage);
            form.ChangeQualityButton->click(); // CD -> AM Radio
            ClickFinish(form);
        });
        QVERIFY(ChangeScheduleItem(context_, 2));
        QVERIFY(sawBeingEdited);
        QCOMPARE(messages_.Numbers(), QList<int>{});

        // Starts as a copy of the seeded item, so a field that the dialog altered without being
        // asked would make the line comparison fail.
        TScheduleRecord expected = second;
        expected.ScheduleName = QStringLiteral("Quiz Hour Extended");
        expected.StopDateTime = At(Today().addDays(1), 13, 30);
        expected.Quality = QStringLiteral("AM Radio");
        const QList<QByteArray> after = ListLines();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after[0], before[0]);
        QCOMPARE(after[2], before[2]);
        QCOMPARE(after[1], ChangedItemLine(expected, QString::fromUtf8(before[1])).toUtf8());
        // The last result stays; field 8 takes it, so the item reads back as pending.
        QCOMPARE(FieldOf(Field::LastResult, QString::fromUtf8(after[1])),
                 QStringLiteral("Recorded Successfully"));
        QCOMPARE(FieldOf(Field::RecordedFile, QString::fromUtf8(after[1])), QString());

        const auto& row = scheduler_->Rows().RowAt(2);
        QVERIFY(!row.status.BeingEdited);
        QVERIFY(!row.status.Launched);
        QVERIFY(!row.status.HasError);
        QCOMPARE(row.status.StatusCode, int(kStatusPending));
        QCOMPARE(row.record.ScheduleName, QStringLiteral("Quiz Hour Extended"));
        // Rows start at 1, so 0 means not found. The lookup by name must follow the new name and
        // forget the old one.
        QCOMPARE(scheduler_->Rows().FindRowByName(QStringLiteral("Quiz Hour Extended"), -1), 2);
        QCOMPARE(scheduler_->Rows().FindRowByName(QStringLiteral("Quiz Hour"), -1), 0);
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<bool>("escape");
        QTest::newRow("add, Cancel") << true << false;
        QTest::newRow("add, Escape") << true << true;
        QTest::newRow("change, Cancel") << false << false;
        QTest::newRow("change, Escape") << false << true;
    }

    // Changes are typed in before the dialog is left, so there is something that could wrongly
    // reach the file or the rows.
    void cancelChangesNothing() {
        QFETCH(bool, adding);
        QFETCH(bool, escape);
        Seed(Item(QStringLiteral("1"), QStringLiteral("Morning Show"), 6));
        Seed(Item(QStringLiteral("2"), QStringLiteral("Quiz Hour"), 12));
        const QByteArray before = ListBytes();
        Driver().Then([&](QWidget* dialog) {
            TScheduledEntryForm& form = *AsForm(dialog);
            form.NameEdit->setText(QStringLiteral("Something Else"));
            form.StopTimeComboBox->setTime(QTime(23, 0));
            if (escape)
                QTest::keyClick(form.NameEdit, Qt::Key_Escape);
            else
                QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
        });
        QVERIFY(!(adding ? AddScheduleItem(context_) : ChangeScheduleItem(context_, 2)));
        // Both functions also return false when they refuse to open the dialog. This check makes
        // sure that the dialog did open and was answered.
        QVERIFY(Driver().AllAnswered());
        QCOMPARE(ListBytes(), before);
        QCOMPARE(scheduler_->Rows().ItemRowCount(), 2);
        QCOMPARE(scheduler_->Rows().RowAt(2).record.ScheduleName, QStringLiteral("Quiz Hour"));
        QVERIFY(!scheduler_->Rows().RowAt(2).status.BeingEdited);
    }

    // With one seeded item, row 3 exists but holds nothing and gives message 5. Row 1 does hold an
    // item, but it is marked as recording and gives message 7.
    void changeRefusals_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("message");
        QTest::newRow("empty row") << 3 << false << 5;
        QTest::newRow("recording") << 1 << true << 7;
    }

    void changeRefusals() {
        QFETCH(int, row);
        QFETCH(bool, recording);
        QFETCH(int, message);
        // Runs while the list is still empty, which has a message of its own that takes the place
        // of the one for an empty row.
        QVERIFY(!ChangeScheduleItem(context_, 1));
        QCOMPARE(messages_.Numbers(), QList<int>{6}); // nothing in the list
        messages_.shown.clear();
        Seed(Item(QStringLiteral("1"), QStringLiteral("Morning Show"), 6));
        scheduler_->Rows().StatusAt(1).IsRecording = recording;
        const QByteArray before = ListBytes();
        QVERIFY(!ChangeScheduleItem(context_, row));
        QCOMPARE(messages_.Numbers(), QList<int>{message});
        QCOMPARE(ListBytes(), before);
        QVERIFY(!scheduler_->Rows().RowAt(1).status.BeingEdited);
    }

    void changedDateFormatStopsAddAndChange() {
        Seed(Item(QStringLiteral("1"), QStringLiteral("Morning Show"), 6));
        bool timerStopped = false;
        // The context's hooks replace the real timer and system setting: the first notes that
        // stopping was asked for, the second reports a date format that differs from the one at
        // start-up.
        context_.stopScheduleTimer = [&] { timerStopped = true; };
        context_.startupDateFormat = QStringLiteral("d.M.yyyy");
        context_.currentDateFormat = [] { return QStringLiteral("M/d/yyyy"); };
        QVERIFY(!AddScheduleItem(context_));
        QVERIFY(!ChangeScheduleItem(context_, 1));
        // Adding and changing report the same situation with different numbers, 59 and 10, in the
        // order of the two calls above.
        QCOMPARE(messages_.Numbers(), (QList<int>{59, 10}));
        QCOMPARE(messages_.shown[0].arguments, QStringList{QStringLiteral("Kelvra Record Trial")});
        QVERIFY(timerStopped);
        QVERIFY(Driver().Seen().isEmpty());
        // Only the first letter and the separator count.
        messages_.shown.clear();
        // "M/d/yy" and the current "M/d/yyyy" both begin with M and use a slash, so they count as
        // the same. "d.M.yyyy" above differs in both respects and was refused.
        context_.startupDateFormat = QStringLiteral("M/d/yy");
        Driver().Then([](QWidget* dialog) { AsForm(dialog)->reject(); });
        QVERIFY(!AddScheduleItem(context_));
        QCOMPARE(messages_.Numbers(), QList<int>{});
        QCOMPARE(Driver().Seen().size(), 1);
    }

    // ---------------------------------------------------------------------------------------------
    // The checks on Finish: the message, and the page and control that get the focus.

    void finishChecks_data() {
        // One row for one refusal. "before" runs ahead of building the form and prepares files,
        // items or answers; "setup" runs on the shown form and enters the bad value. The last
        // three columns give the message and where the focus has to land.
        QTest::addColumn<bool>("adding");
        QTest::addColumn<Before>("before");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        const int schedule = TScheduledEntryForm::RecordingSchedulePage;
        const int audio = TScheduledEntryForm::AudioPropertiesPage;
        const int launch = TScheduledEntryForm::LaunchProgramPage;
        const Before nothing = [] {};
        // Captures the text by value because the returned function runs in finishChecks(), after
        // this data function has ended. The rows that use tomorrow copy it for the same reason.
        auto name = [](QString text) {
            return Setup([text](TScheduledEntryForm& f) { f.NameEdit->setText(text); });
        };
        const QDate tomorrow = Today().addDays(1);

        // A name of blanks alone counts as no name.
        QTest::newRow("32 no name") << true << nothing << name(QStringLiteral("   ")) << 32 << schedule
                                    << QStringLiteral("NameEdit");
        QTest::newRow("33 special characters") << true << nothing << name(QStringLiteral("News: today")) << 33
                                               << schedule << QStringLiteral("NameEdit");
        QTest::newRow("194 name too long")
            << true << nothing << name(QString(131, u'n')) << 194 << schedule << QStringLiteral("NameEdit");
        // The folder is already 252 characters long, so an ordinary name goes over the limit. It
        // is changed in the context, which has to happen before the form is built from it.
        QTest::newRow("3 recording path too long")
            << true << Before([this] { context_.defaultRecordingFolder = u'/' + QString(250, u'f') + u'/'; })
            << name(QStringLiteral("Evening News")) << 3 << schedule << QStringLiteral("NameEdit");
        // Opening the file for writing is enough to create it. The check looks for the plain name
        // with the ending in capitals; on a file system that tells case apart, the spelling here
        // matters.
        QTest::newRow("34 recording exists") << true << Before([this] {
            QFile file(recordingsFolder_.filePath(QStringLiteral("Evening News.WAV")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }) << name(QStringLiteral("Evening News"))
                                             << 34 << schedule << QStringLiteral("NameEdit");
        // The seeded item has the number 7 and the new one has 1, which lets finishChecks() see
        // that the message names the item already holding the name. It runs at 03:00, well away
        // from the new item's 10:00.
        QTest::newRow("47 name taken")
            << true << Before([this] { Seed(Item(QStringLiteral("7"), QStringLiteral("Evening News"), 3)); })
            << name(QStringLiteral("Evening News")) << 47 << schedule << QStringLiteral("NameEdit");
        // The answer for the picker is armed before the form exists and waits until the setup step
        // chooses Week Days. Confirming with no day ticked is what Finish then refuses.
        QTest::newRow("38 no week days") << true << Before([] {
            OnWeekDaysPicker([](TSpecialDaysForm& days) {
                days.SetWeekDays(0);
                days.OKButton->click();
            });
        }) << Setup([](TScheduledEntryForm& f) { ChooseFrequency(f, QStringLiteral("Week Days")); })
                                         << 38 << schedule << QStringLiteral("FrequencyComboBox");
        // The stop is placed an hour ahead, so the start is the one time that has passed and the
        // message can be about nothing else.
        QTest::newRow("182 start passed") << true << nothing << Setup([](TScheduledEntryForm& f) {
            SetStart(f, AddTimeUnits(NowLocal(), TimeUnit::Minutes, -2));
            SetStop(f, AddTimeUnits(NowLocal(), TimeUnit::Hours, 1));
        }) << 182 << schedule << QStringLiteral("StartTimeComboBox");
        // This stop also lies before the start, yet 183 is expected and not 48 or 49. The check
        // for a passed time therefore has to run before the checks on the order of start and stop.
        QTest::newRow("183 stop passed") << true << nothing << Setup([](TScheduledEntryForm& f) {
            SetStart(f, AddTimeUnits(NowLocal(), TimeUnit::Hours, 1));
            SetStop(f, AddTimeUnits(NowLocal(), TimeUnit::Minutes, -2));
        }) << 183 << schedule << QStringLiteral("StopTimeComboBox");
        // An existing item gets its own message number for the same mistake, 185 in place of 182.
        // The stop stays at the item's 11:00 tomorrow.
        QTest::newRow("185 start passed, changing") << false << nothing << Setup([](TScheduledEntryForm& f) {
            SetStart(f, AddTimeUnits(NowLocal(), TimeUnit::Minutes, -2));
        }) << 185 << schedule << QStringLiteral("StartTimeComboBox");
        QTest::newRow("186 stop passed, changing") << false << nothing << Setup([](TScheduledEntryForm& f) {
            SetStart(f, AddTimeUnits(NowLocal(), TimeUnit::Hours, 2));
            SetStop(f, AddTimeUnits(NowLocal(), TimeUnit::Minutes, -2));
        }) << 186 << schedule << QStringLiteral("StopTimeComboBox");
        QTest::newRow("48 stop date before start")
            << true << nothing << Setup([tomorrow](TScheduledEntryForm& f) {
                   SetStart(f, At(tomorrow.addDays(2), 10, 0));
                   SetStop(f, At(tomorrow.addDays(1), 11, 0));
               })
            << 48 << schedule << QStringLiteral("StopDateComboBox");
        // Equal times on the same day are refused too: the stop has to be later than the start.
        QTest::newRow("49 stop time not later")
            << true << nothing << Setup([tomorrow](TScheduledEntryForm& f) {
                   SetStart(f, At(tomorrow, 10, 0));
                   SetStop(f, At(tomorrow, 10, 0));
               })
            << 49 << schedule << QStringLiteral("StopTimeComboBox");
        // The frequency is chosen first because that presets the frequency stop date. The item
        // starts tomorrow, so today is one day too early.
        QTest::newRow("50 frequency stop before start")
            << true << nothing << Setup([tomorrow](TScheduledEntryForm& f) {
                   ChooseFrequency(f, QStringLiteral("Daily"));
                   f.FrequencyStopDateComboBox->setDate(tomorrow.addDays(-1));
               })
            << 50 << schedule << QStringLiteral("FrequencyStopDateComboBox");
        // Exactly 1000 hours are already refused. That is 41 days and 16 hours, so from 10:00 the
        // stop lands 42 days later at 02:00. The frequency stop date is moved three months on, so
        // it does not fall before the start.
        QTest::newRow("51 thousand hours") << true << nothing << Setup([tomorrow](TScheduledEntryForm& f) {
            ChooseFrequency(f, QStringLiteral("Monthly"));
            SetStart(f, At(tomorrow, 10, 0));
            SetStop(f, AddTimeUnits(At(tomorrow, 10, 0), TimeUnit::Hours, 1000));
            f.FrequencyStopDateComboBox->setDate(tomorrow.addMonths(3));
        }) << 51 << schedule << QStringLiteral("StopDateComboBox");
        // The limit itself is refused: 10:00 to 10:00 the next day is exactly 24 hours, and a
        // daily item must be shorter.
        QTest::newRow("30 daily of 24 hours") << true << nothing << Setup([tomorrow](TScheduledEntryForm& f) {
            ChooseFrequency(f, QStringLiteral("Daily"));
            SetStart(f, At(tomorrow, 10, 0));
            SetStop(f, At(tomorrow.addDays(1), 10, 0));
        }) << 30 << schedule << QStringLiteral("StopDateComboBox");
        // The same rule for a week: 7 x 24 = 168 hours is already too long for a weekly item.
        QTest::newRow("58 weekly of 168 hours")
            << true << nothing << Setup([tomorrow](TScheduledEntryForm& f) {
                   ChooseFrequency(f, QStringLiteral("Weekly"));
                   SetStart(f, At(tomorrow, 10, 0));
                   SetStop(f, At(tomorrow.addDays(7), 10, 0));
               })
            << 58 << schedule << QStringLiteral("StopDateComboBox");
        // MP3 is ticked first because that fills the lists. Emptying them afterwards gives the
        // state of a machine without such an encoder.
        QTest::newRow("43 no MP3 encoder") << true << nothing << Setup([](TScheduledEntryForm& f) {
            f.MP3RadioButton->setChecked(true);
            f.RecEncoderNamesComboBox->clear();
            f.RecEncoderFormatComboBox->clear();
        }) << 43 << audio << QStringLiteral("RecEncoderNamesComboBox");
        QTest::newRow("44 no MP3 format") << true << nothing << Setup([](TScheduledEntryForm& f) {
            f.MP3RadioButton->setChecked(true);
            f.RecEncoderFormatComboBox->setCurrentIndex(-1);
        }) << 44 << audio << QStringLiteral("RecEncoderFormatComboBox");
        QTest::newRow("54 no program") << true << nothing << Setup([](TScheduledEntryForm& f) {
            f.StartProgramRadioButton->setChecked(true);
            f.PathEdit->clear();
        }) << 54 << launch << QStringLiteral("PathEdit");
        QTest::newRow("55 program missing") << true << nothing << Setup([](TScheduledEntryForm& f) {
            f.StartProgramRadioButton->setChecked(true);
            f.PathEdit->setText(QStringLiteral("/no/such/folder/recorder-helper --now"));
        }) << 55 << launch << QStringLiteral("PathEdit");
        // The path is 301 characters long and no such program exists, but 29 is expected and not
        // 55, so the length is checked before the file is looked for.
        QTest::newRow("29 program text too long") << true << nothing << Setup([](TScheduledEntryForm& f) {
            f.StartProgramRadioButton->setChecked(true);
            f.PathEdit->setText(u'/' + QString(300, u'p'));
        }) << 29 << launch << QStringLiteral("PathEdit");
        QTest::newRow("56 no address") << true << nothing << Setup([](TScheduledEntryForm& f) {
            f.OpenBrowserRadioButton->setChecked(true);
            f.URLComboBox->setEditText(QString());
        }) << 56 << launch << QStringLiteral("URLComboBox");
        // The other item starts at 10:00:00 and this one at 10:00:05. Message 190 is a question,
        // so No is queued; with the sink's usual Yes the dialog would not be held back by it.
        QTest::newRow("190 start too close, No") << true << Before([this, tomorrow] {
            Seed(Item(QStringLiteral("2"), QStringLiteral("Other"), 10));
            messages_.answers = {kResultNo};
        }) << Setup([tomorrow](TScheduledEntryForm& f) {
            f.NameEdit->setText(QStringLiteral("Evening News"));
            SetStart(f, At(tomorrow, 10, 0, 5));
        }) << 190 << schedule << QStringLiteral("StartTimeComboBox");
    }

    void finishChecks() {
        QFETCH(bool, adding);
        QFETCH(Before, before);
        QFETCH(Setup, setup);
        QFETCH(int, message);
        QFETCH(int, page);
        QFETCH(QString, control);
        // Given straight to the form. When adding it is never put in the list, so its own name
        // cannot count as taken; when changing it is seeded as row 1.
        TScheduleRecord item = Item(QStringLiteral("1"), QStringLiteral("Evening News"));
        if (!adding)
            Seed(item);
        before();
        // Built after before() has run, so a changed folder in the context takes effect.
        TScheduledEntryForm form(context_);
        form.Prepare(item, adding ? EntryMode::Add : EntryMode::Change, adding ? -1 : 1);
        form.show();
        setup(form);
        // Finish from another page than the one that needs the correction.
        form.ShowPage((page + 1) % 3);
        ClickFinish(form);
        // Compares the last message. With none shown, the index is -1 and value() gives 0, so the
        // test ends here before last() is called on an empty list.
        QCOMPARE(messages_.Numbers().value(messages_.Numbers().size() - 1), message);
        const ResourceMessage& shown = messages_.shown.last();
        if (message != 190) {
            QCOMPARE(shown.flags, MessageFlags::kOk | MessageFlags::kIconWarning);
            QCOMPARE(shown.appendCode, true);
            // The argument is the number of the item the message is about: the item in the dialog,
            // which is 1, except for a taken name, where it is the other item, 7.
            QCOMPARE(shown.arguments, QStringList{message == 47 ? QStringLiteral("7") : QStringLiteral("1")});
        }
        QVERIFY(form.isVisible());
        // Rejected is also the result of a dialog that has not been closed, so it is the visible
        // form above that shows the refusal kept it open.
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(form.CurrentPage(), page);
        // Asks the form for its focus widget and not the application, so the answer does not
        // depend on the window being active. It is retried because the focus may arrive later.
        QTRY_VERIFY(form.focusWidget() && form.focusWidget()->objectName() == control);
    }

    // Corrected after a refusal, the same dialog finishes with everything else kept.
    void finishAfterCorrection() {
        TScheduledEntryForm form(context_);
        form.Prepare(Item(QStringLiteral("1"), QStringLiteral("Evening News")), EntryMode::Add, -1);
        form.show();
        form.NameEdit->setText(QStringLiteral("Evening: News"));
        form.StopTimeComboBox->setTime(QTime(11, 40));
        ClickFinish(form);
        QCOMPARE(messages_.Numbers(), QList<int>{33});
        QCOMPARE(form.StopTimeComboBox->time(), QTime(11, 40));
        form.NameEdit->setText(QStringLiteral("Evening News"));
        QTest::keyClick(form.NameEdit, Qt::Key_Return); // Enter = Finish
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // An empty record, so the stop time compared below can have come from nowhere but the
        // controls.
        TScheduleRecord record;
        form.CopyInto(record);
        QCOMPARE(record.StopDateTime, At(Today().addDays(1), 11, 40));
    }

    // ---------------------------------------------------------------------------------------------
    // Enabling rules and the audio page.

    void enablingRules() {
        TScheduledEntryForm form(context_);
        TScheduleRecord item = Item(QStringLiteral("1"), QStringLiteral("Evening News"));
        form.Prepare(item, EntryMode::Add, -1);
        form.show();
        QVERIFY(!form.BackButton->isEnabled());
        QVERIFY(form.NextButton->isEnabled());
        QTest::mouseClick(form.NextButton, Qt::LeftButton);
        QCOMPARE(form.CurrentPage(), 1);
        QTest::mouseClick(form.NextButton, Qt::LeftButton);
        QCOMPARE(form.CurrentPage(), 2);
        QVERIFY(!form.NextButton->isEnabled());
        QVERIFY(form.BackButton->isEnabled());
        form.ScheduleEntryElementList->setCurrentRow(0);
        QCOMPARE(form.CurrentPage(), 0);

        // Frequency: the stop date is enabled for periodic items and preset from the start date.
        const QDate start = form.StartDateComboBox->date();
        // Monthly stands between Daily and Weekly on purpose. Those two both preset seven days, so
        // directly after each other the second would pass even if choosing it did nothing.
        for (const auto& [frequency, expected] : {std::pair{QStringLiteral("Daily"), start.addDays(7)},
                                                  std::pair{QStringLiteral("Monthly"), start.addMonths(1)},
                                                  std::pair{QStringLiteral("Weekly"), start.addDays(7)}}) {
            ChooseFrequency(form, frequency);
            QVERIFY(form.FrequencyStopDateComboBox->isEnabled());
            QCOMPARE(form.FrequencyStopDateComboBox->date(), expected);
        }
        ChooseFrequency(form, QStringLiteral("One Time Only"));
        QVERIFY(!form.FrequencyStopDateComboBox->isEnabled());
        QCOMPARE(form.StartDateDayLabel->text(),
                 QLocale().toString(start, QStringLiteral("dddd, MMMM d, yyyy")));

        // Launch page.
        form.PathEdit->clear();
        form.DoNothingRadioButton->setChecked(true);
        // The element type has to be written out, because the controls have different pointer
        // types and the list could not be deduced from them.
        for (QWidget* w : std::initializer_list<QWidget*>{form.URLComboBox, form.PathEdit, form.BrowseButton,
                                                          form.TestButton})
            QVERIFY(!w->isEnabled());
        form.StartProgramRadioButton->setChecked(true);
        QVERIFY(form.PathEdit->isEnabled() && form.BrowseButton->isEnabled());
        QVERIFY(!form.URLComboBox->isEnabled());
        // Choosing to start a program is not enough for the Test button while the path is empty;
        // it follows the text, as the next two lines show.
        QVERIFY(!form.TestButton->isEnabled());
        form.PathEdit->setText(QStringLiteral("/bin/true"));
        QVERIFY(form.TestButton->isEnabled());
        form.OpenBrowserRadioButton->setChecked(true);
        QVERIFY(form.URLComboBox->isEnabled() && !form.PathEdit->isEnabled());
        form.URLComboBox->setEditText(QString());
        QVERIFY(!form.TestButton->isEnabled());
        QCOMPARE(form.URLComboBox->itemText(0), QStringLiteral("https://radio.example/stream"));

        // Audio page: quality steps CD -> AM Radio -> FM Radio -> CD with its parameters.
        QCOMPARE(form.QualityLabel->text(), QStringLiteral("CD"));
        QCOMPARE(form.RecParamLabel->text(), QStringLiteral("16 Bits, 44100 Hz"));
        const std::pair<QString, QString> steps[] = {
            {QStringLiteral("AM Radio"), QStringLiteral("8 Bits, 11025 Hz")},
            {QStringLiteral("FM Radio"), QStringLiteral("16 Bits, 22050 Hz")},
            {QStringLiteral("CD"), QStringLiteral("16 Bits, 44100 Hz")}};
        // Three clicks go once round and end on CD again, so the last step also checks the wrap
        // and the tests on the formats below begin with CD.
        for (const auto& [quality, parameters] : steps) {
            form.ChangeQualityButton->click();
            QCOMPARE(form.QualityLabel->text(), quality);
            QCOMPARE(form.RecParamLabel->text(), parameters);
        }
        form.WaveRadioButton->setChecked(true);
        QVERIFY(!form.RecEncoderNamesComboBox->isEnabled() && !form.RecEncoderFormatComboBox->isEnabled());
        form.WMARadioButton->setChecked(true);
        QVERIFY(form.RecEncoderNamesComboBox->isEnabled() && form.RecEncoderFormatComboBox->isEnabled());
        QVERIFY(form.RecEncoderNamesComboBox->count() > 0);
        QCOMPARE(form.RecEncoderNamesComboBox->currentIndex(), 0);
        QCOMPARE(form.RecEncoderFormatComboBox->currentIndex(), 0);
        // Changing the channels refills the formats and keeps the chosen position.
        const int last = form.RecEncoderFormatComboBox->count() - 1;
        // The last position is the hardest to keep. If one channel setting has five formats and
        // the other three, position 4 no longer exists and the last one, min(4, 2) = 2, is
        // expected.
        form.RecEncoderFormatComboBox->setCurrentIndex(last);
        form.StereoCheckBox->toggle();
        QCOMPARE(form.RecEncoderFormatComboBox->currentIndex(),
                 std::min(last, form.RecEncoderFormatComboBox->count() - 1));

        // The source button steps through the device's sources, wraps, and remembers the choice.
        const QStringList sources = mixer_.RecordSourceNames();
        QCOMPARE(form.RecSrcLabel->text(), sources.value(0));
        // Runs once per source, and the last step has to show the first source again: with three
        // sources the indexes are 1, 2 and 0.
        for (int step = 1; step <= sources.size(); ++step) {
            form.RecDeviceButton->click();
            QCOMPARE(form.RecSrcLabel->text(), sources.value(step % sources.size()));
            // Begins at -1, which is no source index, so a setting that was not written cannot
            // pass for source 0. The choice is stored on the click, without Finish.
            std::int32_t stored = -1;
            QCOMPARE(ReadSettingInteger(settings::kRecordSettingSection, settings::kRecSource, stored), 0);
            QCOMPARE(stored, step % static_cast<int>(sources.size()));
        }
        QCOMPARE(form.InputDevicesComboBox->itemText(0), Device0());
        QCOMPARE(messages_.Numbers(), QList<int>{});
    }

    // Dates in the locale's short format (with the full year), times by the 12/24-hour setting.
    void dateAndTimeFormats_data() {
        QTest::addColumn<bool>("clock12Hour");
        QTest::addColumn<QString>("time");
        QTest::newRow("24-hour") << false << QStringLiteral("13:05:09");
        QTest::newRow("12-hour") << true << QStringLiteral("01:05:09 PM");
    }

    void dateAndTimeFormats() {
        QFETCH(bool, clock12Hour);
        QFETCH(QString, time);
        // Keeps the default locale so that it can be set back at the end. The inner block closes
        // the form while the German locale is still in force.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        context_.clock12Hour = clock12Hour;
        {
            TScheduledEntryForm form(context_);
            TScheduleRecord item = Item(QStringLiteral("1"), QStringLiteral("Evening News"));
            item.StartDateTime = At(QDate(2031, 3, 5), 13, 5, 9);
            form.Prepare(item, EntryMode::Add, -1);
            QCOMPARE(form.StartDateComboBox->text(), QStringLiteral("05.03.2031"));
            QCOMPARE(form.StartTimeComboBox->text(), time);
            // Day and month names follow the locale, but their order does not: the label keeps its
            // pattern of weekday, month, day and year.
            QCOMPARE(form.StartDateDayLabel->text(), QStringLiteral("Mittwoch, März 5, 2031"));
            // What the item gets is what the controls show.
            TScheduleRecord shown;
            form.CopyInto(shown);
            QCOMPARE(shown.StartDateTime, At(QDate(2031, 3, 5), 13, 5, 9));
        }
        QLocale::setDefault(previous);
    }

    // Finish remembers the audio and launch choices for the next new item.
    void finishStoresTheDefaults() {
        TScheduledEntryForm form(context_);
        form.Prepare(Item(QStringLiteral("1"), QStringLiteral("Evening News")), EntryMode::Add, -1);
        form.show();
        form.ChangeQualityButton->click();
        form.StereoCheckBox->setChecked(false);
        form.WMARadioButton->setChecked(true);
        form.StartProgramRadioButton->setChecked(true);
        form.PathEdit->setText(QStringLiteral("/bin/true --version"));
        ClickFinish(form);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QString quality, path, encoder;
        // The starting values are the opposite of what is expected, stereo 1 against 0 or WMA 0
        // against 1, so a setting that was never stored makes the comparison fail.
        std::int32_t stereo = 1, action = 0, wma = 0, mp3 = 1, wav = 1;
        ReadSettingString(settings::kRecordSettingSection, settings::kRecQuality, quality);
        ReadSettingString(settings::kRecordSettingSection, settings::kRecProgramPath, path);
        ReadSettingInteger(settings::kRecordSettingSection, settings::kRecStereo, stereo);
        ReadSettingInteger(settings::kRecordSettingSection, settings::kRecPreAction, action);
        ReadSettingInteger(settings::kRecordAsSection, settings::kRecordAsWma, wma);
        ReadSettingInteger(settings::kRecordAsSection, settings::kRecordAsMp3, mp3);
        ReadSettingInteger(settings::kRecordAsSection, settings::kRecordAsWav, wav);
        ReadSettingString(settings::kEncoderSection, settings::kEncoderName, encoder);
        QCOMPARE(quality, QStringLiteral("AM Radio"));
        QCOMPARE(path, QStringLiteral("/bin/true --version"));
        QCOMPARE(stereo, 0);
        QCOMPARE(action, 2);
        // The three formats are stored as separate flags. Besides setting the chosen one, Finish
        // has to set the other two to 0.
        QCOMPARE((QList<int>{wav, mp3, wma}), (QList<int>{0, 0, 1}));
        QCOMPARE(encoder, form.RecEncoderNamesComboBox->currentText());

        // The next proposal takes them.
        Driver().Then([](QWidget* dialog) {
            TScheduledEntryForm& next = *AsForm(dialog);
            // This dialog comes from AddScheduleItem(), which builds a new proposal, so the values
            // can have reached it just through the stored settings.
            QCOMPARE(next.QualityLabel->text(), QStringLiteral("AM Radio"));
            QVERIFY(!next.StereoCheckBox->isChecked());
            QVERIFY(next.WMARadioButton->isChecked());
            QCOMPARE(next.PathEdit->text(), QStringLiteral("/bin/true --version"));
            next.reject();
        });
        QVERIFY(!AddScheduleItem(context_));
        QVERIFY(Driver().AllAnswered());
    }

    void mixerNotReadyRefusesAdding() {
        MixerControl notOpened; // never initialised: not ready
        // The local mixer is used for this one call. init() points the context back to the shared
        // mixer for the next test.
        context_.mixer = &notOpened;
        QVERIFY(!AddScheduleItem(context_));
        QCOMPARE(messages_.Numbers(), QList<int>{60});
        QVERIFY(messages_.shown[0].appendCode);
    }

    // A changed item whose device name no longer matches is shown with a warning on the current one.
    void changedDeviceWarns() {
        TScheduleRecord item = Item(QStringLiteral("1"), QStringLiteral("Evening News"));
        item.DeviceName = QStringLiteral("A card that was unplugged");
        // The index is still 0 and valid, but the stored name does not match that device. It is
        // the name that tells the dialog that the device has changed.
        Seed(item);
        Driver().Then([](QWidget* dialog) { AsForm(dialog)->reject(); });
        QVERIFY(!ChangeScheduleItem(context_, 1));
        QCOMPARE(messages_.Numbers(), QList<int>{101});
    }

    // ---------------------------------------------------------------------------------------------
    // A dropped address opens the dialog on the launch page with that address.

    void droppedAddressOpensTheLaunchPage() {
        // The quotes and the ampersand are there to test the way through the list line: the field
        // read back has to equal the text that was dropped.
        const QString address = QStringLiteral("https://radio.example/show?id=7&x=\"y\"");
        Driver().Then([&](QWidget* dialog) {
            TScheduledEntryForm& form = *AsForm(dialog);
            QCOMPARE(form.CurrentPage(), int(TScheduledEntryForm::LaunchProgramPage));
            QVERIFY(form.OpenBrowserRadioButton->isChecked());
            QCOMPARE(form.URLComboBox->currentText(), address);
            QCOMPARE(form.focusWidget(), form.URLComboBox);
            // Enter is pressed in the address box itself, because the dialog has to finish from
            // there and not let the editable box keep the key.
            QTest::keyClick(form.URLComboBox, Qt::Key_Enter);
            if (form.isVisible()) // Enter did not finish: close it, the check below fails
                form.reject();
        });
        QVERIFY(AddScheduleItem(context_, address));
        const QString line = QString::fromUtf8(ListLines().value(0));
        QCOMPARE(FieldOf(Field::LaunchAction, line), QStringLiteral("1"));
        QCOMPARE(FieldOf(Field::LaunchUrl, line), address);
        QCOMPARE(urls_.value(0), address);
        // Reads the settings back to show that the history was saved, and in the same order as the
        // list in memory.
        QStringList saved;
        ReadSettingSectionValues(settings::kUrlSection, saved);
        QCOMPARE(saved, urls_);
    }

    // ---------------------------------------------------------------------------------------------
    // The Test button.

    void testButtonStartsProgramWithoutShell() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Folder and program have blanks and quotes in their names, while the path is entered
        // below without quoting. The form has to find out by itself where the program ends and its
        // arguments begin.
        const QString programFolder = folder.filePath(QStringLiteral("my \"tools\" folder"));
        QVERIFY(QDir().mkpath(programFolder));
        const QString output = folder.filePath(QStringLiteral("arguments.txt"));
        const QString program = programFolder + QStringLiteral("/write arguments");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes one argument per line to a .part file and renames it when finished.
        // The test waits for the final name, so it cannot read a half-written file.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output.toUtf8() +
                     ".part\"\nmv \"" + output.toUtf8() + ".part\" \"" + output.toUtf8() + "\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));

        TScheduledEntryForm form(context_);
        form.Prepare(Item(QStringLiteral("1"), QStringLiteral("Evening News")), EntryMode::Add, -1);
        form.show();
        form.StartProgramRadioButton->setChecked(true);
        form.PathEdit->setText(program + QStringLiteral(" plain \"two words\" $HOME ;touch `x` |"));
        // The text holds a variable, a semicolon, backquotes and a pipe. Each has to arrive as a
        // plain argument, which shows that no shell reads the line; the quoted "two words" stays a
        // single argument without its quotes.
        QTest::mouseClick(form.TestButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 20000);
        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("plain"), QStringLiteral("two words"), QStringLiteral("$HOME"),
                              QStringLiteral(";touch"), QStringLiteral("`x`"), QStringLiteral("|")}));
        QCOMPARE(messages_.Numbers(), QList<int>{});

        // A program that is not there is reported, and nothing starts.
        form.PathEdit->setText(programFolder + QStringLiteral("/not there --now"));
        QTest::mouseClick(form.TestButton, Qt::LeftButton);
        QCOMPARE(messages_.Numbers(), QList<int>{184});
        QCOMPARE(messages_.shown[0].flags, MessageFlags::kOk | MessageFlags::kIconWarning);
    }

    void testButtonOpensAddressWithTheDesktopHandler() {
        // A stand-in for the desktop's web browser, registered the ways the desktop looks for one
        // (in a folder without blanks: $BROWSER is a command line).
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kr-browser-XXXXXX"));
        QVERIFY(folder.isValid());
        const QString output = folder.filePath(QStringLiteral("opened.txt"));
        const QString handler = folder.filePath(QStringLiteral("stand-in-browser"));
        QFile script(handler);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // As in the test above, the final name appears by renaming, so once the file exists it is
        // complete.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + output.toUtf8() + ".part\"\nmv \"" +
                     output.toUtf8() + ".part\" \"" + output.toUtf8() + "\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        // Removed so that BROWSER is the one variable naming a browser for this process.
        qunsetenv("DEFAULT_BROWSER");
        qputenv("BROWSER", handler.toUtf8());
        // Relies on XDG_DATA_HOME being set for the run; without it the path would be
        // /applications at the root of the file system.
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(applications));
        QFile entry(applications + QStringLiteral("/kr-stand-in-browser.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + handler.toUtf8() +
                    " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        entry.close();
        // Done just where xdg-mime is installed, since it may be what decides the handler there.
        // Elsewhere the variable and the desktop entry are what point to the script.
        if (const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
            !xdgMime.isEmpty())
            for (const char* scheme : {"x-scheme-handler/http", "x-scheme-handler/https"})
                QCOMPARE(QProcess::execute(xdgMime, {QStringLiteral("default"),
                                                     QStringLiteral("kr-stand-in-browser.desktop"),
                                                     QLatin1String(scheme)}),
                         0);

        TScheduledEntryForm form(context_);
        form.Prepare(Item(QStringLiteral("1"), QStringLiteral("Evening News")), EntryMode::Add, -1);
        form.show();
        form.OpenBrowserRadioButton->setChecked(true);
        // The ampersand would split a command if the address went through a shell unquoted; the
        // script has to receive the address whole and as one argument.
        const QString address = QStringLiteral("https://radio.example/live?show=jazz&day=fri");
        form.URLComboBox->setEditText(address);
        QTest::mouseClick(form.TestButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 20000);
        QFile opened(output);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(opened.readAll()).trimmed(), address);
    }

    // ---------------------------------------------------------------------------------------------
    // With the scheduler ticking: an item open in the dialog is not started when its start passes;
    // finished with a start still ahead, it records.

    void editedItemWaitsThenRecords() {
        SchedulerHooks& hooks = scheduler_->Hooks();
        // Devices with a negative index are left out, so the scheduler sees names of real inputs
        // only.
        hooks.inputDeviceNames = [this] {
            QStringList names;
            for (const TInputDeviceStruct& device : devices_.InputDevices())
                if (device.index >= 0)
                    names << device.name;
            return names;
        };
        // The device has to be selected before its source. The result is 0 for success, 26 when
        // the device cannot be selected and 63 when its source cannot.
        hooks.selectDeviceAndSource = [this](int device, int source) {
            if (mixer_.SelectInputDeviceIndex(device) != 0)
                return 26;
            return mixer_.SelectRecordSource(source) == 0 ? 0 : 63;
        };
        // Selects the device first, because the source list is filled for the mixer's current
        // device. A failure counts as no sources.
        hooks.recordSourceCount = [this](int device) {
            if (mixer_.SelectInputDeviceIndex(device) != 0 || !mixer_.FillRecordSourceList())
                return 0;
            return static_cast<int>(mixer_.RecordSourceNames().size());
        };
        const QString folder = recordingsFolder_.path() + u'/';
        hooks.recordingsFolder = [folder] { return folder; };
        // The real scheduler slots are driven by these timers. A tick every 100 ms is short
        // against the start times, which are whole seconds.
        QTimer scheduleTimer, levelTimer;
        scheduleTimer.setInterval(100);
        levelTimer.setInterval(300);
        scheduler_->AttachTimers(&scheduleTimer, &levelTimer);
        connect(&scheduleTimer, &QTimer::timeout, scheduler_.get(), &Scheduler::ScheduleRecordingTimerTimer);
        connect(&levelTimer, &QTimer::timeout, scheduler_.get(),
                &Scheduler::ScheduleRecordLevelAndBlinkTimerTimer);
        QStringList started;
        connect(scheduler_.get(), &Scheduler::recordingStarted, this,
                [&started](int, const QString& path) { started << path; });

        // Starts 3 s from now, so its start passes while the dialog is open.
        const TDateTime now = DropMilliseconds(NowLocal());
        TScheduleRecord item = Item(QStringLiteral("1"), QStringLiteral("Live Set"));
        // Built from a time without milliseconds, because the dialog's controls hold whole
        // seconds. The stop after 6 seconds is still ahead when the dialog has waited for 5.
        item.StartDateTime = AddTimeUnits(now, TimeUnit::Seconds, 3);
        item.StopDateTime = AddTimeUnits(now, TimeUnit::Seconds, 6);
        item.RecordSourceIndex = 0;
        Seed(item);
        scheduleTimer.start();

        TDateTime newStart = 0;
        Driver().Then([&](QWidget* dialog) {
            TScheduledEntryForm& form = *AsForm(dialog);
            // Wait past the start (and the engine's early start) with the dialog open.
            QTest::qWait(5000);
            // qWait() keeps the event loop running, so the schedule timer ticks on behind the
            // dialog. The start at 3 seconds has passed by now, and the mark for being edited is
            // what must have held the item back.
            QVERIFY(NowLocal() > item.StartDateTime);
            QVERIFY(scheduler_->Rows().RowAt(1).status.BeingEdited);
            QVERIFY(!scheduler_->Rows().RowAt(1).status.IsRecording);
            QVERIFY(started.isEmpty());
            // The new start is counted from now, after the wait, and lies five seconds ahead so
            // that Finish does not refuse it as passed.
            newStart = AddTimeUnits(DropMilliseconds(NowLocal()), TimeUnit::Seconds, 5);
            SetStart(form, newStart);
            SetStop(form, AddTimeUnits(newStart, TimeUnit::Seconds, 3));
            ClickFinish(form);
        });
        QVERIFY(ChangeScheduleItem(context_, 1));
        QCOMPARE(messages_.Numbers(), QList<int>{});
        QVERIFY(!scheduler_->Rows().RowAt(1).status.BeingEdited);
        // Exactly one start is expected, the one after the change. A start at the old time would
        // have been noticed inside the dialog.
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 15000);
        // Allows for the engine beginning a little early, up to three seconds; more than that
        // would mean that the new start was ignored.
        QVERIFY2(NowLocal() > AddTimeUnits(newStart, TimeUnit::Seconds, -3), "started long before its start");
        QTRY_VERIFY_WITH_TIMEOUT(!scheduler_->Rows().RowAt(1).status.IsRecording, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(scheduler_->Rows().RowAt(1).status.StatusCode, int(kStatusDone), 5000);
        scheduleTimer.stop();

        // The file holds the three seconds from the new start to the new stop.
        const QString path = started.constFirst();
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QProcess soxi;
        soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), path});
        QVERIFY(soxi.waitForFinished(20000));
        const double seconds = QString::fromUtf8(soxi.readAllStandardOutput()).trimmed().toDouble();
        // The length should be 3 seconds. The range from 2.0 to 4.5 leaves room for starting and
        // stopping, and output that is no number reads as 0 and fails.
        QVERIFY2(seconds > 2.0 && seconds < 4.5, qPrintable(QString::number(seconds)));
        QCOMPARE(FieldOf(Field::LastResult, QString::fromUtf8(ListLines().value(0))),
                 QStringLiteral("Recorded Successfully"));
    }

    // ---------------------------------------------------------------------------------------------
    // Keyboard and accessibility.

    void everyControlHasItsAccessibleName() {
        TScheduledEntryForm form(context_);
        form.Prepare(Item(QStringLiteral("1"), QStringLiteral("Evening News")), EntryMode::Add, -1);
        form.show();
        // Pairs the object name, by which the widget is looked up, with the name a screen reader
        // should give it. Renaming a control in the form means changing its entry here.
        const std::pair<const char*, const char*> controls[] = {
            {"ScheduleEntryElementList", "Pages"},
            {"BackButton", "Back"},
            {"NextButton", "Next"},
            {"FinishButton", "Finish"},
            {"CancelBtn", "Cancel"},
            {"URLHelpButton", "Help"},
            {"NameEdit", "Schedule Name"},
            {"StartDateComboBox", "Start Date"},
            {"StartTimeComboBox", "Start Time"},
            {"StopDateComboBox", "Stop Date"},
            {"StopTimeComboBox", "Stop Time"},
            {"FrequencyComboBox", "Frequency"},
            {"FrequencyStopDateComboBox", "Frequency Stop Date"},
            {"InputDevicesComboBox", "Recording Device"},
            {"RecDeviceButton", "Change Recording Source"},
            {"ChangeQualityButton", "Change Record Quality"},
            {"StereoCheckBox", "Stereo"},
            {"WaveRadioButton", "WAV"},
            {"MP3RadioButton", "MP3"},
            {"WMARadioButton", "WMA"},
            {"RecEncoderNamesComboBox", "Encoder"},
            {"RecEncoderFormatComboBox", "Format"},
            {"HelpOnRecSourceButton", "Setting the Record Source"},
            {"DoNothingRadioButton", "Do Nothing Special"},
            {"OpenBrowserRadioButton", "Open Browser with a URL"},
            {"StartProgramRadioButton", "Start Program"},
            {"URLComboBox", "URL"},
            {"PathEdit", "Program"},
            {"BrowseButton", "Browse..."},
            {"TestButton", "Test"},
            {"SystemShutdownCheckBox", "System Shutdown"},
        };
        for (int page = 0; page < 3; ++page) {
            form.ShowPage(page);
            for (const auto& [objectName, accessibleName] : controls) {
                auto* widget = form.findChild<QWidget*>(QLatin1String(objectName));
                QVERIFY2(widget, objectName);
                // A control on another page is hidden and passed over in this round. Its turn
                // comes when the loop shows its page, which is why all three pages are visited.
                if (!widget->isVisible())
                    continue;
                // Found from the dialog's accessible tree by its name, and it is that widget.
                QAccessibleInterface* found =
                    FindByName(QAccessible::queryAccessibleInterface(&form), QLatin1String(accessibleName));
                if (!found)
                    DumpNames(QAccessible::queryAccessibleInterface(&form), 0);
                QVERIFY2(found, accessibleName);
                // Finding the name is not enough: if another widget carried the same name and came
                // earlier in the tree, the search would return that one and this comparison would
                // fail.
                QCOMPARE(found->object(), widget);
            }
        }
    }

    void keyboardOrderAndAccelerators() {
        TScheduledEntryForm form(context_);
        form.Prepare(Item(QStringLiteral("1"), QStringLiteral("Evening News")), EntryMode::Add, -1);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.NameEdit);
        // Tab walks the schedule page in reading order.
        // (Tab first walks the sections of a date or time, as everywhere on the desktop.)
        const QList<QWidget*> order = {
            form.StartDateComboBox, form.StartTimeComboBox, form.StopDateComboBox, form.StopTimeComboBox,
            form.FrequencyComboBox, form.NextButton}; // the frequency stop date is off for one-time items
        for (QWidget* expected : order) {
            QWidget* from = QApplication::focusWidget();
            // One control may need several presses, as a date moves from day to month to year
            // before the focus leaves it. The loop ends as soon as the focus has moved, so it
            // cannot skip a control; after four presses it gives up.
            for (int press = 0; press < 4 && QApplication::focusWidget() == from; ++press)
                QTest::keyClick(from, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // Alt+N is Next; the audio page then takes the keyboard. (The offscreen platform may drop
        // the window's activation between steps; accelerators need an active window.)
        auto press = [&form](Qt::Key key) {
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QTest::keyClick(form.focusWidget(), key, Qt::AltModifier);
        };
        press(Qt::Key_N);
        QCOMPARE(form.CurrentPage(), 1);
        press(Qt::Key_Q); // Change Record &Quality
        QTRY_COMPARE(form.QualityLabel->text(), QStringLiteral("AM Radio"));
        press(Qt::Key_B); // &Back
        QCOMPARE(form.CurrentPage(), 0);
        // The key belongs to the label, which passes the focus on to its edit field. It works here
        // because the first page was brought back just above.
        press(Qt::Key_M); // Schedule Na&me
        QCOMPARE(form.focusWidget(), form.NameEdit);
        QTest::keyClick(form.focusWidget(), Qt::Key_Escape);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
    }

    void weekDaysPicker() {
        Driver().Then([](QWidget* dialog) {
            auto* days = qobject_cast<TSpecialDaysForm*>(dialog);
            QCOMPARE(days->windowTitle(), QStringLiteral("Days"));
            QVERIFY(days->DayCheckBoxes[0]->isChecked());  // Sunday
            QVERIFY(!days->DayCheckBoxes[1]->isChecked()); // Monday
            QVERIFY(days->DayCheckBoxes[6]->isChecked());  // Saturday
            QCOMPARE(days->DayCheckBoxes[3]->text(), QStringLiteral("Wednesday"));
            days->DayCheckBoxes[0]->setChecked(false);
            days->DayCheckBoxes[3]->setChecked(true);
            QTest::keyClick(days->OKButton, Qt::Key_Return);
        });
        // Sunday and Saturday go in as 1 + 64 = 65. The driver takes Sunday away and adds
        // Wednesday, which is bit 3, so 8 + 64 = 72 has to come back.
        QCOMPARE(PickWeekDays(nullptr, (1 << 0) | (1 << 6)), (1 << 3) | (1 << 6));
        QVERIFY(Driver().AllAnswered());
    }

  private:
    // Prints the accessible tree, indented by depth, to show which names do exist. It is called
    // just when a search has failed.
    static void DumpNames(QAccessibleInterface* node, int depth) {
        if (!node)
            return;
        qDebug().noquote() << QString(depth * 2, u' ') << node->role() << node->text(QAccessible::Name)
                           << (node->object() ? node->object()->objectName() : QString());
        for (int i = 0; i < node->childCount(); ++i)
            DumpNames(node->child(i), depth + 1);
    }
    // Searches depth first and returns the first match, looking at the node itself before its
    // children. Null means that neither it nor anything below carries the name.
    static QAccessibleInterface* FindByName(QAccessibleInterface* node, const QString& name) {
        if (!node)
            return nullptr;
        // On Linux a combo box's name is its value; screen readers name it by the label it is
        // labelled by, so that counts as its name too.
        QStringList names{node->text(QAccessible::Name)};
        // The colon is taken off, so a label "Start Date:" matches the name "Start Date" from the
        // table.
        for (const auto& [label, relation] : node->relations(QAccessible::Label))
            names << label->text(QAccessible::Name).remove(u':');
        // Nodes without a widget of their own, such as entries of a list, are passed over even
        // when the name fits, because the caller compares the result with a widget.
        if (names.contains(name) && node->object() && node->object()->isWidgetType())
            return node;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* found = FindByName(node->child(i), name))
                return found;
        return nullptr;
    }
};

KR_QTEST_MAIN(TestScheduledEntryForm)
#include "tst_scheduledentryform.moc"
