/*
 * Builds the main window and decides what may end the program. The constructor creates the menus,
 * timers, panels, status bar and tray icon, then joins the recording, playback and schedule
 * controls through function objects that look up their targets when called. Timers and change
 * signals then drive the controls and keep buttons and status texts current. Closing runs from
 * closeEvent through FormCloseQuery, which asks, to FormClose, which stops the work and removes
 * the temporary clip. A session end takes the same path with sessionEnding_ set, which silences
 * the questions.
 */
#include "MainUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "DeviceServices.h"
#include "DropHandler.h"
#include "EncoderChoice.h"
#include "FileJobFlows.h"
#include "HelpTipForm.h"
#include "HelpViewer.h"
#include "InstantRecSettingForm.h"
#include "InstantRecordControl.h"
#include "InstantRecordingPanel.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSkin.h"
#include "KelvraSlider.h"
#include "MixerControl.h"
#include "MixerControlWidgets.h"
#include "PlaybackPanel.h"
#include "RecordingFileNames.h"
#include "ScheduleLine.h"
#include "SchedulePanel.h"
#include "ScheduledEntryForm.h"
#include "Scheduler.h"
#include "SettingsStore.h"
#include "ShellImages.h"
#include "SimpleKelvraButton.h"
#include "SkinWidgets.h"
#include "SongGrabberCombine.h"
#include "SongGrabberControl.h"
#include "SongGrabberConvert.h"
#include "SongGrabberPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using namespace KelvraSkin;

// What the selected row of the schedule list offers to playback, Save As and the conversions.
SelectedScheduleRecording SelectedScheduleRecordingOf(const kr::schedules::Scheduler& scheduler, int row) {
    using State = SelectedScheduleRecording::State;
    // Returned unchanged when the list has no items, so the state a new SelectedScheduleRecording
    // starts with stands for an empty list.
    SelectedScheduleRecording selected;
    const kr::schedules::ScheduleRowList& rows = scheduler.Rows();
    if (rows.ItemRowCount() == 0)
        return selected;
    // Item rows count from 1. With three items, rows 1 to 3 are valid, while 0 and 4 both end as
    // NoSelection, so RowAt never gets a row outside the list.
    if (row < 1 || row > rows.ItemRowCount()) {
        selected.state = State::NoSelection;
        return selected;
    }
    const kr::schedules::ScheduleRowList::Row& item = rows.RowAt(row);
    // Field 3 of the item's line names its recording once it recorded.
    selected.path = kr::schedules::FieldOf(3, item.line);
    selected.oneTime = !kr::schedules::IsPeriodic(item.record.Frequency);
    selected.recordAs = item.record.RecordAs;
    // A running recording wins over its path: an item that already names a file but still records
    // is Recording, not Recorded. An item at rest is Pending while field 3 is empty and Recorded
    // once it holds a path.
    selected.state = item.status.IsRecording   ? State::Recording
                     : selected.path.isEmpty() ? State::Pending
                                               : State::Recorded;
    return selected;
}

// The timer belongs to owner and is only configured here. Nothing fires until some other code
// starts it.
QTimer* MakeTimer(QObject* owner, const char* name, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    return timer;
}

// The label has no parent yet; adding it to the status bar hands over its ownership. The fixed
// width matters to SetStatusFile, which shortens paths to fit it.
QLabel* MakeStatusPanel(int width, Qt::Alignment alignment) {
    auto* panel = new QLabel;
    panel->setFixedWidth(width);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

} // namespace

// The order of the calls below matters. The panels take in widgets of mixerControls_, the
// recording control is given a timer from CreateTimers, and the Wire methods connect menu items
// and panels that must already exist. WireInstantRecording also has to come before
// WirePlaybackPanel, which adds to the services of InstantRecording and SongGrabber.
TKelvraRecordMainForm::TKelvraRecordMainForm(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder),
      trayAvailable_(QSystemTrayIcon::isSystemTrayAvailable()) {
    setObjectName(QStringLiteral("KelvraRecordMainForm"));
    QApplication::setApplicationDisplayName(kr::kApplicationTitle);
    setWindowTitle(kr::kApplicationTitle);
    setWindowIcon(ApplicationIcon());
    setPalette(KelvraSkin::darkPalette());
    setAutoFillBackground(true);
    CreateMenus();
    CreateTimers();
    CreateMixerAndPreferences();
    CreatePanels();
    CreateStatusBar();
    CreateTray();
    ConnectHelpAndDrops();
    WireScheduleEntry();
    WireInstantRecording();
    WirePlaybackPanel();
    WirePeriodicRecordings();
    ResetShellState();
    // SetActiveRecordingCount writes to RecordingsPanel, so this connection is made only after
    // CreateStatusBar has built that label.
    connect(&activity_, &RecorderActivity::changed, this,
            [this] { SetActiveRecordingCount(activity_.ActiveRecordingCount()); });
}

// PlaybackPanel can still be used here: it is a child widget, and Qt deletes children in the base
// class destructor, which runs after this class's own members are gone.
TKelvraRecordMainForm::~TKelvraRecordMainForm() {
    // Before the playback library goes with the members below.
    PlaybackPanel->Control().HaltPlayback();
}

void TKelvraRecordMainForm::CreateMenus() {
    // Items start disabled, and the code that can serve one enables it later. Exit and the two web
    // page items need nothing else, so they are enabled in this method; Open, for example, has to
    // wait for WirePlaybackPanel.
    auto addItem = [this](QMenu* menu, const QString& caption, const char* name, QKeySequence shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setEnabled(false);
        return action;
    };

    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    OpenMenuOption =
        addItem(FileMenu, QStringLiteral("&Open"), "OpenMenuOption", QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveAsMenuOption = addItem(FileMenu, QStringLiteral("Save &As"), "SaveAsMenuOption");
    PreferenceMenuOption = addItem(FileMenu, QStringLiteral("&Preferences"), "PreferenceMenuOption",
                                   QKeySequence(Qt::CTRL | Qt::Key_P));
    CheckForUpdatesMenuOption =
        addItem(FileMenu, QStringLiteral("Check For Updates"), "CheckForUpdatesMenuOption");
    CheckForUpdatesMenuOption->setVisible(false);
    FileMenu->addSeparator();
    ExitMenuOption = addItem(FileMenu, QStringLiteral("E&xit"), "ExitMenuOption");
    ExitMenuOption->setEnabled(true);
    // Exit only asks the window to close, so it passes through closeEvent and its questions and
    // may be refused like any other close.
    connect(ExitMenuOption, &QAction::triggered, this, &QWidget::close);

    ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    ScheduleDetailsMenu = addItem(ViewMenu, QStringLiteral("&Schedule Details"), "ScheduleDetailsMenu",
                                  QKeySequence(Qt::Key_F2));
    InstantRecordedFileDetailsMenu = addItem(ViewMenu, QStringLiteral("&Instant Recorded File Details"),
                                             "InstantRecordedFileDetailsMenu", QKeySequence(Qt::Key_F3));
    OpenedFileDetailsMenu = addItem(ViewMenu, QStringLiteral("&Opened File Details"), "OpenedFileDetailsMenu",
                                    QKeySequence(Qt::Key_F4));
    PeriodicRecordedFilesMenu = addItem(ViewMenu, QStringLiteral("Recorded &Files (periodic schedules)"),
                                        "PeriodicRecordedFilesMenu", QKeySequence(Qt::Key_F5));

    InternetMenu = menuBar()->addMenu(QStringLiteral("&Internet"));
    VelmoraAudioMenu = addItem(InternetMenu, QStringLiteral("&Velmora Audio"), "VelmoraAudioMenu");
    VelmoraAudioMenu->setEnabled(true);
    connect(VelmoraAudioMenu, &QAction::triggered, this, [this] { OpenMakerPage(kr::kMakerWebSite); });

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QuickStartGuideMenu = addItem(HelpMenu, QStringLiteral("&Quick Start Guide"), "QuickStartGuideMenu");
    HelpTopicsMenu =
        addItem(HelpMenu, QStringLiteral("&Help Topics"), "HelpTopicsMenu", QKeySequence(Qt::Key_F1));
    HelpIndexMenu = addItem(HelpMenu, QStringLiteral("Help &Index"), "HelpIndexMenu");
    ContactSupportMenu =
        addItem(HelpMenu, QStringLiteral("Contact Velmora Audio &Support"), "ContactSupportMenu");
    ContactSupportMenu->setEnabled(true);
    connect(ContactSupportMenu, &QAction::triggered, this, [this] { OpenMakerPage(kr::kSupportWebPage); });
    HelpMenu->addSeparator();
    AboutMenu = addItem(HelpMenu, QStringLiteral("&About Kelvra Record"), "AboutMenu");
}

// None of the three timers is started here. InstantRecordingTimer has no handler in this method
// because WireInstantRecording hands it to the InstantRecordControl.
void TKelvraRecordMainForm::CreateTimers() {
    ScheduleRecordingTimer = MakeTimer(this, "ScheduleRecordingTimer", 100);
    ScheduleRecordLevelAndBlinkTimer = MakeTimer(this, "ScheduleRecordLevelAndBlinkTimer", 300);
    InstantRecordingTimer = MakeTimer(this, "InstantRecordingTimer", 300);
    connect(ScheduleRecordingTimer, &QTimer::timeout, this,
            &TKelvraRecordMainForm::ScheduleRecordingTimerTimer);
    // Schedules() is looked up at each tick rather than captured, so the connection can be made
    // before the schedule wiring has run.
    connect(ScheduleRecordLevelAndBlinkTimer, &QTimer::timeout, this,
            [this] { Schedules().ScheduleRecordLevelAndBlinkTimerTimer(); });
}

void TKelvraRecordMainForm::CreateStatusBar() {
    RecordingsPanel = MakeStatusPanel(100, Qt::AlignHCenter);
    ClockPanel = MakeStatusPanel(270, Qt::AlignHCenter);
    FilePanel = MakeStatusPanel(400, Qt::AlignHCenter);
    SparePanel = MakeStatusPanel(50, Qt::AlignLeft);
    for (QLabel* panel : {RecordingsPanel, ClockPanel, FilePanel, SparePanel})
        statusBar()->addWidget(panel);
    // These two calls give the labels their first text, so they must follow the creation of
    // RecordingsPanel and FilePanel.
    SetActiveRecordingCount(0);
    SetStatusFile({});
}

void TKelvraRecordMainForm::CreatePanels() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralPanel"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(8);
    // Only this widget has a stretch factor in the vertical layout, so extra window height goes to
    // the schedule list while the rows below keep their own height.
    layout->addWidget(CreateSchedulePanel(central), 1);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(8);
    // The factors 4, 2 and 5 share out the row's width among the instant recording, Song Grabber
    // and playback panels, as far as their minimum sizes allow.
    lower->addWidget(CreateInstantRecordingPanel(central), 4);
    lower->addWidget(CreateSongGrabberPanel(central), 2);
    // This has to precede CreateSavePanel below, which passes PlaybackPanel->Control() to the file
    // jobs.
    PlaybackPanel = new TPlaybackPanel(playback_, activity_, central);
    PlaybackPanel->PlaceVolumeSlider(mixerControls_->PlaybackVolumeSlider);
    lower->addWidget(PlaybackPanel, 5);
    layout->addLayout(lower);
    layout->addWidget(CreateSavePanel(central));
    setCentralWidget(central);
    // The layouts decide the smallest size; the grid takes what the window has beyond that.
    resize(sizeHint().expandedTo(QSize(1000, 680)));

    // Empty spots of the window drag it, as its caption does.
    central->installEventFilter(this);
    // SkinPanel has no meta-object of its own, so findChildren<SkinPanel*> would hand out every
    // widget and the filter would eat the presses of the panels' controls.
    for (QWidget* child : central->findChildren<QWidget*>())
        if (dynamic_cast<SkinPanel*>(child))
            child->installEventFilter(this);
}

// Only the panel and its borrowed mixer widgets are set up here. The control behind it does not
// exist yet; WireInstantRecording attaches it later.
QWidget* TKelvraRecordMainForm::CreateInstantRecordingPanel(QWidget* parent) {
    InstantRecordingPanel = new TInstantRecordingPanel(parent);
    auto* panel = InstantRecordingPanel;

    panel->PlaceMixerControls(mixerControls_->InstantRecVolumeSlider, mixerControls_->RecordSourceRow(panel),
                              mixerControls_->HelpOnRecSourceButton);
    return panel;
}

// Returns 0 on success, otherwise the number of the message to show; a machine with no input
// device gives 26 before the mixer is touched. Both the instant recorder and the Song Grabber
// prepare their input through this method.
int TKelvraRecordMainForm::SetUpDeviceAndSourceForRecording(int32_t device, int source) {
    if (devices_->InputDevices().empty())
        return 26;
    int32_t result = mixer_->SelectInputDeviceIndex(device);
    // The source is tried only once the device was accepted. If the wanted source is refused,
    // source 0 is tried instead, and its result decides: asking for source 5 and ending up on
    // source 0 still returns 0, so the caller is not told of the switch.
    if (result == 0 && mixer_->SelectRecordSource(source) != 0)
        result = mixer_->SelectRecordSource(0);
    return result == 0 ? 0 : QuenmixResultToMessage(result);
}

// Gives the settings dialog and the recorder access to mixer, devices and preferences without
// either knowing this window. The functions capture this and read the members when called, so they
// use the state of that moment and must not be called after the window is gone.
void TKelvraRecordMainForm::WireInstantRecording() {
    InstantRecording = new InstantRecordControl(engine_, *encoders_, activity_, InstantRecordingTimer, this);
    InstantRecSettingForm = new TInstantRecSettingForm(*encoders_, this);
    RecordSettingServices& dialog = InstantRecSettingForm->services;
    dialog.recordSourceNames = [this] { return mixer_->RecordSourceNames(); };
    dialog.currentSourceIndex = [this] { return mixer_->CurrentSourceIndex(); };
    dialog.selectRecordSource = [this](int source) {
        return QuenmixResultToMessage(mixer_->SelectRecordSource(source));
    };
    dialog.reloadDeviceSettings = [this] { devices_->ReloadDeviceSettings(); };

    InstantRecordServices& services = InstantRecording->services;
    services.mixerReady = [this] { return mixer_->MixerReady(); };
    services.inputDevice = [this] { return mixer_->InputDeviceIndex(); };
    services.waveInDeviceId = [this](int32_t device) { return devices_->WaveInDeviceId(device); };
    services.recordSourceNames = [this] { return mixer_->RecordSourceNames(); };
    services.selectedSourceIndex = [this] { return mixer_->GetSelectedSourceIndex(); };
    services.setUpDeviceAndSource = [this](int32_t device, int source) {
        return SetUpDeviceAndSourceForRecording(device, source);
    };
    services.autoGainStep = [this](int left, int right) { mixerControls_->RunAutoGainControl(left, right); };
    // The same settings form serves both recorders. The second argument tells them apart: false
    // for an instant recording, true in the Song Grabber's askSettings.
    services.askRecordSettings = [this](TInstantRecord& record) {
        return InstantRecSettingForm->Execute(record, false);
    };
    services.checkFreeDiskSpace = [this] { return CheckFreeDiskSpace(); };
    services.showSaveLocationPreferences = [this] { Activities().ShowSaveLocationPreferences(); };
    // Stopping this timer halts more than the schedules: its tick also writes the clock in the
    // status bar, which stands still until the timer is started again.
    services.enableScheduleTimer = [this](bool on) {
        on ? ScheduleRecordingTimer->start() : ScheduleRecordingTimer->stop();
    };
    // The balloon hangs on the tray icon: ShowTrayBalloon drops the text silently while no icon is
    // shown.
    services.trayBalloon = [this](const QString& text) {
        ShowTrayBalloon(kr::kApplicationTitle, text, QSystemTrayIcon::Information, 3000);
    };
    InstantRecordingPanel->Attach(*InstantRecording);
    // The details item is offered only for a clip that exists and is no longer being recorded. It
    // is worked out again just when clipChanged arrives, so that signal has to follow the end of a
    // recording too.
    connect(InstantRecording, &InstantRecordControl::clipChanged, this, [this](const QString& clip) {
        SetStatusFile(clip);
        InstantRecordedFileDetailsMenu->setEnabled(!clip.isEmpty() && !InstantRecording->InProgress());
    });

    // hooks_ collects plain calls into the controls. WireSongGrabber and WirePlaybackPanel add
    // further entries to the same table.
    hooks_.unsavedInstantClip = [this] { return InstantRecording->UnsavedClip(); };
    hooks_.instantClipPath = [this] { return InstantRecording->ClipPath(); };
    hooks_.stopInstantRecording = [this] { InstantRecording->InstantRecStopButtonClick(); };
    // Comes last because the Song Grabber is constructed with *InstantRecording and takes over one
    // of the services assigned above.
    WireSongGrabber();
}

// Links the two recorders in both directions: the Song Grabber uses the mixer, the disk check and
// the settings form like the instant recorder does, and the instant recorder gets functions to ask
// about, keep and stop a Song Grabber recording.
void TKelvraRecordMainForm::WireSongGrabber() {
    SongGrabber = new SongGrabberControl(engine_, activity_, *InstantRecording, this);
    SongGrabberServices& services = SongGrabber->services;
    services.inputDevice = [this] { return mixer_->InputDeviceIndex(); };
    services.waveInDeviceId = [this](int32_t device) { return devices_->WaveInDeviceId(device); };
    services.setUpDeviceAndSource = [this](int32_t device, int source) {
        return SetUpDeviceAndSourceForRecording(device, source);
    };
    services.currentSourceIndex = [this] { return mixer_->CurrentSourceIndex(); };
    services.lastSelectedSourceIndex = [this] { return mixer_->LastSelectedSourceIndex(); };
    services.selectedSourceIndex = [this] { return mixer_->GetSelectedSourceIndex(); };
    services.sourceCount = [this] { return int(mixer_->RecordSourceNames().size()); };
    services.checkFreeDiskSpace = [this] { return CheckFreeDiskSpace(); };
    services.showSaveLocationPreferences = [this] { Activities().ShowSaveLocationPreferences(); };
    // Takes the function as it stands now, so WireInstantRecording must already have assigned it.
    // Both recorders thereby switch the same schedule timer.
    services.enableScheduleTimer = InstantRecording->services.enableScheduleTimer;
    services.askSettings = [this](TInstantRecord& record) {
        return InstantRecSettingForm->Execute(record, true);
    };
    services.combine = [this](const QString& output, const QStringList& parts,
                              const kr::WAVEFORMATEX& format) {
        return CombineSongGrabberFiles(output, parts, format, this);
    };
    services.convert = [this](int32_t recordAs, const QString& wave, const QString& target,
                              int32_t formatIndex, const QString& encoderName) {
        return ConvertJoinedWave(engine_, *encoders_, programFolder_, recordAs, wave, target, formatIndex,
                                 encoderName);
    };
    // The settings form has no link to the Song Grabber's panel, so it reaches the enable button
    // through this function.
    InstantRecSettingForm->services.enableSongGrabberButton = [this] {
        SongGrabberPanel->SongGrabberEnableButton->setEnabled(true);
    };

    InstantRecordServices& instant = InstantRecording->services;
    // From here on the direction is reversed: these entries let the instant recorder query the
    // Song Grabber and take over what it is recording.
    instant.songGrabberChecked = [this] { return SongGrabber->Enabled(); };
    instant.songGrabberRecording = [this] { return SongGrabber->IsSongGrabberEnabledAndRecording(); };
    instant.keepSongGrabber = [this](const QString& encoderName, int32_t formatIndex) {
        return SongGrabber->KeepForInstantRecording(encoderName, formatIndex);
    };
    // The last two parameters are references through which the call can hand a clip path and its
    // format back to the instant recorder, beside the return value.
    instant.stopKeptSongGrabber = [this](const QString& target, int32_t recordAs, QString& clip,
                                         int32_t& clipRecordAs) {
        return SongGrabber->StopKeptRecording(target, recordAs, clip, clipRecordAs);
    };
    InstantRecordingPanel->keepButtonEnabled = [this] {
        return SongGrabber->IsSongGrabberEnabledAndRecording();
    };
    InstantRecordingPanel->songGrabberRunning = [this] { return SongGrabber->Running(); };
    SongGrabberPanel->Attach(*SongGrabber, *InstantRecording);
    // The two functions given to the panel above answer from the Song Grabber's state, so its
    // buttons are refreshed whenever that state changes.
    connect(SongGrabber, &SongGrabberControl::stateChanged, InstantRecordingPanel,
            [this] { InstantRecordingPanel->UpdateRecordingButtons(); });

    hooks_.grabMinutes = [] { return SongGrabberControl::GetGrabMinutes(); };
    hooks_.keepSongGrabberRecording = [this] { SongGrabber->SGrabberRecStartButtonClick(); };
    // The recording is stopped first. The enable button is then clicked only if the Song Grabber
    // still reports itself enabled, so no click is sent when the stop has already switched it off.
    hooks_.stopSongGrabberAndSwitchOff = [this] {
        SongGrabber->SGRecStopButtonClick();
        if (SongGrabber->Enabled())
            SongGrabber->SongGrabberEnableButtonClick();
    };
    // Unlike the hook above, this one does not click the enable button; it only stops, with empty
    // names and zero formats because no file is to be kept under a given target.
    // StopRecordingAndPlayback is the kind of caller that wants just that.
    hooks_.stopSongGrabber = [this] { SongGrabber->StopSongGrabber(true, {}, 0, {}, 0); };
}

QWidget* TKelvraRecordMainForm::CreateSongGrabberPanel(QWidget* parent) {
    SongGrabberPanel = new TSongGrabberPanel(parent);
    return SongGrabberPanel;
}

QWidget* TKelvraRecordMainForm::CreateSavePanel(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // TFileJobs creates the three buttons fetched below; this window keeps pointers to them for
    // the layout and for copying their enabled state to menus. PlaybackPanel must exist by now,
    // since its control is passed in.
    FileJobs = new TFileJobs(playback_, PlaybackPanel->Control(), programFolder_, row);
    SaveAsButton = FileJobs->SaveAsButton;
    EditButton = FileJobs->EditButton;
    ConversionButton = FileJobs->ConversionButton;
    PeriodicScheduleRecordedFilesButton = MakeButton(row, QStringLiteral("Recor&ded Files"),
                                                     "PeriodicScheduleRecordedFilesButton", Glyph::Open);
    for (TKelvraButton* button :
         {SaveAsButton, EditButton, ConversionButton, PeriodicScheduleRecordedFilesButton})
        layout->addWidget(button);
    // The stretch takes the spare width, which pushes the auto gain button to the right end of the
    // row.
    layout->addStretch(1);
    layout->addWidget(mixerControls_->AutoGainButton);
    return row;
}

// Gives playback and the file jobs one common view of what can be played, saved or converted. The
// functions ask at the time of the call, so they follow a new clip or another selected row without
// being set again.
void TKelvraRecordMainForm::WirePlaybackPanel() {
    RecordingSources sources;
    sources.instantClipPath = [this] { return Activities().InstantClipPath(); };
    sources.instantRecordingRunning = [this] { return Activities().InstantRecordingRunning(); };
    sources.unsavedInstantClip = [this] { return Activities().UnsavedInstantClip(); };
    sources.saveInstantClipAs = [this] { return Activities().SaveInstantClipAs(); };
    sources.instantRecordAs = [this] { return InstantRecording->ClipRecordAs(); };
    sources.keptSongGrabberClip = [this] { return InstantRecording->KeptSongGrabberClip(); };
    sources.selectedSchedule = [this] {
        return SelectedScheduleRecordingOf(Schedules(), SchedulePanel->SelectedRow());
    };
    // The schedule list's "&Preview": the row's recording, unless it records now or is gone.
    connect(SchedulePanel->PreviewMenuItem, &QAction::triggered, this, [this] {
        using State = SelectedScheduleRecording::State;
        const SelectedScheduleRecording selected =
            SelectedScheduleRecordingOf(Schedules(), SchedulePanel->SelectedRow());
        // An empty list and a missing selection share message 5, and a row that is recording gets
        // 195. A pending row has an empty path, so it falls into the same branch as a deleted file
        // and gets 193. Only a file that exists at this moment reaches PlayFile.
        if (selected.state == State::NoItems || selected.state == State::NoSelection)
            ShowUserMessage(UserMessage::Warning(5));
        else if (selected.state == State::Recording)
            ShowUserMessage(UserMessage::Warning(195, {}, true));
        else if (selected.path.isEmpty() || !QFileInfo::exists(selected.path))
            ShowUserMessage(UserMessage::Warning(193, {selected.path}));
        else
            PlaybackPanel->PlayFile(selected.path);
    });
    // The playback panel has to be served first: the next line moves sources away, and its
    // functions can no longer be relied on afterwards.
    PlaybackPanel->SetSources(sources);
    FileJobs->SetSources(std::move(sources));
    // UpdateButtons must run before the menu item is set, because the item copies the state of
    // SaveAsButton instead of applying the rules itself.
    const auto refresh = [this] {
        PlaybackPanel->UpdateAvailability();
        FileJobs->UpdateButtons();
        SaveAsMenuOption->setEnabled(SaveAsButton->isEnabled());
    };
    connect(InstantRecording, &InstantRecordControl::clipChanged, this, refresh);
    connect(&activity_, &RecorderActivity::changed, this, refresh);
    connect(SaveAsMenuOption, &QAction::triggered, FileJobs, &TFileJobs::SaveAsButtonClick);
    // The schedule list's popup offers Save As and Convert under the rules of the buttons, for
    // the row it was opened on.
    connect(SchedulePanel->ScheduleListPopupMenu, &QMenu::aboutToShow, this, [this, refresh] {
        // The two signals connected above tell of clips and recordings, not of the selected row.
        // The buttons are therefore worked out again for the current row before their state is
        // copied into the popup.
        refresh();
        SchedulePanel->SaveAsMenuItem->setEnabled(SaveAsButton->isEnabled());
        SchedulePanel->ConvertMenuItem->setEnabled(ConversionButton->isEnabled());
    });
    connect(SchedulePanel->SaveAsMenuItem, &QAction::triggered, FileJobs, &TFileJobs::SaveAsButtonClick);
    connect(SchedulePanel->ConvertMenuItem, &QAction::triggered, FileJobs, &TFileJobs::ConversionButtonClick);
    // The instant clip, also one the Song Grabber kept, is saved through Save As.
    InstantRecording->services.saveClipAs = [this](const QString&) {
        // Only a result of 1 counts as saved; any other value is reported as not saved. The path
        // passed in is ignored, because RecordingInstant makes the file jobs find the clip through
        // the sources set above.
        return FileJobs->SaveRecordingAs(RecordingInstant) == 1;
    };
    // Assigned after the instant recorder's function, since it takes over the value set just
    // before.
    SongGrabber->services.saveClipAs = InstantRecording->services.saveClipAs;
    hooks_.saveInstantClipAs = [this] { return FileJobs->SaveRecordingAs(RecordingInstant) == 1; };
    // Opening a file can change what may be saved or converted, so the buttons are refreshed along
    // with the status text. The details item stays enabled from the first opened file on, as
    // nothing in this handler switches it off again.
    PlaybackPanel->fileOpened = [this, refresh](const QString& path) {
        refresh();
        SetStatusFile(path);
        OpenedFileDetailsMenu->setEnabled(true);
    };
    hooks_.stopPlayback = [this] { PlaybackPanel->StopPlaybackButtonClick(); };
    hooks_.deleteRecordingFiles = [](const QString& path) { DeleteRecordingFiles(path); };
    OpenMenuOption->setEnabled(true);
    connect(OpenMenuOption, &QAction::triggered, PlaybackPanel, &TPlaybackPanel::OpenMenuOptionClick);
    connect(InstantRecordedFileDetailsMenu, &QAction::triggered, PlaybackPanel,
            &TPlaybackPanel::InstantRecordedFileDetailsMenuClick);
    connect(OpenedFileDetailsMenu, &QAction::triggered, PlaybackPanel,
            &TPlaybackPanel::OpenedFileDetailsMenuClick);
}

// Prepares the icon and its menu without showing them; ShowTrayIcon does that when the window is
// minimized or closed to the tray.
void TKelvraRecordMainForm::CreateTray() {
    SysTrayPopup = new QMenu(this);
    SysTrayPopup->setObjectName(QStringLiteral("SysTrayPopup"));
    ShowKelvraRecordTrayItem = SysTrayPopup->addAction(QStringLiteral("&Show Kelvra Record"));
    connect(ShowKelvraRecordTrayItem, &QAction::triggered, this, [this] {
        RemoveTrayIcon();
        RestoreFromTray();
    });
    ExitTrayItem = SysTrayPopup->addAction(QStringLiteral("E&xit"));
    // The tray's Exit also goes through closeEvent. With the icon showing, FormCloseQuery leaves
    // out the question about minimizing, since the user is already leaving from the tray.
    connect(ExitTrayItem, &QAction::triggered, this, &QWidget::close);

    tray_ = new QSystemTrayIcon(ApplicationIcon(), this);
    tray_->setToolTip(kr::kApplicationTitle);
    tray_->setContextMenu(SysTrayPopup);
    connect(tray_, &QSystemTrayIcon::activated, this, &TKelvraRecordMainForm::TrayIconActivated);
}

void TKelvraRecordMainForm::SetActiveRecordingCount(int count) {
    activeRecordingCount_ = count;
    RecordingsPanel->setText(FormatMessageText(QStringLiteral("Recordings:%d"), {count}));
}

// The whole path stays in statusFile_; only the label gets a shortened form, with the middle cut
// out so that both the start of the path and the file name tend to remain readable.
void TKelvraRecordMainForm::SetStatusFile(const QString& path) {
    statusFile_ = path;
    const QFontMetrics metrics(FilePanel->font());
    // Measuring the pattern with its "%s" leaves a little spare room. If it took 50 of the label's
    // 400 pixels, the path would get 350. The lower bound of 0 below covers a font so large that
    // the pattern alone exceeds the label.
    const int room = FilePanel->width() - metrics.horizontalAdvance(QStringLiteral("File: %s"));
    FilePanel->setText(FormatMessageText(QStringLiteral("File: %s"),
                                         {metrics.elidedText(path, Qt::ElideMiddle, std::max(room, 0))}));
}

void TKelvraRecordMainForm::ScheduleRecordingTimerTimer() {
    const QDateTime now = QDateTime::currentDateTime();
    ClockPanel->setText(QLocale::system().toString(now, QStringLiteral("dddd, MMMM d, yyyy, hh:mm:ss AP")));
    // The clock runs from the first tick, but the scheduler is left alone until the settings are
    // loaded, so it never works with a lead time that has not been read. The lead is passed on
    // before each run, which makes a changed preference count from the next tick.
    if (settingsLoaded_) {
        Schedules().SetLaunchLeadMinutes(preferences_.programLeadMinutes);
        Schedules().ScheduleRecordingTimerTimer();
    }
}

void TKelvraRecordMainForm::OpenMakerPage(const QString& address) {
    ReportShellExecuteError(OpenWebAddress(address));
}

// Takes ownership and destroys the object set before, so a reference to the earlier one must not
// be used after this call.
void TKelvraRecordMainForm::SetActivities(std::unique_ptr<ShellActivities> activities) {
    scripted_ = std::move(activities);
}

bool TKelvraRecordMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the central widget and its skin panels only. A left press there is
    // consumed and handed to the window system as a move; other buttons, and presses before the
    // native window exists, take the normal way.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Tray icon

void TKelvraRecordMainForm::ShowTrayIcon() {
    // Clearing the flag tells the callers that there is no way back through a tray, so they
    // minimize the window instead of hiding it.
    if (!trayAvailable_) {
        trayIconShown_ = false;
        return;
    }
    tray_->setIcon(ApplicationIcon());
    tray_->setToolTip(kr::kApplicationTitle);
    tray_->show();
    // The flag records what the icon reports, not that show() was called. Callers hide the window
    // on the strength of it, and a wrong true would leave the user without any way to reach the
    // program.
    trayIconShown_ = tray_->isVisible();
}

void TKelvraRecordMainForm::RemoveTrayIcon() {
    if (!trayIconShown_)
        return;
    tray_->hide();
    trayIconShown_ = false;
}

void TKelvraRecordMainForm::ShowTrayBalloon(const QString& title, const QString& text, int kind,
                                            int durationMs) {
    if (!trayIconShown_)
        return;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    // Qt numbers its icons 0 to 3, from none through information and warning to critical. A kind
    // of 1 therefore shows the information icon, while 7 or -1 keeps NoIcon instead of being cast
    // to a value outside the enumeration.
    if (kind >= 0 && kind <= 3)
        icon = static_cast<QSystemTrayIcon::MessageIcon>(kind);
    tray_->showMessage(title, text, icon, durationMs);
}

// Called when a second start of the program hands over to this one. The window comes forward
// whether it was hidden in the tray, minimized or merely covered.
void TKelvraRecordMainForm::RemoveTrayIconMessage() {
    trayIconShown_ = true; // so that the icon goes even when this instance lost track of it
    RemoveTrayIcon();
    RestoreFromTray();
}

// The window may be hidden, minimized or both, so it is made visible, then brought out of the
// minimized state, and only then raised and given the focus.
void TKelvraRecordMainForm::RestoreFromTray() {
    setVisible(true);
    showNormal();
    raise();
    activateWindow();
}

void TKelvraRecordMainForm::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    // Desktops differ: some report a single click on a tray icon, others a double click.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        // A desktop that reports both reasons for one double click gets here twice; the second
        // RemoveTrayIcon then returns at once because the flag is already cleared.
        RemoveTrayIcon();
        RestoreFromTray();
    }
}

void TKelvraRecordMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // FirstTimeActive is called each time the window becomes active, not just once, despite its
    // name.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FirstTimeActive();
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        ApplicationMinimize();
}

void TKelvraRecordMainForm::ApplicationMinimize() {
    if (!preferences_.minimizeToTray)
        return;
    // This sets trayIconShown_, on which the next step depends. The window is hidden only on the
    // next turn of the event loop, because this method runs inside the handling of the very state
    // change that minimized it.
    ShowTrayIcon();
    // Without an icon to come back through, the window stays an ordinary minimized window.
    if (trayIconShown_)
        QTimer::singleShot(0, this, &QWidget::hide);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TKelvraRecordMainForm::closeEvent(QCloseEvent* event) {
    // Once the window has closed for good, a further close event is accepted at once, so the
    // questions, FormClose and the signal do not run a second time.
    if (closedForGood_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Reached only when no question refused the close. The work is stopped and the flag set before
    // the signal goes out, because RunKelvraRecord answers closedForGood by quitting the
    // application.
    FormClose();
    closedForGood_ = true;
    event->accept();
    emit closedForGood();
}

// Returns true if the close is to go on. Yes sends the window to the tray and returns false, No
// returns true, and Cancel returns false with the window left as it was.
bool TKelvraRecordMainForm::AskMinimizeOnClose() {
    bool showAgain = true;
    const int answer =
        ShowCustomMessage(179, {kr::kApplicationName}, 0, false, true, mb::ResultNo, &showAgain,
                          kr::kApplicationTitle, mb::YesNoCancel | mb::IconQuestion);
    // The choice about showing the question again is stored whatever the answer was, even Cancel.
    // It goes to the settings, which FormCloseQuery reads at the next close, and to preferences_,
    // so that the two agree.
    WriteSettingBool(settings::kMessagesSection, settings::kShowMinimizeOnClose, showAgain);
    preferences_.showMinimizeOnClose = showAgain;
    if (answer == mb::ResultYes) {
        // If the icon cannot be shown, the window is minimized rather than hidden, so that it can
        // still be reached.
        ShowTrayIcon();
        if (trayIconShown_)
            hide();
        else
            showMinimized();
        return false;
    }
    return answer == mb::ResultNo;
}

// Returns true if the close may go on, which is at once the case when no schedule is pending.
// Otherwise only the answer No lets the program end; Yes keeps it running for the schedule named
// in the message.
bool TKelvraRecordMainForm::AskPendingScheduleOnClose() {
    const std::optional<PendingSchedule> pending = Activities().NextPendingSchedule();
    if (!pending)
        return true;
    bool showAgain = true;
    const MessageArgs args = {pending->name, QLocale::system().toString(pending->start, QLocale::ShortFormat),
                              kr::kApplicationName};
    const int answer = ShowCustomMessage(198, args, 0, false, true, mb::ResultNo, &showAgain,
                                         kr::kApplicationTitle, mb::YesNo | mb::IconQuestion);
    WriteSettingBool(settings::kMessagesSection, settings::kWarnPendingOnClose, showAgain);
    preferences_.warnPendingOnClose = showAgain;
    return answer == mb::ResultNo;
}

bool TKelvraRecordMainForm::FormCloseQuery() {
    // Covers the two kinds of close that must not wait for a user: a forced one and the session's
    // end. They differ further down, where the session's end returns early and a forced close
    // skips its questions one by one.
    const bool quiet = forcedClose_ || sessionEnding_;
    // Minimizing is offered only if it would change something: not when the icon already shows,
    // and not on a desktop without a tray.
    if (!trayIconShown_ && !quiet && trayAvailable_) {
        bool ask = true;
        ReadSettingBool(settings::kMessagesSection, settings::kShowMinimizeOnClose, ask);
        if (ask && !AskMinimizeOnClose())
            return false;
    }
    // One question covers scheduled and instant recordings together. Only No keeps the program
    // open; nothing is stopped yet, so a refusal here or further down leaves the recordings
    // running.
    if ((Activities().ScheduleRecordingsRunning() || Activities().InstantRecordingRunning()) && !quiet) {
        if (ShowResourceMessage(155, {}, mb::ResultYes, false, kr::kApplicationTitle,
                                mb::YesNo | mb::IconQuestion) == mb::ResultNo)
            return false;
    }
    // The questions below would hold up a logout that nobody watches: at the session's end the
    // recordings were already stopped (EndSession) and nothing is asked.
    if (sessionEnding_)
        return true;
    if (!Activities().ScheduleListEmpty() && !forcedClose_) {
        bool warn = true;
        ReadSettingBool(settings::kMessagesSection, settings::kWarnPendingOnClose, warn);
        if (warn && !AskPendingScheduleOnClose())
            return false;
    }
    if (!Activities().UnsavedInstantClip().isEmpty() && !forcedClose_) {
        if (ShowResourceMessage(94, {}, mb::ResultNo, false, kr::kApplicationTitle,
                                mb::YesNo | mb::IconQuestion) == mb::ResultYes)
            Activities().SaveInstantClipAs();
    }
    return true;
}

void TKelvraRecordMainForm::FormClose() {
    RemoveTrayIcon();
    // Must come before the clip is looked at: a recording that was still running is finished by
    // this call, so its file is no longer being written when it is deleted.
    StopRecordingAndPlayback();
    ShellActivities& activities = Activities();
    // The clip is deleted whether or not it was saved: Save As wrote a copy. At the session's end
    // nobody was asked to save it, so an unsaved clip stays where it is.
    const QString clip = activities.InstantClipPath();
    const bool unsaved = !activities.UnsavedInstantClip().isEmpty();
    // A normal close deletes the clip in either case. At the session's end a saved clip is deleted
    // and an unsaved one kept. An empty path or a file already gone is skipped.
    if (!clip.isEmpty() && QFileInfo::exists(clip) && !(sessionEnding_ && unsaved))
        activities.DeleteRecordingFiles(clip);
}

// Each part is stopped only if it runs, so the method can be called repeatedly. That happens at
// the session's end, where EndSession calls it first and FormClose calls it again during the
// close.
void TKelvraRecordMainForm::StopRecordingAndPlayback() {
    ShellActivities& activities = Activities();
    if (activities.ScheduleRecordingsRunning())
        activities.StopAllScheduleRecordings();
    if (activities.InstantRecordingRunning())
        activities.StopInstantRecording();
    if (activities.SongGrabberEnabledAndRunning())
        activities.StopSongGrabber();
    if (activities.PlaybackRunning())
        activities.StopPlayback();
}

bool TKelvraRecordMainForm::QueryEndSession() {
    // The result is true when the user answers No, meaning that the end may go on. Any other
    // answer makes QueryEndSession return false and the session's end is refused.
    const auto askToAbort = [](int message) {
        return ShowCustomMessage(message, {}, 0, false, false, mb::ResultNo, nullptr, kr::kApplicationTitle,
                                 mb::YesNo | mb::IconQuestion) == mb::ResultNo;
    };
    if (!Activities().ScheduleListEmpty() && Activities().ScheduleRecordingsRunning() && !askToAbort(196))
        return false;
    if (Activities().InstantRecordingRunning() && !forcedClose_ && !askToAbort(197))
        return false;
    return true;
}

void TKelvraRecordMainForm::EndSession() {
    // Must be set before close(), since FormCloseQuery and FormClose read it during that call: the
    // first to skip its questions, the second to spare an unsaved clip.
    sessionEnding_ = true;
    // Recordings first, so their files are complete whatever happens to the rest of the close.
    StopRecordingAndPlayback();
    if (!close())
        sessionEnding_ = false; // the end was refused: a later close asks its questions again
}

bool TKelvraRecordMainForm::CommitDataRequest(QSessionManager& manager) {
    // When the session manager allows no questions, the answer is yes without asking. The caller
    // in RunKelvraRecord then makes the end request that leads to EndSession.
    if (!manager.allowsInteraction())
        return true;
    const bool mayEnd = QueryEndSession();
    // Gives the right to interact back as soon as the questions are answered, whatever the answer,
    // so that other programs can ask theirs. Only a refusal then cancels the logout, and the false
    // returned keeps the caller from ending the program.
    manager.release();
    if (!mayEnd)
        manager.cancel();
    return mayEnd;
}
