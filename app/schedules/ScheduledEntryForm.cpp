/*
 * Builds and runs the three-page dialog in which one schedule item is added or changed.
 * EditScheduleItem lets Prepare fill the controls, runs the dialog and copies the controls back
 * only when it was accepted. Record source, quality and week days live in members meanwhile, since
 * no editable control holds them, and a change of quality, stereo or format refills the encoder
 * lists. Finishing turns the controls into a list line for the validator, then either accepts or
 * moves the focus to the control to correct. Accepting and cancelling both pass through done,
 * which saves the URL lists and resets the mixer.
 */
#include "ScheduledEntryForm.h"

#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "EncoderChoiceLists.h"
#include "KelvraButton.h"
#include "KelvraSkin.h"
#include "MixerControl.h"
#include "ProgramText.h"
#include "ScheduleLaunch.h"
#include "ScheduleLine.h"
#include "Scheduler.h"
#include "SettingsStore.h"
#include "SimpleKelvraButton.h"
#include "SkinWidgets.h"
#include "SpecialDaysForm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kr::schedules {

namespace {

// Wider than the validator's limit, so a name of 131 to 255 characters reaches the rules and gets
// their message instead of being cut short while it is typed.
constexpr int kNameMaxLength = 255;
constexpr int kUrlMaxLength = 500;
constexpr int kPathMaxLength = 511;
constexpr int kHelpTopicAddress = 24;
constexpr int kHelpTopicRecordSource = 30;

// Messages of the dialog itself (the rules' messages come from the validator).
constexpr int kMsgNoSoundCard = 26;
constexpr int kMsgMixerError = 18;
constexpr int kMsgDeviceChanged = 101;
constexpr int kMsgProgramNotFound = 184;

constexpr char kDayLabelFormat[] = "dddd, MMMM d, yyyy";
// The AP marker makes hh count in twelve hours: 15:04:05 is shown as 03:04:05 PM.
constexpr char kClockFormat[] = "dddd, MMMM d, yyyy, hh:mm:ss AP";

struct QualityPreset {
    const char* name;
    int bits;
    int rate;
};
// In the order the quality button steps through them.
constexpr QualityPreset kQualities[] = {{"CD", 16, 44100}, {"AM Radio", 8, 11025}, {"FM Radio", 16, 22050}};

// An unknown or empty quality gives 0 and so counts as CD, which keeps the result usable as an
// index into kQualities without a further check. The 3 is the number of presets and has to grow
// with the table.
int QualityPosition(const QString& quality) {
    for (int i = 0; i < 3; ++i)
        if (quality.compare(QLatin1String(kQualities[i].name), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// A value that cannot be decoded becomes today, so the date control still gets a valid date.
QDate DateOfValue(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    return parts ? QDate(parts->year, parts->month, parts->day) : QDate::currentDate();
}

// Milliseconds are dropped, as the time controls show nothing finer than seconds. A value that
// cannot be decoded gives midnight.
QTime TimeOfValue(TDateTime dt) {
    const auto parts = DecodeDateTime(dt);
    return parts ? QTime(parts->hour, parts->minute, parts->second) : QTime(0, 0);
}

// The way back from DateOfValue and TimeOfValue, in whole seconds. Parts that cannot be encoded
// give 0, so callers have a plain value to pass on.
TDateTime ValueOf(QDate date, QTime time) {
    return EncodeDateTime(
               {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0})
        .value_or(0);
}

// The system's short date format, always with a four-digit year: a two-digit year cannot say
// which century a schedule lies in.
QString ShortDateFormat() {
    // The test for yyyy must come first. M/d/yy becomes M/d/yyyy as wanted, but replacing yy in
    // dd.MM.yyyy would hit both halves and leave eight letters.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// Captions mark their Alt key with an ampersand, which does not belong in an accessible name:
// &Back becomes Back.
QString WithoutAccelerator(QString caption) {
    return caption.remove(u'&');
}

// Hands the widget back with its own type, so a control can be created, named and stored in one
// expression. Screen readers need the accessible name, because a bare edit field or combo box has
// no caption of its own to announce.
template <typename Widget> Widget* Named(Widget* widget, const char* name, const QString& accessibleName) {
    widget->setObjectName(QLatin1String(name));
    widget->setAccessibleName(accessibleName);
    return widget;
}

QDateEdit* MakeDateEdit(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* edit = Named(new QDateEdit(parent), name, accessibleName);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(ShortDateFormat());
    return edit;
}

QTimeEdit* MakeTimeEdit(QWidget* parent, const char* name, const QString& accessibleName) {
    return Named(new QTimeEdit(parent), name, accessibleName);
}

// The buddy link makes the Alt key of the caption move the focus to the control beside it, so the
// control has to exist before its label.
QLabel* BuddyLabel(const QString& caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// Shows folders and the files the user may run.
class ExecutableFilesOnly : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    // row and parent belong to the file model, not to the filtered view, so the index is built
    // from the model itself. Folders pass whether or not they hold programs, as the user could not
    // move through the tree otherwise. With a source that is no file model nothing is filtered
    // out.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

} // namespace

QString SystemShortDateFormat() {
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

// Creates the controls without an item; Prepare fills them. The validator keeps references to the
// scheduler's rows and to the message sink taken from the context, so both have to outlive the
// form.
TScheduledEntryForm::TScheduledEntryForm(ScheduleEntryContext& context)
    : QDialog(context.mainWindow), context_(context),
      validator_(context.scheduler->Rows(), context.defaultRecordingFolder, *context.messages,
                 context.clock) {
    setObjectName(QStringLiteral("ScheduledEntryForm"));
    setModal(true);
    setPalette(KelvraSkin::darkPalette());
    setAutoFillBackground(true);

    ScheduleEntryElementList =
        Named(new QListWidget(this), "ScheduleEntryElementList", QStringLiteral("Pages"));
    ScheduleEntryElementList->setIconSize(QSize(32, 32));
    ScheduleEntryElementList->setFixedWidth(170);
    ScheduleEntryElementList->setSpacing(4);
    // The order has to be that of the pages added to the stack below, because a row of this list
    // is used directly as the page index.
    const std::pair<const char*, KelvraSkin::Glyph> pages[] = {
        {"Recording Schedule", KelvraSkin::Glyph::Details},
        {"Audio Properties", KelvraSkin::Glyph::Source},
        {"Launch Program", KelvraSkin::Glyph::Open}};
    for (const auto& [caption, glyph] : pages)
        new QListWidgetItem(QIcon(KelvraSkin::glyph(glyph, false)), QLatin1String(caption),
                            ScheduleEntryElementList);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addWidget(CreateSchedulePage());
    Pages->addWidget(CreateAudioPage());
    Pages->addWidget(CreateLaunchPage());

    auto* body = new QHBoxLayout;
    body->addWidget(ScheduleEntryElementList);
    body->addWidget(Pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(CreateCommandRow());

    connect(ScheduleEntryElementList, &QListWidget::currentRowChanged, this, &TScheduledEntryForm::ShowPage);
    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    // Only the interval is set here. Prepare starts the timer and done stops it, so the clock
    // ticks just while the dialog is in use.
    ClockTimer->setInterval(1000);
    connect(ClockTimer, &QTimer::timeout, this, &TScheduledEntryForm::ClockTimerTimer);

    // Keyboard order: the page list, the page's controls, then the command row.
    QWidget* previous = ScheduleEntryElementList;
    // setTabOrder links two widgets at a time, so each control is tied to the one before it. All
    // of them must exist by now, which is why this follows the creation of the pages and the
    // command row. A new control needs its place in this list to be reached in the right order.
    for (QWidget* w : std::initializer_list<QWidget*>{NameEdit,
                                                      StartDateComboBox,
                                                      StartTimeComboBox,
                                                      StopDateComboBox,
                                                      StopTimeComboBox,
                                                      FrequencyComboBox,
                                                      FrequencyStopDateComboBox,
                                                      InputDevicesComboBox,
                                                      RecDeviceButton,
                                                      ChangeQualityButton,
                                                      StereoCheckBox,
                                                      WaveRadioButton,
                                                      MP3RadioButton,
                                                      WMARadioButton,
                                                      RecEncoderNamesComboBox,
                                                      RecEncoderFormatComboBox,
                                                      HelpOnRecSourceButton,
                                                      DoNothingRadioButton,
                                                      OpenBrowserRadioButton,
                                                      URLComboBox,
                                                      StartProgramRadioButton,
                                                      PathEdit,
                                                      BrowseButton,
                                                      TestButton,
                                                      SystemShutdownCheckBox,
                                                      URLHelpButton,
                                                      BackButton,
                                                      NextButton,
                                                      FinishButton,
                                                      CancelBtn}) {
        setTabOrder(previous, w);
        previous = w;
    }
    // The stack already stands on its first page, so this call only brings the list selection and
    // the Back and Next buttons in line with it.
    ShowPage(RecordingSchedulePage);
}

TScheduledEntryForm::~TScheduledEntryForm() = default;

QWidget* TScheduledEntryForm::CreateSchedulePage() {
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("[ Recording Schedule ]"), page);
    group->setObjectName(QStringLiteral("RecordingScheduleGroup"));

    NameEdit = Named(new QLineEdit(group), "NameEdit", QStringLiteral("Schedule Name"));
    NameEdit->setMaxLength(kNameMaxLength);
    StartDateComboBox = MakeDateEdit(group, "StartDateComboBox", QStringLiteral("Start Date"));
    StartTimeComboBox = MakeTimeEdit(group, "StartTimeComboBox", QStringLiteral("Start Time"));
    StopDateComboBox = MakeDateEdit(group, "StopDateComboBox", QStringLiteral("Stop Date"));
    StopTimeComboBox = MakeTimeEdit(group, "StopTimeComboBox", QStringLiteral("Stop Time"));
    StartDateDayLabel = Named(new QLabel(group), "StartDateDayLabel", QStringLiteral("Start Day"));
    StopDateDayLabel = Named(new QLabel(group), "StopDateDayLabel", QStringLiteral("Stop Day"));
    FrequencyComboBox = Named(new QComboBox(group), "FrequencyComboBox", QStringLiteral("Frequency"));
    // The one-time frequency has to stay at position 0: Prepare selects that position for new
    // items and enables the frequency stop date for every other one.
    for (const char* frequency : {FrequencyText::kOneTimeOnly, FrequencyText::kDaily, FrequencyText::kWeekly,
                                  FrequencyText::kMonthly, FrequencyText::kWeekDays})
        FrequencyComboBox->addItem(QLatin1String(frequency));
    FrequencyStopDateComboBox =
        MakeDateEdit(group, "FrequencyStopDateComboBox", QStringLiteral("Frequency Stop Date"));
    CurrentTimeLabel = Named(new QLabel(group), "CurrentTimeLabel", QStringLiteral("Current Time"));
    auto* note =
        new QLabel(QStringLiteral("To execute the periodical recording schedules, program must be running "
                                  "at least 2 minutes before falling the next recording schedule."),
                   group);
    note->setObjectName(QStringLiteral("PeriodicNoteLabel"));
    note->setWordWrap(true);

    auto* grid = new QGridLayout(group);
    grid->addWidget(BuddyLabel(QStringLiteral("Schedule Na&me:"), NameEdit, group), 0, 0);
    grid->addWidget(NameEdit, 0, 1, 1, 3);
    grid->addWidget(BuddyLabel(QStringLiteral("S&tart:"), StartDateComboBox, group), 1, 0);
    grid->addWidget(StartDateComboBox, 1, 1);
    grid->addWidget(StartTimeComboBox, 1, 2);
    grid->addWidget(StartDateDayLabel, 2, 1, 1, 3);
    grid->addWidget(BuddyLabel(QStringLiteral("St&op:"), StopDateComboBox, group), 3, 0);
    grid->addWidget(StopDateComboBox, 3, 1);
    grid->addWidget(StopTimeComboBox, 3, 2);
    grid->addWidget(StopDateDayLabel, 4, 1, 1, 3);
    grid->addWidget(BuddyLabel(QStringLiteral("Fre&quency:"), FrequencyComboBox, group), 5, 0);
    grid->addWidget(FrequencyComboBox, 5, 1);
    grid->addWidget(BuddyLabel(QStringLiteral("Frequency Stop &Date:"), FrequencyStopDateComboBox, group), 6,
                    0);
    grid->addWidget(FrequencyStopDateComboBox, 6, 1);
    grid->addWidget(CurrentTimeLabel, 7, 0, 1, 4);
    grid->addWidget(note, 8, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(9, 1);

    // dateChanged is also raised when Prepare sets a different date, so the day shown below
    // follows both the user and the filling.
    for (QDateEdit* edit : {StartDateComboBox, StopDateComboBox})
        connect(edit, &QDateEdit::dateChanged, this, &TScheduledEntryForm::ShowDayLabels);
    // activated is raised only by a choice of the user. Opening a "Week Days" item therefore does
    // not bring up the day picker, while choosing that entry again does.
    connect(FrequencyComboBox, &QComboBox::activated, this, &TScheduledEntryForm::FrequencyComboBoxChange);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    return page;
}

QWidget* TScheduledEntryForm::CreateAudioPage() {
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("[ Audio Properties ]"), page);
    group->setObjectName(QStringLiteral("AudioPropertiesGroup"));

    InputDevicesComboBox =
        Named(new QComboBox(group), "InputDevicesComboBox", QStringLiteral("Recording Device"));
    RecSrcLabel = Named(new QLabel(group), "RecSrcLabel", QStringLiteral("Record Source"));
    RecDeviceButton = Named(new QPushButton(QStringLiteral("Change Recording &Source"), group),
                            "RecDeviceButton", QStringLiteral("Change Recording Source"));
    QualityLabel = Named(new QLabel(group), "QualityLabel", QStringLiteral("Quality"));
    RecParamLabel = Named(new QLabel(group), "RecParamLabel", QStringLiteral("Quality Parameters"));
    ChangeQualityButton = Named(new QPushButton(QStringLiteral("Change Record &Quality"), group),
                                "ChangeQualityButton", QStringLiteral("Change Record Quality"));
    StereoCheckBox =
        Named(new QCheckBox(QStringLiteral("   Stereo"), group), "StereoCheckBox", QStringLiteral("Stereo"));
    // The three format buttons exclude one another because they share the group box as their
    // parent; moving one into another container would break that.
    WaveRadioButton =
        Named(new QRadioButton(QStringLiteral("WAV"), group), "WaveRadioButton", QStringLiteral("WAV"));
    MP3RadioButton =
        Named(new QRadioButton(QStringLiteral("MP3"), group), "MP3RadioButton", QStringLiteral("MP3"));
    WMARadioButton =
        Named(new QRadioButton(QStringLiteral("WMA"), group), "WMARadioButton", QStringLiteral("WMA"));
    RecEncoderNamesComboBox =
        Named(new QComboBox(group), "RecEncoderNamesComboBox", QStringLiteral("Encoder"));
    RecEncoderFormatComboBox =
        Named(new QComboBox(group), "RecEncoderFormatComboBox", QStringLiteral("Format"));
    RecEncoderNamesLabel = BuddyLabel(QStringLiteral("&Encoder:"), RecEncoderNamesComboBox, group);
    RecEncoderFormatLabel = BuddyLabel(QStringLiteral("Fo&rmat:"), RecEncoderFormatComboBox, group);
    HelpOnRecSourceButton = KelvraSkin::MakeLinkButton(group, QStringLiteral("Setting the Record Source"),
                                                       "HelpOnRecSourceButton", false);
    HelpOnRecSourceButton->setAccessibleName(QStringLiteral("Setting the Record Source"));
    // Without a help callback the link stays visible but cannot be used.
    HelpOnRecSourceButton->setEnabled(static_cast<bool>(context_.showHelp));

    auto* formats = new QHBoxLayout;
    for (QRadioButton* radio : {WaveRadioButton, MP3RadioButton, WMARadioButton})
        formats->addWidget(radio);
    formats->addStretch(1);

    auto* grid = new QGridLayout(group);
    grid->addWidget(BuddyLabel(QStringLiteral("Recording De&vice:"), InputDevicesComboBox, group), 0, 0);
    grid->addWidget(InputDevicesComboBox, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Record Source:"), group), 1, 0);
    grid->addWidget(RecSrcLabel, 1, 1);
    grid->addWidget(RecDeviceButton, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Quality:"), group), 2, 0);
    grid->addWidget(QualityLabel, 2, 1);
    grid->addWidget(ChangeQualityButton, 2, 2);
    grid->addWidget(RecParamLabel, 3, 1);
    grid->addWidget(StereoCheckBox, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Record As:"), group), 5, 0);
    grid->addLayout(formats, 5, 1, 1, 2);
    grid->addWidget(RecEncoderNamesLabel, 6, 0);
    grid->addWidget(RecEncoderNamesComboBox, 6, 1, 1, 2);
    grid->addWidget(RecEncoderFormatLabel, 7, 0);
    grid->addWidget(RecEncoderFormatComboBox, 7, 1, 1, 2);
    grid->addWidget(HelpOnRecSourceButton, 8, 0, 1, 3, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(9, 1);

    // A device selected in code does not raise activated, so Prepare opens the mixer itself once
    // the device is chosen.
    connect(InputDevicesComboBox, &QComboBox::activated, this,
            &TScheduledEntryForm::InputDevicesComboBoxChange);
    connect(RecDeviceButton, &QPushButton::clicked, this, &TScheduledEntryForm::RecDeviceButtonClick);
    connect(ChangeQualityButton, &QPushButton::clicked, this, &TScheduledEntryForm::ChangeQualityButtonClick);
    // Stereo is one of the values the encoder lists are filled from, so a change fills them again
    // and asks to keep the format position. Unlike the format buttons this also runs while Prepare
    // sets the controls; the later filling there replaces the result.
    connect(StereoCheckBox, &QCheckBox::toggled, this,
            [this] { FillEncoders(RecEncoderFormatComboBox->currentIndex()); });
    // Switching formats turns one button off and another on, and both raise toggled. Acting only
    // on the one turned on fills the lists once per switch.
    for (QRadioButton* radio : {WaveRadioButton, MP3RadioButton, WMARadioButton})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RecordAsChanged();
        });
    connect(RecEncoderNamesComboBox, &QComboBox::activated, this,
            &TScheduledEntryForm::RecEncoderNamesComboBoxChange);
    connect(HelpOnRecSourceButton, &TSimpleKelvraButton::OnClick, this, [this] {
        if (context_.showHelp)
            context_.showHelp(kHelpTopicRecordSource);
    });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    return page;
}

QWidget* TScheduledEntryForm::CreateLaunchPage() {
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("[ Launch Program ]"), page);
    group->setObjectName(QStringLiteral("LaunchProgramGroup"));

    DoNothingRadioButton = Named(new QRadioButton(QStringLiteral("&Do Nothing Special"), group),
                                 "DoNothingRadioButton", QStringLiteral("Do Nothing Special"));
    OpenBrowserRadioButton = Named(new QRadioButton(QStringLiteral("Open &Browser with a URL"), group),
                                   "OpenBrowserRadioButton", QStringLiteral("Open Browser with a URL"));
    StartProgramRadioButton = Named(new QRadioButton(QStringLiteral("Start &Program"), group),
                                    "StartProgramRadioButton", QStringLiteral("Start Program"));
    URLComboBox = Named(new QComboBox(group), "URLComboBox", QStringLiteral("URL"));
    URLComboBox->setEditable(true);
    // By default an editable combo box adds typed text to its list on Enter. Here RememberUrl
    // decides which addresses go in.
    URLComboBox->setInsertPolicy(QComboBox::NoInsert);
    URLComboBox->lineEdit()->setMaxLength(kUrlMaxLength);
    PathEdit = Named(new QLineEdit(group), "PathEdit", QStringLiteral("Program"));
    PathEdit->setMaxLength(kPathMaxLength);
    BrowseButton = Named(new QPushButton(QStringLiteral("Bro&wse..."), group), "BrowseButton",
                         QStringLiteral("Browse..."));
    TestButton = Named(new QPushButton(QStringLiteral("&Test"), group), "TestButton", QStringLiteral("Test"));

    auto* after = new QGroupBox(QStringLiteral("Perform this task when Recording completes"), page);
    after->setObjectName(QStringLiteral("AfterRecordingGroup"));
    SystemShutdownCheckBox = Named(new QCheckBox(QStringLiteral("System Shutdown"), after),
                                   "SystemShutdownCheckBox", QStringLiteral("System Shutdown"));
    auto* afterLayout = new QVBoxLayout(after);
    afterLayout->addWidget(SystemShutdownCheckBox);

    auto* grid = new QGridLayout(group);
    grid->addWidget(DoNothingRadioButton, 0, 0, 1, 3);
    grid->addWidget(OpenBrowserRadioButton, 1, 0, 1, 3);
    auto* address = new QHBoxLayout;
    address->addWidget(BuddyLabel(QStringLiteral("UR&L:"), URLComboBox, group));
    address->addWidget(URLComboBox, 1);
    grid->addLayout(address, 2, 0, 1, 3);
    grid->addWidget(StartProgramRadioButton, 3, 0, 1, 3);
    grid->addWidget(PathEdit, 4, 0);
    grid->addWidget(BrowseButton, 4, 1);
    grid->addWidget(TestButton, 4, 2);
    grid->setColumnStretch(0, 1);

    // The button turned off and the one turned on both raise toggled, so the update runs twice per
    // switch. That does no harm, as it works everything out from the present state.
    for (QRadioButton* radio : {DoNothingRadioButton, OpenBrowserRadioButton, StartProgramRadioButton})
        connect(radio, &QRadioButton::toggled, this, &TScheduledEntryForm::UpdateLaunchControls);
    // Each change of the address or of the program text can turn a blank field into a filled one
    // or back, and that decides whether Test is available.
    connect(URLComboBox, &QComboBox::editTextChanged, this, &TScheduledEntryForm::UpdateLaunchControls);
    // An editable combo box keeps Enter and Escape to itself; here they finish and cancel.
    URLComboBox->installEventFilter(this);
    URLComboBox->lineEdit()->installEventFilter(this);
    connect(PathEdit, &QLineEdit::textChanged, this, &TScheduledEntryForm::UpdateLaunchControls);
    connect(TestButton, &QPushButton::clicked, this, &TScheduledEntryForm::TestButtonClick);
    connect(BrowseButton, &QPushButton::clicked, this, &TScheduledEntryForm::BrowseButtonClick);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(after);
    layout->addStretch(1);
    return page;
}

// Creates the row that stays in place under the pages. The stretch added after the Help button
// pushes the other four to the right edge, and the loop leaves Help out of the layout because it
// is already in it.
QWidget* TScheduledEntryForm::CreateCommandRow() {
    auto* row = new QWidget(this);
    using KelvraSkin::Glyph;
    URLHelpButton = KelvraSkin::MakeButton(row, QStringLiteral("&Help"), "URLHelpButton", Glyph::Help);
    BackButton = KelvraSkin::MakeButton(row, QStringLiteral("&Back"), "BackButton", Glyph::Rewind);
    NextButton = KelvraSkin::MakeButton(row, QStringLiteral("&Next"), "NextButton", Glyph::Forward);
    FinishButton = KelvraSkin::MakeButton(row, QStringLiteral("&Finish"), "FinishButton", Glyph::Check);
    CancelBtn = KelvraSkin::MakeButton(row, QStringLiteral("&Cancel"), "CancelBtn", Glyph::Cross);
    FinishButton->setDefault(true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(URLHelpButton);
    layout->addStretch(1);
    for (TKelvraButton* button : {URLHelpButton, BackButton, NextButton, FinishButton, CancelBtn}) {
        button->setAccessibleName(WithoutAccelerator(button->caption()));
        button->setEnabled(true);
        if (button != URLHelpButton)
            layout->addWidget(button);
    }
    // Has to follow the loop, which enables all five buttons, Help included.
    URLHelpButton->setEnabled(static_cast<bool>(context_.showHelp));

    // No range check is needed here or for Next, because ShowPage brings a number outside the
    // pages back into range.
    connect(BackButton, &TKelvraButton::OnClick, this, [this] { ShowPage(CurrentPage() - 1); });
    connect(NextButton, &TKelvraButton::OnClick, this, [this] { ShowPage(CurrentPage() + 1); });
    connect(FinishButton, &TKelvraButton::OnClick, this, &TScheduledEntryForm::FinishButtonClick);
    // reject ends in done, so cancelling also saves the URL lists and resets the mixer.
    connect(CancelBtn, &TKelvraButton::OnClick, this, &QDialog::reject);
    connect(URLHelpButton, &TKelvraButton::OnClick, this, [this] {
        if (context_.showHelp)
            context_.showHelp(kHelpTopicAddress);
    });
    return row;
}

// ---------------------------------------------------------------------------------------------
// Pages

int TScheduledEntryForm::CurrentPage() const {
    return Pages->currentIndex();
}

// Pages change only here, whether through the page list, Back and Next, Prepare or the focus
// handling after a refused item. The number is clamped, so -1 from a list without a selection
// gives the first page. Stack, list and buttons are then all set from that one number.
void TScheduledEntryForm::ShowPage(int page) {
    page = std::clamp(page, 0, Pages->count() - 1);
    // Has to be worked out before the stack is switched, since afterwards the two numbers are
    // equal.
    const bool changed = page != Pages->currentIndex();
    Pages->setCurrentIndex(page);
    {
        // Setting the row would otherwise raise currentRowChanged and call ShowPage again from
        // within itself.
        const QSignalBlocker quiet(ScheduleEntryElementList);
        ScheduleEntryElementList->setCurrentRow(page);
    }
    BackButton->setEnabled(page > 0);
    NextButton->setEnabled(page < Pages->count() - 1);
    // The keyboard stays in the dialog when the focused control went away with its page.
    if (QWidget* focused = focusWidget(); isVisible() && (!focused || !focused->isVisible())) {
        // One control per page, in page order. A page added to the stack needs an entry here, or
        // the index runs past the end of the array.
        QWidget* const first[] = {NameEdit, InputDevicesComboBox, DoNothingRadioButton};
        first[page]->setFocus(Qt::OtherFocusReason);
    }
    // The device may have been changed in the preferences meanwhile.
    if (changed && page == AudioPropertiesPage && !filling_ && InputDevicesComboBox->count() > 0)
        InputDevicesComboBoxChange();
}

// ---------------------------------------------------------------------------------------------
// Filling and reading the controls

bool TScheduledEntryForm::EditScheduleItem(TScheduleRecord& record, EntryMode mode, int row) {
    Prepare(record, mode, row);
    // The caller's record is written only after an accepted dialog. On cancel it keeps its old
    // values and the method returns false.
    if (exec() != QDialog::Accepted)
        return false;
    CopyInto(record);
    return true;
}

// Sets all controls anew, so nothing remains of an item edited before. The order matters: the
// device is chosen before the mixer opens, the record source is checked against the list the mixer
// then gives, and the encoder lists get their final filling only when quality, stereo and format
// are in place.
void TScheduledEntryForm::Prepare(const TScheduleRecord& record, EntryMode mode, int row) {
    // While this is set, a format button that changes does not refill the encoder lists, and
    // entering the audio page does not open the mixer again.
    filling_ = true;
    // The copy is the base of ValidationLine and supplies what no control holds, such as the item
    // number and the status.
    record_ = record;
    mode_ = mode;
    // A new item has no grid row to leave out of the name and spacing checks. Rows count from 1,
    // so -1 matches none of them.
    row_ = mode == EntryMode::Change ? row : -1;
    weekDays_ = record.WeekDays;

    SetTimeFormats();
    NameEdit->setText(record.ScheduleName);
    StartDateComboBox->setDate(DateOfValue(record.StartDateTime));
    StartTimeComboBox->setTime(TimeOfValue(record.StartDateTime));
    StopDateComboBox->setDate(DateOfValue(record.StopDateTime));
    StopTimeComboBox->setTime(TimeOfValue(record.StopDateTime));
    FrequencyStopDateComboBox->setDate(DateOfValue(record.FrequencyStopDate));
    // Called directly as well, because setting a date equal to the one already in the control
    // raises no dateChanged.
    ShowDayLabels();

    const bool adding = mode == EntryMode::Add;
    // With item number 12 the title of a new item reads "Add Scheduled Recording Event(12)".
    setWindowTitle((adding ? QStringLiteral("Add Scheduled Recording Event(")
                           : QStringLiteral("Edit Scheduled Recording Event(")) +
                   record.ItemNumber + u')');
    // New items start as one-time, whatever the record says. For others the name is looked up
    // without regard to letter case, and the -1 for an unknown name is raised to 0: "daily" gives
    // position 1, "Yearly" ends at 0.
    const int frequency =
        adding ? 0 : std::max(0, FrequencyComboBox->findText(record.Frequency, Qt::MatchFixedString));
    FrequencyComboBox->setCurrentIndex(frequency);
    FrequencyStopDateComboBox->setEnabled(frequency != 0);

    // Devices, record source and quality.
    FillDeviceList();
    if (InputDevicesComboBox->count() == 0)
        Show(kMsgNoSoundCard, {}, MessageFlags::kOk | MessageFlags::kIconError, true);
    // The preferred device is selected first and stays selected when the item's own device is not
    // found below.
    SelectDevice(context_.devices->PreferredInputDeviceIndex());
    if (!adding && InputDevicesComboBox->count() > 0) {
        // Number and name both have to match. The same number can belong to a different device
        // once hardware has been added or removed, and the item would then record from the wrong
        // input without a word.
        const int position = InputDevicesComboBox->findData(record.DeviceIndex);
        if (position >= 0 && InputDevicesComboBox->itemText(position) == record.DeviceName)
            InputDevicesComboBox->setCurrentIndex(position);
        else
            Show(kMsgDeviceChanged, {}, MessageFlags::kOk | MessageFlags::kIconWarning, false);
    }
    // Taken over unchecked at first, since only the mixer opened next tells how many sources the
    // device has. A saved 4 on a device with three sources then becomes 0.
    recordSourceIndex_ = record.RecordSourceIndex;
    OpenMixerForChosenDevice();
    if (recordSourceIndex_ < 0 || recordSourceIndex_ >= recordSources_.size())
        recordSourceIndex_ = 0;
    ShowRecordSource();
    // Stores the table's own spelling: "fm radio" turns into "FM Radio" and an unknown quality
    // into "CD".
    quality_ = QLatin1String(kQualities[QualityPosition(record.Quality)].name);
    ShowQuality();
    StereoCheckBox->setChecked(record.Stereo);

    // Launch settings.
    QString programPath;
    // The program stored at the last Finish is offered for every item; an item that starts a
    // program puts its own text over it further down.
    ReadSettingString(settings::kRecordSettingSection, settings::kRecProgramPath, programPath);
    PathEdit->setText(programPath);
    URLComboBox->clear();
    URLComboBox->addItems(*context_.urlHistory);
    URLComboBox->addItems(*context_.iTunesUrls);
    // Filling an empty combo box makes its first entry current, which puts that address into the
    // edit field. This blanks the field again.
    URLComboBox->setEditText(QString());
    // No shutdown and no launch are set before the item's own values, so a new item, or one with
    // an unknown launch action, ends up with nothing to launch.
    SystemShutdownCheckBox->setChecked(false);
    DoNothingRadioButton->setChecked(true);
    if (!adding) {
        if (record.LaunchAction == kLaunchProgram) {
            StartProgramRadioButton->setChecked(true);
            PathEdit->setText(record.LaunchProgram);
        } else if (record.LaunchAction == kLaunchUrl) {
            OpenBrowserRadioButton->setChecked(true);
            URLComboBox->setEditText(record.LaunchUrl);
        }
        SystemShutdownCheckBox->setChecked(record.AfterRecordAction == 1);
    }
    UpdateLaunchControls();

    // Output format and encoder.
    const bool encoders = context_.encoders->EncodersAvailable();
    MP3RadioButton->setEnabled(encoders);
    WMARadioButton->setEnabled(encoders);
    // Without encoders the MP3 and WMA buttons are disabled, so an item saved in one of these
    // formats is shown as WAV.
    const int recordAs = encoders ? record.RecordAs : kRecordAsWave;
    (recordAs == kRecordAsMp3   ? MP3RadioButton
     : recordAs == kRecordAsWma ? WMARadioButton
                                : WaveRadioButton)
        ->setChecked(true);
    RecEncoderNamesComboBox->clear();
    // The explicit call is needed because the format buttons do nothing while filling_ is set, and
    // raise no signal at all when the wanted one was already checked.
    FillEncoders(record.EncoderFormatIndex);
    const int encoder = RecEncoderNamesComboBox->findText(record.EncoderName, Qt::MatchFixedString);
    if (encoder >= 0 && encoder != RecEncoderNamesComboBox->currentIndex()) {
        // Selecting an encoder in code raises no activated signal, so the handler that a user's
        // choice would run is called by hand.
        RecEncoderNamesComboBox->setCurrentIndex(encoder);
        RecEncoderNamesComboBoxChange();
    }
    // Comes last, because choosing the encoder above may change the list of formats. A saved
    // position outside the list is ignored and the selection stays as it is.
    if (record.EncoderFormatIndex >= 0 && record.EncoderFormatIndex < RecEncoderFormatComboBox->count())
        RecEncoderFormatComboBox->setCurrentIndex(record.EncoderFormatIndex);

    if (context_.mainWindow)
        move(context_.mainWindow->frameGeometry().left(), context_.mainWindow->frameGeometry().top() + 20);
    // Shows the time at once; the first tick of the timer comes a second later.
    ClockTimerTimer();
    ClockTimer->start();
    filling_ = false;
    ShowPage(RecordingSchedulePage);
    NameEdit->setFocus();
}

// Presets an address in a dialog that Prepare has already filled; the other way round Prepare
// would replace the choice. The address need not be in the list: the edit field takes it in either
// case, and RememberUrl adds it to the history on Finish.
void TScheduledEntryForm::ChooseLaunchAddress(const QString& url) {
    OpenBrowserRadioButton->setChecked(true);
    const int index = URLComboBox->findText(url);
    if (index >= 0)
        URLComboBox->setCurrentIndex(index);
    URLComboBox->setEditText(url);
    ShowPage(LaunchProgramPage);
    URLComboBox->setFocus();
}

void TScheduledEntryForm::SetTimeFormats() {
    const QString timeFormat =
        context_.clock12Hour ? QStringLiteral("hh:mm:ss AP") : QStringLiteral("HH:mm:ss");
    StartTimeComboBox->setDisplayFormat(timeFormat);
    StopTimeComboBox->setDisplayFormat(timeFormat);
}

void TScheduledEntryForm::ShowDayLabels() {
    const QLocale locale;
    StartDateDayLabel->setText(locale.toString(StartDateComboBox->date(), QLatin1String(kDayLabelFormat)));
    StopDateDayLabel->setText(locale.toString(StopDateComboBox->date(), QLatin1String(kDayLabelFormat)));
}

// The time comes from the context's clock, the one the validator was given for its past-time
// checks, so the user sees the time the rules go by.
void TScheduledEntryForm::ClockTimerTimer() {
    const TDateTime now = context_.clock();
    CurrentTimeLabel->setText(
        QLocale().toString(QDateTime(DateOfValue(now), TimeOfValue(now)), QLatin1String(kClockFormat)));
}

TDateTime TScheduledEntryForm::StartValue() const {
    return ValueOf(StartDateComboBox->date(), StartTimeComboBox->time());
}

TDateTime TScheduledEntryForm::StopValue() const {
    return ValueOf(StopDateComboBox->date(), StopTimeComboBox->time());
}

// With neither MP3 nor WMA checked the answer is WAV, so there is a valid format even before a
// button has been set. LaunchChoice falls back to launching nothing in the same way.
int TScheduledEntryForm::RecordAsChoice() const {
    if (MP3RadioButton->isChecked())
        return kRecordAsMp3;
    return WMARadioButton->isChecked() ? kRecordAsWma : kRecordAsWave;
}

int TScheduledEntryForm::LaunchChoice() const {
    if (StartProgramRadioButton->isChecked())
        return kLaunchProgram;
    return OpenBrowserRadioButton->isChecked() ? kLaunchUrl : kLaunchNothing;
}

// Serves both the accepted record and the trial copy in ValidationLine, so the rules look at the
// values that would be stored. Fields without a control, such as the item number, the recorded
// file and the status, keep what the record had.
void TScheduledEntryForm::CopyInto(TScheduleRecord& record) const {
    record.ScheduleName = NameEdit->text();
    record.StartDateTime = StartValue();
    record.StopDateTime = StopValue();
    record.Frequency = FrequencyComboBox->currentText();
    // Stored as midnight, since the control holds a date only and the rules compare the frequency
    // stop by its day number.
    record.FrequencyStopDate = ValueOf(FrequencyStopDateComboBox->date(), QTime(0, 0));
    record.RecordSourceIndex = recordSourceIndex_;
    record.Quality = quality_;
    record.Stereo = StereoCheckBox->isChecked();
    record.LaunchAction = LaunchChoice();
    // Just the chosen action keeps its text. The other field may still show an address or a
    // program, but that does not go into the item.
    record.LaunchUrl = record.LaunchAction == kLaunchUrl ? URLComboBox->currentText() : QString();
    record.LaunchProgram = record.LaunchAction == kLaunchProgram ? PathEdit->text() : QString();
    // The set matters only to "Week Days" items; the others keep all days, as the list file has them.
    record.WeekDays = FrequencyOf(record.Frequency) == Frequency::WeekDays ? weekDays_ : AllWeekDays();
    // Number and name are stored together because Prepare needs both to recognise the device
    // again.
    record.DeviceIndex = ChosenDeviceIndex();
    record.DeviceName = InputDevicesComboBox->currentText();
    record.RecordAs = RecordAsChoice();
    if (record.RecordAs == kRecordAsWave) {
        // WAV uses no encoder, so whatever is left in the two lists must not get into the item.
        record.EncoderName.clear();
        record.EncoderFormatIndex = 0;
    } else {
        record.EncoderName = RecEncoderNamesComboBox->currentText();
        // A list without a selection has position -1, which is stored as 0.
        record.EncoderFormatIndex = std::max(0, RecEncoderFormatComboBox->currentIndex());
    }
    record.AfterRecordAction = SystemShutdownCheckBox->isChecked() ? 1 : 0;
}

// Builds the line the validator judges; format and encoder format are altered for the rules, so it
// is not a line to store. TRUE or FALSE in the status field makes no difference to the rules,
// which only ask that the field is not empty.
QString TScheduledEntryForm::ValidationLine() const {
    TScheduleRecord record = record_;
    CopyInto(record);
    const QString line = ScheduleLineOf(
        record, record_.Status == kStatusDone ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
        QLatin1String(EventText::kScheduled));
    if (!SplitsIntoFields(line))
        return line; // a value that garbles the line: the rules refuse it as it stands
    // The rules look at the chosen format's text and ask for an encoder only for MP3.
    ScheduleFields fields = ScheduleFieldsOf(line);
    // WMA becomes 0 as well, so the encoder checks are passed over for it. The format's text takes
    // the place of its position, because an empty list would give position 0 and look filled,
    // while its empty text is caught.
    fields[Field::RecordAs - 1] = record.RecordAs == kRecordAsMp3 ? QStringLiteral("1") : QStringLiteral("0");
    fields[Field::EncoderFormat - 1] = RecEncoderFormatComboBox->currentText();
    return JoinFields(fields);
}

// ---------------------------------------------------------------------------------------------
// Recording Schedule page

void TScheduledEntryForm::FrequencyComboBoxChange() {
    const Frequency frequency = FrequencyOf(FrequencyComboBox->currentText());
    // The picker starts from the present set and its answer replaces that set. weekDays_ outlasts
    // a switch to another frequency and back, though CopyInto stores it for "Week Days" items
    // only.
    if (frequency == Frequency::WeekDays)
        weekDays_ = PickWeekDays(this, weekDays_);
    FrequencyStopDateComboBox->setEnabled(frequency != Frequency::OneTimeOnly);
    // An item being changed keeps its frequency stop date. For a new one a date is proposed again
    // on each choice, which replaces a date set by hand before.
    if (mode_ != EntryMode::Add)
        return;
    const QDate start = StartDateComboBox->date();
    // A start on the 10th gives the 17th for daily, weekly and week-day items and the 10th of the
    // following month for the rest. addMonths does not run over the end of a month: 31 January
    // leads to the last day of February.
    const bool byWeek =
        frequency == Frequency::Daily || frequency == Frequency::Weekly || frequency == Frequency::WeekDays;
    FrequencyStopDateComboBox->setDate(byWeek ? start.addDays(7) : start.addMonths(1));
}

// ---------------------------------------------------------------------------------------------
// Audio Properties page

void TScheduledEntryForm::FillDeviceList() {
    // The device number travels as item data, because a position in the list no longer equals the
    // number once an entry has been left out.
    InputDevicesComboBox->clear();
    // The default entry of the preferences is left out: an item records from a named device.
    for (const TInputDeviceStruct& device : context_.devices->InputDevices())
        if (device.index >= 0)
            InputDevicesComboBox->addItem(device.name, device.index);
}

// A number that is not in the list selects the first entry. In an empty list nothing can be
// selected, and ChosenDeviceIndex then gives -1.
void TScheduledEntryForm::SelectDevice(int deviceIndex) {
    const int position = InputDevicesComboBox->findData(deviceIndex);
    InputDevicesComboBox->setCurrentIndex(position >= 0 ? position : 0);
}

int TScheduledEntryForm::ChosenDeviceIndex() const {
    return InputDevicesComboBox->currentIndex() >= 0 ? InputDevicesComboBox->currentData().toInt() : -1;
}

// Replaces recordSources_ with the mixer's names, so a caller that wants to keep the chosen source
// has to read its name beforehand. A mixer that cannot be opened is reported, and the dialog stays
// usable.
void TScheduledEntryForm::OpenMixerForChosenDevice() {
    MixerControl& mixer = *context_.mixer;
    if (!mixer.InitializeMixer(ChosenDeviceIndex(), mixer.OutputDeviceIndex()))
        Show(kMsgMixerError, {}, MessageFlags::kOk | MessageFlags::kIconError, true);
    else
        mixer.FillRecordSourceList();
    recordSources_ = mixer.RecordSourceNames();
}

// Runs when the user picks a device and again when the audio page is entered, which sets the mixer
// to the dialog's device once more. The source is carried over by name, since positions can
// differ: "Line" at 2 on the old device may be at 0 on the new one. If the new device has no
// source of that name, position 0 is taken and written to the settings.
void TScheduledEntryForm::InputDevicesComboBoxChange() {
    const QString source = recordSources_.value(recordSourceIndex_);
    OpenMixerForChosenDevice();
    const int position = static_cast<int>(recordSources_.indexOf(source));
    if (position < 0) {
        recordSourceIndex_ = 0;
        WriteSettingInteger(settings::kRecordSettingSection, settings::kRecSource, 0);
    } else {
        recordSourceIndex_ = position;
    }
    ShowRecordSource();
}

void TScheduledEntryForm::ShowRecordSource() {
    // value gives an empty text for a position outside the list, so a device without sources shows
    // a blank label beside a disabled button.
    RecSrcLabel->setText(recordSources_.value(recordSourceIndex_));
    RecDeviceButton->setEnabled(!recordSources_.isEmpty());
}

void TScheduledEntryForm::RecDeviceButtonClick() {
    // Guards the modulo below, which would divide by zero for an empty list.
    if (recordSources_.isEmpty())
        return;
    // Steps round the list: with three sources the position goes 0, 1, 2 and back to 0. It is
    // written to the settings at once, without waiting for Finish.
    recordSourceIndex_ = (recordSourceIndex_ + 1) % static_cast<int>(recordSources_.size());
    WriteSettingInteger(settings::kRecordSettingSection, settings::kRecSource, recordSourceIndex_);
    ShowRecordSource();
}

void TScheduledEntryForm::ChangeQualityButtonClick() {
    // CD leads to AM Radio, AM Radio to FM Radio, and FM Radio at position 2 to (2 + 1) % 3 = 0,
    // which is CD again. The encoder lists are filled anew because the quality is one of their
    // inputs.
    quality_ = QLatin1String(kQualities[(QualityPosition(quality_) + 1) % 3].name);
    ShowQuality();
    FillEncoders(RecEncoderFormatComboBox->currentIndex());
}

void TScheduledEntryForm::ShowQuality() {
    const QualityPreset& preset = kQualities[QualityPosition(quality_)];
    QualityLabel->setText(quality_);
    RecParamLabel->setText(QString::number(preset.bits) + QStringLiteral(" Bits, ") +
                           QString::number(preset.rate) + QStringLiteral(" Hz"));
}

void TScheduledEntryForm::RecordAsChanged() {
    if (filling_)
        return;
    FillEncoders(RecEncoderFormatComboBox->currentIndex());
}

// The format position is an argument because Prepare passes the saved one, while later changes
// pass the one selected at that moment.
void TScheduledEntryForm::FillEncoders(int keptFormatPosition) {
    EncoderListControls controls = EncoderLists();
    controls.keptFormatPosition = keptFormatPosition;
    FillTheEncodersDependingOnCurrentRecordAsType(*context_.encoders, controls);
}

// The leading colons pick the free function of the same name. Without them the name would find
// this member, which takes no arguments, and the call would not compile.
void TScheduledEntryForm::RecEncoderNamesComboBoxChange() {
    EncoderListControls controls = EncoderLists();
    ::RecEncoderNamesComboBoxChange(*context_.encoders, controls);
}

// Quality and stereo are read at the moment of the call, so the result is a snapshot: build a new
// one for each use instead of keeping it. The kept format position is left at its default here and
// set by FillEncoders.
EncoderListControls TScheduledEntryForm::EncoderLists() const {
    EncoderListControls controls;
    controls.mp3 = MP3RadioButton;
    controls.wma = WMARadioButton;
    controls.wave = WaveRadioButton;
    controls.encoderList = RecEncoderNamesComboBox;
    controls.formatList = RecEncoderFormatComboBox;
    controls.listLabels = {RecEncoderNamesLabel, RecEncoderFormatLabel};
    controls.quality = quality_;
    controls.stereo = StereoCheckBox->isChecked();
    controls.disableListsWithoutMp3 = true;
    return controls;
}

// ---------------------------------------------------------------------------------------------
// Launch Program page

void TScheduledEntryForm::UpdateLaunchControls() {
    const int action = LaunchChoice();
    URLComboBox->setEnabled(action == kLaunchUrl);
    PathEdit->setEnabled(action == kLaunchProgram);
    BrowseButton->setEnabled(action == kLaunchProgram);
    // Only the text that belongs to the chosen action counts, and blanks alone do not. Test is
    // therefore off for "Do Nothing Special" and for an empty field.
    const QString active = action == kLaunchUrl       ? URLComboBox->currentText()
                           : action == kLaunchProgram ? PathEdit->text()
                                                      : QString();
    TestButton->setEnabled(!active.trimmed().isEmpty());
}

// Tries the launch with what the controls hold now, so nothing has to be saved first. A program is
// looked up beforehand without its arguments, so a wrong path gets a message of its own and the
// focus goes back to the field.
void TScheduledEntryForm::TestButtonClick() {
    const int action = LaunchChoice();
    if (action == kLaunchProgram && !ProgramFileExists(SplitProgramText(PathEdit->text()).program)) {
        Show(kMsgProgramNotFound, {PathEdit->text()}, MessageFlags::kOk | MessageFlags::kIconWarning, false);
        PathEdit->setFocus();
        return;
    }
    const int result = LaunchScheduleAction(action, URLComboBox->currentText(), PathEdit->text(),
                                            record_.ItemNumber, *context_.messages);
    ReportShellExecuteError(result);
}

void TScheduledEntryForm::BrowseButtonClick() {
    QFileDialog dialog(this, QStringLiteral("Start Program"));
    // The filter model works only with Qt's own dialog; a native one would ignore it and show all
    // files.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs on Linux need no file ending, so the name filter lets all names through and
    // ExecutableFilesOnly does the choosing.
    dialog.setNameFilter(QStringLiteral("Program Executable File (*)"));
    // The dialog is the parent, so the filter is destroyed together with it on every way out.
    dialog.setProxyModel(new ExecutableFilesOnly(&dialog));
    // Arguments are no part of a file name, so only the program can be preselected. A newly chosen
    // path later replaces the whole text, arguments included.
    const QString current = SplitProgramText(PathEdit->text()).program;
    if (!current.isEmpty())
        dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    // Quoted, a path with blanks stays one program when arguments follow it.
    PathEdit->setText(chosen.contains(u' ') ? u'"' + chosen + u'"' : chosen);
}

// ---------------------------------------------------------------------------------------------
// Finishing and closing

void TScheduledEntryForm::keyPressEvent(QKeyEvent* event) {
    // Enter on the number block arrives with KeypadModifier, so that is accepted beside no
    // modifier. With Ctrl, Alt or Shift held the key goes on to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // The return keeps QDialog from acting on the same key press a second time through a
            // default button.
            FinishButtonClick();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// Watches the address box and its edit field, as either can receive the key. While the drop-down
// list is open, Enter and Escape belong to it, so picking an address does not finish the dialog.
bool TScheduledEntryForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != URLComboBox && watched != URLComboBox->lineEdit()) ||
        URLComboBox->view()->isVisible())
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // false passes the key on to the control as usual, while true further down ends its way here.
    if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        FinishButtonClick();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return false;
}

// Adds an address only if it is the chosen launch action and in neither list yet. It goes to the
// front of both the history and the combo box, so the two keep the same order. Since done writes
// the history, the address is kept even if the item is refused and the dialog then cancelled.
void TScheduledEntryForm::RememberUrl() {
    const QString url = URLComboBox->currentText().trimmed();
    if (LaunchChoice() != kLaunchUrl || url.isEmpty() || context_.urlHistory->contains(url) ||
        context_.iTunesUrls->contains(url))
        return;
    context_.urlHistory->prepend(url);
    URLComboBox->insertItem(0, url);
    // The new entry holds the trimmed address, and making it current puts that text into the edit
    // field too.
    URLComboBox->setCurrentIndex(0);
}

// Runs on each Finish before the rules are applied, so the choices are kept even when the item is
// refused. Prepare reads the program path back from here.
void TScheduledEntryForm::StoreDefaults() {
    namespace st = settings;
    WriteSettingInteger(st::kRecordSettingSection, st::kRecSource, recordSourceIndex_);
    WriteSettingString(st::kRecordSettingSection, st::kRecQuality, quality_);
    WriteSettingInteger(st::kRecordSettingSection, st::kRecStereo, StereoCheckBox->isChecked() ? -1 : 0);
    WriteSettingString(st::kRecordSettingSection, st::kRecProgramPath, PathEdit->text());
    WriteSettingInteger(st::kRecordSettingSection, st::kRecPreAction, LaunchChoice());
    const int recordAs = RecordAsChoice();
    // Three flags of which one is 1 and the others 0. They have to be written together, or a 1
    // from an earlier choice would remain beside the new one.
    WriteSettingInteger(st::kRecordAsSection, st::kRecordAsMp3, recordAs == kRecordAsMp3 ? 1 : 0);
    WriteSettingInteger(st::kRecordAsSection, st::kRecordAsWma, recordAs == kRecordAsWma ? 1 : 0);
    WriteSettingInteger(st::kRecordAsSection, st::kRecordAsWav, recordAs == kRecordAsWave ? 1 : 0);
    // With WAV chosen the encoder settings stay untouched, so the encoder used last is not lost.
    if (recordAs != kRecordAsWave) {
        WriteSettingString(st::kEncoderSection, st::kEncoderName, RecEncoderNamesComboBox->currentText());
        WriteSettingInteger(st::kEncoderSection, st::kSelectedFormat,
                            std::max(0, RecEncoderFormatComboBox->currentIndex()));
    }
}

// Reached by the button and by Enter. The firm rules come first and the question about close
// starts second, as asking makes sense only for an item that would otherwise be accepted. Either
// failure leaves the dialog open with the focus on a control to correct, while accept ends the
// dialog and lets EditScheduleItem copy the values.
void TScheduledEntryForm::FinishButtonClick() {
    RememberUrl();
    StoreDefaults();
    const ValidationMode mode = mode_ == EntryMode::Add ? ValidationMode::Add : ValidationMode::Change;
    // Past times are checked for changed items too, so one whose start has gone by needs a new
    // start before it is accepted. The check for an existing file is not skipped, but the
    // validator applies it to new items only.
    const ValidationResult result =
        validator_.ValidateScheduleLine(ValidationLine(), true, row_, mode, false);
    if (result.code != 0) {
        validator_.ShowValidationMessage(result);
        FocusControlFor(result.code);
        return;
    }
    if (!validator_.ConfirmStartSpacing(row_, StartValue())) {
        FocusControlFor(kMsgStartTooClose);
        return;
    }
    accept();
}

// Maps a message number to the page and the control where the user can put things right. Codes not
// listed lead to the name, which fits an existing file or a path that is too long, as both are
// built from the name. A new rule needs a case here if another control is concerned.
void TScheduledEntryForm::FocusControlFor(int code) {
    struct Place {
        Page page;
        QWidget* control;
    };
    // The lambda is called on the spot, so one switch with a return in each branch can fill place.
    auto place = [&]() -> Place {
        switch (code) {
        case kMsgStartTooClose:
        case kMsgAddStartPassed:
        case kMsgSetStartPassed:
            return {RecordingSchedulePage, StartTimeComboBox};
        case kMsgNoStart:
            return {RecordingSchedulePage, StartDateComboBox};
        case kMsgNoStop:
        case kMsgStopDateBeforeStart:
        case kMsgDailyTooLong:
        case kMsgWeeklyTooLong:
        case kMsgTooLong1000Hours:
            return {RecordingSchedulePage, StopDateComboBox};
        case kMsgAddStopPassed:
        case kMsgSetStopPassed:
        case kMsgStopTimeNotLater:
            return {RecordingSchedulePage, StopTimeComboBox};
        case kMsgNoFrequency:
        case kMsgNoWeekDays:
            return {RecordingSchedulePage, FrequencyComboBox};
        case kMsgFrequencyStopTooSoon:
            return {RecordingSchedulePage, FrequencyStopDateComboBox};
        case kMsgNoSetting2:
            return {AudioPropertiesPage, RecDeviceButton};
        case kMsgNoSetting3:
            return {AudioPropertiesPage, ChangeQualityButton};
        case kMsgNoSetting4:
            return {AudioPropertiesPage, StereoCheckBox};
        case kMsgNoRecordAs:
            return {AudioPropertiesPage, WaveRadioButton};
        case kMsgNoCodecName:
            return {AudioPropertiesPage, RecEncoderNamesComboBox};
        case kMsgNoBitrate:
            return {AudioPropertiesPage, RecEncoderFormatComboBox};
        case kMsgNoLaunchOption:
            return {LaunchProgramPage, DoNothingRadioButton};
        case kMsgNoUrl:
            return {LaunchProgramPage, URLComboBox};
        case kMsgProgramTextTooLong:
        case kMsgNoProgramPath:
        case kMsgProgramMissing:
            return {LaunchProgramPage, PathEdit};
        default: // the name and the item's own settings
            return {RecordingSchedulePage, NameEdit};
        }
    }();
    // The page has to be switched first, as a control on a hidden page cannot take the focus.
    ShowPage(place.page);
    place.control->setFocus(Qt::OtherFocusReason);
    // A skinned button takes the focus after its click has run: hand it on once the click is over.
    QPointer<QWidget> control = place.control;
    // The queued call is bound to the form and dropped if the form is destroyed before it runs;
    // the QPointer does the same for the control.
    QMetaObject::invokeMethod(
        this,
        [control] {
            if (control)
                control->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void TScheduledEntryForm::Show(int number, const QStringList& arguments, unsigned flags, bool appendCode) {
    context_.messages->ShowResourceMessage({number, arguments, flags, appendCode});
}

// accept and reject both end here, so this is the place for what has to happen on either way out.
// The base class comes last, because it hides the dialog and makes exec return.
void TScheduledEntryForm::done(int result) {
    ClockTimer->stop();
    WriteSettingUrlList(settings::kUrlSection, *context_.urlHistory);
    WriteSettingUrlList(settings::kITunesUrlSection, *context_.iTunesUrls);
    // Back to the device of the preferences.
    if (!context_.mixer->InitializeMixer(context_.devices->SelectedInputIndex(),
                                         context_.mixer->OutputDeviceIndex()))
        Show(kMsgMixerError, {}, MessageFlags::kOk | MessageFlags::kIconError, true);
    QDialog::done(result);
}

} // namespace kr::schedules
