/*
 * Builds a four-page preferences dialog and moves values between its widgets, the stored settings,
 * the device services and the host's callbacks. Each showing reloads the settings into the
 * widgets; OK checks the folders, writes the values, applies the devices and closes. Device, time
 * format and lead time changes do not wait for OK: they are passed on as the user makes them. The
 * first-run marker decides whether a failing read is an error or simply a value not saved yet.
 * Flags keep refills, folder browsing and the encoder caching choice from interfering with each
 * other.
 */
#include "PreferenceForm.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPreferencesHelpContext = 23;
constexpr int kMaximumLeadMinutes = 60;
// Used when no lead time is stored and when the stored one lies outside 0 to 60.
constexpr int kDefaultLeadMinutes = 2;

// These texts are also the state of the time format: the label shows one of them, the code
// compares the label with k12Hours, and SavePreferences stores the label's text. Changing the
// wording changes what is stored.
const QString k24Hours = QStringLiteral("24 Hours");
const QString k12Hours = QStringLiteral("12 Hours");

// False until SavePreferences has once got past its main writes. Loading then accepts missing
// values silently, and saving skips the folder checks.
bool NotFirstRun() {
    bool marker = false;
    ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker);
    return marker;
}

// The result codes of the settings functions are passed here directly as message numbers, so the
// caller needs no translation.
void ShowErrorWithCode(int message, const MessageArgs& args = {}) {
    ShowResourceMessage(message, args, mb::ResultOk, true, kr::kApplicationTitle, mb::Ok | mb::IconError);
}

QGroupBox* MakePageGroup(const QString& name, const char* objectName) {
    auto* group = new QGroupBox(QStringLiteral("[ %1 ]").arg(name));
    group->setObjectName(QLatin1String(objectName));
    return group;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& caption, const char* name, const QString& hint) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    return box;
}

QPushButton* MakePushButton(QWidget* parent, const QString& caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Qt makes buttons in a dialog auto-default, so Enter would press whichever has the focus.
    // With this off, Enter goes to the dialog's default button, OK.
    button->setAutoDefault(false);
    return button;
}

// The page pictures fill the same 42 x 42 square, whatever sizes the style draws them in.
QIcon PageIcon(const QIcon& icon) {
    constexpr int kSide = 42;
    // The icon may come back smaller than asked for, so it is scaled up with its proportions kept
    // and then centred. A 32 x 16 picture becomes 42 x 21 and is drawn at x 0, y (42 - 21) / 2 =
    // 10.
    const QPixmap drawn =
        icon.pixmap(QSize(kSide, kSide)).scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap square(kSide, kSide);
    // A new pixmap has undefined contents; without the fill the margins around a non-square
    // picture would show them.
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawPixmap((kSide - drawn.width()) / 2, (kSide - drawn.height()) / 2, drawn);
    return QIcon(square);
}

// An empty field is stored as empty, which LoadPreferencesIntoDialog later replaces by the default
// folder.
QString FolderForSaving(const QString& field) {
    return field.isEmpty() ? field : WithTrailingSlash(field);
}

} // namespace

// All pages are built here, before the dialog is first shown, so FillDevicesAtStart can fill the
// combos without a window. The device services are held by reference and must outlive the dialog.
TPreferenceForm::TPreferenceForm(DeviceServices& devices, PreferenceHost host, QWidget* parent)
    : QDialog(parent), devices_(devices), host_(std::move(host)) {
    setObjectName(QStringLiteral("PreferenceForm"));
    setWindowTitle(QStringLiteral("Preferences"));

    PageList = new QListWidget(this);
    PageList->setObjectName(QStringLiteral("PageList"));
    PageList->setAccessibleName(QStringLiteral("Pages"));
    PageList->setViewMode(QListView::IconMode);
    PageList->setFlow(QListView::LeftToRight);
    PageList->setMovement(QListView::Static);
    PageList->setIconSize(QSize(42, 42));
    PageList->setGridSize(QSize(96, 72));
    PageList->setFixedHeight(80);
    PageList->setWordWrap(true);
    // The icons, the captions and the addWidget calls below share one order: a row of PageList is
    // used directly as the index of the stacked page. A new page has to be put at the same place
    // in all three.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_ComputerIcon, QStyle::SP_BrowserReload,
                                            QStyle::SP_MediaVolume, QStyle::SP_DirIcon};
    const QString captions[] = {QStringLiteral("General"), QStringLiteral("Time Settings"),
                                QStringLiteral("Devices"), QStringLiteral("Save Location")};
    for (int i = 0; i < 4; ++i)
        PageList->addItem(new QListWidgetItem(PageIcon(style()->standardIcon(icons[i])), captions[i]));

    // The pages get their parent at once: a page shown while still parentless flashes on the
    // screen as a window of its own while the program starts.
    auto* pageArea = new QWidget(this);
    auto* pages = new QStackedLayout(pageArea);
    pages->addWidget(CreateGeneralPage());
    pages->addWidget(CreateTimeSettingsPage());
    pages->addWidget(CreateDevicesPage());
    pages->addWidget(CreateSaveLocationPage());
    connect(PageList, &QListWidget::currentRowChanged, this, [this, pages](int row) {
        // The row is -1 when the list has no current item; the visible page then stays.
        if (row >= 0) {
            pages->setCurrentIndex(row);
            lastPage_ = row;
        }
    });

    OKButton = MakePushButton(this, QStringLiteral("O&K"), "OKButton");
    OKButton->setDefault(true);
    CancelButton = MakePushButton(this, QStringLiteral("&Cancel"), "CancelButton");
    HelpButton = MakePushButton(this, QStringLiteral("&Help"), "HelpButton");
    connect(OKButton, &QPushButton::clicked, this, &TPreferenceForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TPreferenceForm::CancelButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, [this] {
        if (host_.showHelp)
            host_.showHelp(kPreferencesHelpContext);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageList);
    layout->addWidget(pageArea, 1);
    layout->addLayout(buttons);

    // Any rebuild of the lists refills the combos, even while the dialog is hidden. The connection
    // comes after the pages because FillDeviceCombos uses the combos they create.
    connect(&devices_, &DeviceServices::listsChanged, this, &TPreferenceForm::FillDeviceCombos);
    ShowPage(kGeneralPage);
}

// The boxes get their states later, in LoadPreferencesIntoDialog; until then they are unchecked.
QWidget* TPreferenceForm::CreateGeneralPage() {
    GeneralGroup = MakePageGroup(QStringLiteral("General"), "GeneralGroup");
    auto* layout = new QVBoxLayout(GeneralGroup);
    StartUpCheckBox =
        MakeCheckBox(GeneralGroup, QStringLiteral("&Load on start up"), "StartUpCheckBox",
                     QStringLiteral("Check this if you want KR to start automatically when windows starts."));
    MinimizeSystemTrayCheckBox =
        MakeCheckBox(GeneralGroup, QStringLiteral("&Minimize to system tray"), "MinimizeSystemTrayCheckBox",
                     QStringLiteral("Minimize to system tray"));
    AGCCheckBox = MakeCheckBox(GeneralGroup, QStringLiteral("Turn Automatic &Gain Control on"), "AGCCheckBox",
                               QStringLiteral("Turning it on prevents the clipping during recording."));
    MinimizeAlertOnCloseCheck =
        MakeCheckBox(GeneralGroup, QStringLiteral("&Show message about minimize when main window is closed."),
                     "MinimizeAlertOnCloseCheck",
                     QStringLiteral("Show message about minimize when main window is closed."));
    EncoderFormatStartupLoadCheck = MakeCheckBox(
        GeneralGroup, QStringLiteral("&Enumerate and cache encoder formats at startup."),
        "EncoderFormatStartupLoadCheck",
        QStringLiteral(
            "Load and cache encoder format lists on startup so that they appear faster in combo boxes"));
    auto* note =
        new QLabel(QStringLiteral("Note: If checked, Application takes more time to load"), GeneralGroup);
    note->setIndent(20);
    PendingScheduleWarningCheckBox = MakeCheckBox(
        GeneralGroup, QStringLiteral("Warn me about &pending schedules when terminating."),
        "PendingScheduleWarningCheckBox", QStringLiteral("Reminds you about &pending schedules "));
    VolumeChangeWarningCheckBox = MakeCheckBox(
        GeneralGroup,
        QStringLiteral("Warn me if output &volume is changed and selected record source is a mix source."),
        "VolumeChangeWarningCheckBox",
        QStringLiteral("Warns you about output &volume changes which can affect recording audio volume"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{StartUpCheckBox, MinimizeSystemTrayCheckBox, AGCCheckBox,
                                         MinimizeAlertOnCloseCheck, EncoderFormatStartupLoadCheck, note,
                                         PendingScheduleWarningCheckBox, VolumeChangeWarningCheckBox})
        layout->addWidget(w);
    layout->addStretch(1);
    // The clicked signal is sent for the user's clicks and not for setChecked, so loading the
    // stored state does not bring up the restart question.
    connect(EncoderFormatStartupLoadCheck, &QCheckBox::clicked, this,
            &TPreferenceForm::EncoderFormatStartupLoadCheckClick);
    return GeneralGroup;
}

QWidget* TPreferenceForm::CreateTimeSettingsPage() {
    TimeSettingsGroup = MakePageGroup(QStringLiteral("Time Settings"), "TimeSettingsGroup");
    auto* format = new QGroupBox(QStringLiteral("[ Time Format ]"), TimeSettingsGroup);
    TimeFormatLabel = new QLabel(k24Hours, format);
    TimeFormatLabel->setObjectName(QStringLiteral("TimeFormatLabel"));
    ChangeTimeFormatButton =
        MakePushButton(format, QStringLiteral("Change &Time Format"), "ChangeTimeFormatButton");
    connect(ChangeTimeFormatButton, &QPushButton::clicked, this,
            &TPreferenceForm::ChangeTimeFormatButtonClick);
    auto* formatRow = new QHBoxLayout(format);
    formatRow->addWidget(TimeFormatLabel, 1);
    formatRow->addWidget(ChangeTimeFormatButton);

    auto* lead = new QGroupBox(QStringLiteral("[ Time to Execute Program/Browser ]"), TimeSettingsGroup);
    ExecuteMinutesEdit = new QLineEdit(lead);
    ExecuteMinutesEdit->setObjectName(QStringLiteral("ExecuteMinutesEdit"));
    // Read-only, so the text comes from ShowLeadMinutes alone and can be turned back into a number
    // without checking what was typed.
    ExecuteMinutesEdit->setReadOnly(true);
    ExecuteMinutesEdit->setAlignment(Qt::AlignRight);
    ExecuteMinutesEdit->setFixedWidth(40);
    ExecuteMinutesEdit->setAccessibleName(QStringLiteral("Minutes"));
    MinutesUpButton = new QToolButton(lead);
    MinutesUpButton->setObjectName(QStringLiteral("MinutesUpButton"));
    MinutesUpButton->setArrowType(Qt::UpArrow);
    MinutesUpButton->setAccessibleName(QStringLiteral("More minutes"));
    MinutesDownButton = new QToolButton(lead);
    MinutesDownButton->setObjectName(QStringLiteral("MinutesDownButton"));
    MinutesDownButton->setArrowType(Qt::DownArrow);
    MinutesDownButton->setAccessibleName(QStringLiteral("Fewer minutes"));
    connect(MinutesUpButton, &QToolButton::clicked, this, [this] { StepLeadMinutes(1); });
    connect(MinutesDownButton, &QToolButton::clicked, this, [this] { StepLeadMinutes(-1); });
    auto* leadRow = new QHBoxLayout(lead);
    auto* before = new QLabel(QStringLiteral("Execute Program/Browser Before :"), lead);
    before->setBuddy(ExecuteMinutesEdit);
    leadRow->addWidget(before);
    leadRow->addWidget(ExecuteMinutesEdit);
    leadRow->addWidget(MinutesUpButton);
    leadRow->addWidget(MinutesDownButton);
    leadRow->addWidget(new QLabel(QStringLiteral("Minutes of recording start time"), lead), 1);

    auto* layout = new QVBoxLayout(TimeSettingsGroup);
    layout->addWidget(format);
    layout->addWidget(lead);
    layout->addStretch(1);
    return TimeSettingsGroup;
}

QWidget* TPreferenceForm::CreateDevicesPage() {
    DevicesGroup = MakePageGroup(QStringLiteral("Devices"), "DevicesGroup");
    OutputDevicesComboBox = new QComboBox(DevicesGroup);
    OutputDevicesComboBox->setObjectName(QStringLiteral("OutputDevicesComboBox"));
    InputDevicesComboBox = new QComboBox(DevicesGroup);
    InputDevicesComboBox->setObjectName(QStringLiteral("InputDevicesComboBox"));
    auto* outputLabel = new QLabel(QStringLiteral("&Playback Device"), DevicesGroup);
    outputLabel->setBuddy(OutputDevicesComboBox);
    auto* inputLabel = new QLabel(QStringLiteral("&Recording Device"), DevicesGroup);
    inputLabel->setBuddy(InputDevicesComboBox);
    OutputDevicesComboBox->setAccessibleName(QStringLiteral("Playback Device"));
    InputDevicesComboBox->setAccessibleName(QStringLiteral("Recording Device"));
    auto* layout = new QVBoxLayout(DevicesGroup);
    layout->addWidget(outputLabel);
    layout->addWidget(OutputDevicesComboBox);
    layout->addWidget(inputLabel);
    layout->addWidget(InputDevicesComboBox);
    layout->addStretch(1);
    // The activated signal reports a choice by the user, also when the same entry is picked again;
    // setting the index from code does not send it.
    for (QComboBox* combo : {OutputDevicesComboBox, InputDevicesComboBox})
        connect(combo, &QComboBox::activated, this, &TPreferenceForm::DeviceComboChange);
    return DevicesGroup;
}

QWidget* TPreferenceForm::CreateSaveLocationPage() {
    SaveLocationGroup = MakePageGroup(QStringLiteral("Save Location"), "SaveLocationGroup");
    // Creates one folder row and hands its widgets back through references to the form's member
    // pointers. Both calls must therefore come before the connects below, which use those members.
    const auto folderGroup = [this](const QString& title, const QString& caption, QLineEdit*& field,
                                    const char* fieldName, QPushButton*& byDefault,
                                    const QString& defaultCaption, const char* defaultName,
                                    QPushButton*& browse, const char* browseName) {
        auto* group = new QGroupBox(title, SaveLocationGroup);
        field = new QLineEdit(group);
        field->setObjectName(QLatin1String(fieldName));
        byDefault = MakePushButton(group, defaultCaption, defaultName);
        browse = MakePushButton(group, QStringLiteral("..."), browseName);
        browse->setAccessibleName(QStringLiteral("Browse"));
        browse->setFixedWidth(32);
        auto* label = new QLabel(caption, group);
        label->setBuddy(field);
        field->setAccessibleName(caption);
        auto* grid = new QGridLayout(group);
        grid->addWidget(label, 0, 0, 1, 3);
        grid->addWidget(field, 1, 0);
        grid->addWidget(byDefault, 1, 1);
        grid->addWidget(browse, 1, 2);
        return group;
    };
    auto* recorded =
        folderGroup(QStringLiteral("[ Recorded Files ]"), QStringLiteral("Create recorded files in"),
                    RecordedFilesPathEdit, "RecordedFilesPathEdit", RecordedFilesDefaultButton,
                    QStringLiteral("&Default"), "RecordedFilesDefaultButton", RecordedFilesBrowseButton,
                    "RecordedFilesBrowseButton");
    auto* temporary = folderGroup(QStringLiteral("[ Temporary Files ]"),
                                  QStringLiteral("Create temporary files in"), TempFilesPathEdit,
                                  "TempFilesPathEdit", TempFilesDefaultButton, QStringLiteral("De&fault"),
                                  "TempFilesDefaultButton", TempFilesBrowseButton, "TempFilesBrowseButton");
    connect(RecordedFilesDefaultButton, &QPushButton::clicked, this, [this] {
        const QString folder = DefaultRecordingFolder();
        // Without a default recording folder the program's own folder is offered.
        RecordedFilesPathEdit->setText(folder.isEmpty() ? ProgramFolder() : folder);
    });
    connect(TempFilesDefaultButton, &QPushButton::clicked, this,
            [this] { TempFilesPathEdit->setText(SystemTempFolder()); });
    connect(RecordedFilesBrowseButton, &QPushButton::clicked, this, [this] {
        BrowseFolder(RecordedFilesPathEdit, RecordedFilesBrowseButton,
                     QStringLiteral("Select a folder to save your recording files."));
    });
    connect(TempFilesBrowseButton, &QPushButton::clicked, this, [this] {
        BrowseFolder(TempFilesPathEdit, TempFilesBrowseButton,
                     QStringLiteral("Select a folder to save temporary files."));
    });
    auto* layout = new QVBoxLayout(SaveLocationGroup);
    layout->addWidget(recorded);
    layout->addWidget(temporary);
    layout->addStretch(1);
    return SaveLocationGroup;
}

// A page number outside the known range falls back to the general page, so a caller may pass any
// value.
void TPreferenceForm::ShowPage(int page) {
    if (page < kGeneralPage || page > kSaveLocationPage)
        page = kGeneralPage;
    PageList->setCurrentRow(page);
    // Set here as well because currentRowChanged is not sent when the row is already current.
    lastPage_ = page;
}

// Rows are added in the order of the service's lists, so a row number equals a list position.
// ApplyDeviceSelection receives these rows as positions, so sorting or filtering the combos would
// select the wrong device.
void TPreferenceForm::FillDeviceCombos() {
    // While this is set, DeviceComboChange ignores the combos, so a refill cannot be taken for a
    // choice by the user and start another selection and rebuild.
    fillingCombos_ = true;
    const auto fill = [](QComboBox* combo, const std::vector<TDeviceEntry>& list, int position) {
        combo->clear();
        // The device number is kept as the item's data, next to the name the user sees.
        for (const TDeviceEntry& entry : list)
            combo->addItem(entry.name, entry.index);
        combo->setCurrentIndex(position);
    };
    fill(InputDevicesComboBox, devices_.InputDevices(), devices_.SelectedInputPosition());
    fill(OutputDevicesComboBox, devices_.OutputDevices(), devices_.SelectedOutputPosition());
    fillingCombos_ = false;
}

// The combos are refilled even when the service reports failure, so they match whatever lists it
// has; its result is passed on to the caller.
bool TPreferenceForm::FillDevicesAtStart() {
    const bool filled = devices_.FillDevicesAtStart();
    FillDeviceCombos();
    if (host_.clock12Hour)
        TimeFormatLabel->setText(host_.clock12Hour() ? k12Hours : k24Hours);
    return filled;
}

// A pick takes effect at once, without OK. Both rows are passed although one combo changed; the
// other simply names its current device again.
void TPreferenceForm::DeviceComboChange() {
    if (fillingCombos_)
        return;
    devices_.ApplyDeviceSelection(InputDevicesComboBox->currentIndex(), OutputDevicesComboBox->currentIndex(),
                                  true);
}

// exec runs until the dialog closes, and showEvent reads the requested page during it. Resetting
// to -1 afterwards lets an ordinary opening return to the page used last.
void TPreferenceForm::ShowPreferencesAtPage(int page) {
    requestedPage_ = page;
    exec();
    requestedPage_ = -1;
}

// Prepares the dialog on each showing. The devices are reloaded and the combos filled before the
// other settings are read, and the two opening states are taken last, once the widgets hold the
// loaded values.
void TPreferenceForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    devices_.ReloadDeviceSettings();
    FillDeviceCombos();
    const bool marker = NotFirstRun();
    ShowPage(requestedPage_ >= 0 ? requestedPage_ : lastPage_);
    // The general warning is shown only if the settings had been saved before; on a first run
    // missing values are expected.
    if (!LoadPreferencesIntoDialog() && marker)
        ShowResourceMessage(27, {kr::kApplicationName}, mb::ResultOk, true, kr::kApplicationTitle,
                            mb::Ok | mb::IconWarning);
    OKButton->setFocus();
    // ChangeTimeFormatButtonClick alters the host's clock at once, so OKButtonClick needs this
    // earlier value to tell whether shown times must be redrawn.
    clock12HourAtOpening_ = host_.clock12Hour ? host_.clock12Hour() : false;
    // The starting point for the click handler, which acts only when the box differs from it.
    cachingAtOpening_ = EncoderFormatStartupLoadCheck->isChecked();
}

// Fills the widgets from the settings and returns false only when a read failed although the
// marker was set. On a first run each unreadable value is replaced by its default and the result
// is true.
bool TPreferenceForm::LoadPreferencesIntoDialog() {
    using namespace settings;
    const bool marker = NotFirstRun();
    // With the marker set every value was saved before: a failing read is reported and ends the load.
    bool failed = false;
    // Reports at most one error per load: after the first, later results are only tested for
    // success and no further message appears. Without the marker a failure returns false and
    // leaves `failed` unset, so callers can tell "use the default" from "stop".
    const auto read = [&](int result) {
        if (failed || result == SettingOk)
            return result == SettingOk;
        if (marker) {
            ShowErrorWithCode(result);
            failed = true;
        }
        return false;
    };
    // The fallback is returned on any failed read, whatever the read left in `value`.
    const auto readBool = [&](const QString& section, const QString& name, bool fallback) {
        bool value = fallback;
        return read(ReadSettingBool(section, name, value)) ? value : fallback;
    };

    devices_.ReadDeviceSettings();
    TimeFormatLabel->setText(host_.clock12Hour && host_.clock12Hour() ? k12Hours : k24Hours);

    QString recorded;
    // Both conditions are needed: on a first run the read fails with `failed` still false, and
    // loading goes on with the default folder.
    if (!read(ReadSettingString(kFileSavePathSection, kRecordedFilePath, recorded)) && failed)
        return false;
    RecordedFilesPathEdit->setText(recorded.isEmpty() ? DefaultRecordingFolder() : recorded);
    QString temporary;
    if (!read(ReadSettingString(kFileSavePathSection, kTempFilePath, temporary)) && failed)
        return false;
    TempFilesPathEdit->setText(temporary.isEmpty() ? SystemTempFolder() : temporary);

    int32_t lead = kDefaultLeadMinutes;
    if (!read(ReadSettingInteger(kOtherSection, kProgramLeadMinutes, lead)) && failed)
        return false;
    // 0 and 60 are accepted. A stored 75 or -1 becomes 2 rather than the nearest limit.
    if (lead > kMaximumLeadMinutes || lead < 0)
        lead = kDefaultLeadMinutes;
    ShowLeadMinutes(lead);
    // The host receives the checked value on every load, so it never gets an out-of-range number
    // from here.
    if (host_.setLeadMinutes)
        host_.setLeadMinutes(lead);

    // From here on a failed read no longer ends the load: the remaining boxes still get a stored
    // or default state, and the failure appears in the result.
    int32_t startup = 0;
    read(ReadSettingInteger(kStartupSection, kAddToStartup, startup));
    // Stored as a number; anything other than 1 counts as off.
    StartUpCheckBox->setChecked(startup == 1);
    AGCCheckBox->setChecked(readBool(kAutoGainSection, kAutoGainState, true));
    if (host_.showAutoGain)
        host_.showAutoGain(AGCCheckBox->isChecked());
    // Once the user has switched this box away from its opening state, the stored value no longer
    // overwrites it. The choice thus survives closing and reopening the dialog before it has been
    // saved.
    if (!cachingChanged_)
        EncoderFormatStartupLoadCheck->setChecked(
            readBool(kEncoderFormatsSection, kStartupLoadEncoderFormats, false));
    const bool minimize = readBool(kMinimizeToTraySection, kMinimizeToTray, true);
    MinimizeSystemTrayCheckBox->setChecked(minimize);
    // Without a stored value of its own this box follows the minimize setting just read, so with
    // minimizing off the message is off too.
    MinimizeAlertOnCloseCheck->setChecked(readBool(kMessagesSection, kShowMinimizeOnClose, minimize));
    PendingScheduleWarningCheckBox->setChecked(readBool(kMessagesSection, kWarnPendingOnClose, true));
    VolumeChangeWarningCheckBox->setChecked(readBool(kMessagesSection, kWarnMixSourceVolume, true));
    return !failed;
}

// Checks both folders before writing anything, so a refused folder leaves the settings as they
// were. A false result makes OKButtonClick keep the dialog open. On a first run the folders are
// stored unchecked.
bool TPreferenceForm::SavePreferences() {
    using namespace settings;
    const bool marker = NotFirstRun();
    if (marker && !QFileInfo(RecordedFilesPathEdit->text()).isDir()) {
        ShowErrorWithCode(13, {RecordedFilesPathEdit->text(), kr::kApplicationName});
        // The refused path is replaced by the default folder for the user to look at; nothing is
        // saved until OK is pressed again.
        RecordedFilesPathEdit->setText(DefaultRecordingFolder());
        return false;
    }
    if (marker && !QFileInfo(TempFilesPathEdit->text()).isDir()) {
        ShowErrorWithCode(14, {TempFilesPathEdit->text(), kr::kApplicationName});
        TempFilesPathEdit->setText(SystemTempFolder());
        return false;
    }
    WriteLoadOnStartupEntry(StartUpCheckBox->isChecked(), QCoreApplication::applicationFilePath());
    if (host_.setClock12Hour)
        host_.setClock12Hour(TimeFormatLabel->text().compare(k12Hours, Qt::CaseInsensitive) == 0);

    // The initialiser runs all the writes, in order, before the first result is looked at. One
    // failing write therefore does not keep the later values from being tried, and the loop below
    // reports just the first failure.
    const int results[] = {
        WriteSettingString(kFileSavePathSection, kRecordedFilePath,
                           FolderForSaving(RecordedFilesPathEdit->text())),
        WriteSettingString(kFileSavePathSection, kTempFilePath, FolderForSaving(TempFilesPathEdit->text())),
        WriteSettingString(kOtherSection, kTimeFormat, TimeFormatLabel->text()),
        WriteSettingInteger(kOtherSection, kProgramLeadMinutes, ExecuteMinutesEdit->text().trimmed().toInt()),
        WriteSettingInteger(kStartupSection, kAddToStartup, StartUpCheckBox->isChecked() ? 1 : 0),
        WriteSettingBool(kAutoGainSection, kAutoGainState, AGCCheckBox->isChecked()),
        WriteSettingInteger(kMinimizeToTraySection, kMinimizeToTray,
                            MinimizeSystemTrayCheckBox->isChecked() ? 1 : 0),
        WriteSettingBool(kEncoderFormatsSection, kStartupLoadEncoderFormats,
                         EncoderFormatStartupLoadCheck->isChecked()),
    };
    for (const int result : results) {
        if (result != SettingOk) {
            ShowErrorWithCode(result);
            return false;
        }
    }
    // A failure here is reported but does not end the save, unlike the values above. The names
    // come from the combos, while the device numbers are the ones DeviceServices holds as chosen.
    if (const int result = devices_.WriteDeviceSettings(InputDevicesComboBox->currentText(),
                                                        OutputDevicesComboBox->currentText());
        result != SettingOk && marker)
        ShowErrorWithCode(result);
    // Set after the main values were written without error. From then on a failing read counts as
    // an error and the folders are checked on saving.
    WriteSettingBool(kRootSection, kNotFirstRun, true);
    WriteSettingBool(kMessagesSection, kShowMinimizeOnClose, MinimizeAlertOnCloseCheck->isChecked());
    WriteSettingBool(kMessagesSection, kWarnPendingOnClose, PendingScheduleWarningCheckBox->isChecked());
    WriteSettingBool(kMessagesSection, kWarnMixSourceVolume, VolumeChangeWarningCheckBox->isChecked());
    return true;
}

// Writes this one box without the folder checks and the other values of SavePreferences, so the
// choice can be kept even if the rest of the form is not saved.
void TPreferenceForm::SaveEncoderFormatCaching() {
    const int result =
        WriteSettingBool(settings::kEncoderFormatsSection, settings::kStartupLoadEncoderFormats,
                         EncoderFormatStartupLoadCheck->isChecked());
    if (result != SettingOk)
        ShowErrorWithCode(result);
}

// Saving comes first, because a refused folder or a failed write must leave the dialog open with
// the devices, the host and the shown times untouched by the steps below.
void TPreferenceForm::OKButtonClick() {
    if (!SavePreferences())
        return;
    devices_.ApplyDeviceSelection(InputDevicesComboBox->currentIndex(), OutputDevicesComboBox->currentIndex(),
                                  true);
    // Redrawing is skipped when the format was switched and switched back, since only the states
    // at opening and now are compared.
    if (host_.clock12Hour && host_.redrawTimes && host_.clock12Hour() != clock12HourAtOpening_)
        host_.redrawTimes();
    if (host_.showAutoGain)
        host_.showAutoGain(AGCCheckBox->isChecked());
    if (host_.preferencesSaved)
        host_.preferencesSaved();
    accept();
}

// Sets the combos to the devices DeviceServices holds as chosen, which include any picked while
// the dialog was open, since DeviceComboChange has already applied them. Most other widgets need
// no reset here because the next showEvent loads them again.
void TPreferenceForm::CancelButtonClick() {
    fillingCombos_ = true;
    InputDevicesComboBox->setCurrentIndex(devices_.SelectedInputPosition());
    OutputDevicesComboBox->setCurrentIndex(devices_.SelectedOutputPosition());
    fillingCombos_ = false;
    // Minimizing is on if the setting was never stored, the same default as when loading.
    bool minimize = true;
    ReadSettingBool(settings::kMinimizeToTraySection, settings::kMinimizeToTray, minimize);
    MinimizeSystemTrayCheckBox->setChecked(minimize);
    devices_.ApplyDeviceSelection(InputDevicesComboBox->currentIndex(), OutputDevicesComboBox->currentIndex(),
                                  true);
    reject();
}

// The label is the only record of the current format in the dialog, and any text other than
// k12Hours counts as 24 hours. The host is told at once; the setting itself is written on OK.
void TPreferenceForm::ChangeTimeFormatButtonClick() {
    const bool twelveHour = TimeFormatLabel->text() != k12Hours;
    TimeFormatLabel->setText(twelveHour ? k12Hours : k24Hours);
    if (host_.setClock12Hour)
        host_.setClock12Hour(twelveHour);
}

// Pads to two characters, so 5 becomes " 5" and 12 stays "12". Code reading the field back trims
// it before the conversion.
void TPreferenceForm::ShowLeadMinutes(int minutes) {
    ExecuteMinutesEdit->setText(QStringLiteral("%1").arg(minutes, 2));
}

// Stops at the ends instead of wrapping: 60 + 1 stays 60 and 0 - 1 stays 0. The host gets the new
// value at once, while the setting is written on OK.
void TPreferenceForm::StepLeadMinutes(int step) {
    const int minutes =
        std::clamp(ExecuteMinutesEdit->text().trimmed().toInt() + step, 0, kMaximumLeadMinutes);
    ShowLeadMinutes(minutes);
    if (host_.setLeadMinutes)
        host_.setLeadMinutes(minutes);
}

// The chooser runs its own event loop, so clicks can arrive while it is open. browsing_ covers
// both folder rows, whereas disabling the button blocks only the one that was pressed.
void TPreferenceForm::BrowseFolder(QLineEdit* field, QPushButton* button, const QString& title) {
    if (browsing_)
        return;
    browsing_ = true;
    button->setEnabled(false);
    // A field that does not name an existing folder starts the chooser at the root.
    const QString start = QFileInfo(field->text()).isDir() ? field->text() : QDir::rootPath();
    // chooseFolder, when set, takes the place of the system's folder dialog and gets the same
    // title and start folder.
    const QString chosen =
        chooseFolder ? chooseFolder(title, start)
                     : QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
    // An empty result means the user cancelled; the field keeps its text.
    if (!chosen.isEmpty())
        field->setText(WithTrailingSlash(QDir::toNativeSeparators(chosen)));
    button->setEnabled(true);
    browsing_ = false;
}

// Acts only in a visible dialog and only when the box differs from its state at opening. The host
// learns of the choice before the question is asked, so it knows it whatever the answer; any
// answer but Yes leaves the dialog open.
void TPreferenceForm::EncoderFormatStartupLoadCheckClick() {
    const bool on = EncoderFormatStartupLoadCheck->isChecked();
    if (!isVisible() || on == cachingAtOpening_)
        return;
    // Set before the question, so a later reload keeps the new state even if the user answers No
    // and cancels the dialog.
    cachingChanged_ = true;
    if (host_.cachingChoiceChanged)
        host_.cachingChoiceChanged(on);
    const MessageArgs args = {kr::kApplicationName, kr::kApplicationName};
    if (ShowResourceMessage(181, args, mb::ResultNo, false, kr::kApplicationTitle,
                            mb::YesNo | mb::IconQuestion) != mb::ResultYes)
        return;
    OKButtonClick();
    if (host_.closeProgram)
        host_.closeProgram();
}
