#include "MainUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraButton.h"
#include "KelvraProgress.h"
#include "KelvraSkin.h"
#include "KelvraSlider.h"
#include "PlaybackPanel.h"
#include "RecordingFileNames.h"
#include "SettingsStore.h"
#include "ShellImages.h"
#include "SimpleKelvraButton.h"
#include "SkinWidgets.h"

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
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

using namespace KelvraSkin;

// The schedule grid; everything else is painted by the skinned controls.
constexpr char kGridStyle[] = R"(
QTableWidget {
    background: #c0c0c0;
    gridline-color: #a4a4a4;
    font-family: Arial;
    font-size: 12px;
    color: black;
    selection-background-color: rgb(240, 240, 255);
    selection-color: black;
}
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f6f8fb, stop:0.5 #d9e1eb, stop:1 #b8c4d3);
    color: black;
    border: 0px;
    border-right: 1px solid black;
    border-bottom: 1px solid black;
    padding-top: 1px;
}
)";

QTimer* MakeTimer(QObject* owner, const char* name, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    return timer;
}

QLabel* MakeStatusPanel(int width, Qt::Alignment alignment) {
    auto* panel = new QLabel;
    panel->setFixedWidth(width);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

} // namespace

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
    CreatePanels();
    CreateStatusBar();
    CreateTray();
    WirePlaybackPanel();
    ResetShellState();
    connect(&activity_, &RecorderActivity::changed, this,
            [this] { SetActiveRecordingCount(activity_.ActiveRecordingCount()); });
}

TKelvraRecordMainForm::~TKelvraRecordMainForm() {
    // Before the playback library goes with the members below.
    PlaybackPanel->Control().HaltPlayback();
}

void TKelvraRecordMainForm::CreateMenus() {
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

    ScheduleListPopupMenu = new QMenu(this);
    ScheduleListPopupMenu->setObjectName(QStringLiteral("ScheduleListPopupMenu"));
    for (const char* caption :
         {"&Schedule Details (F2)", "&Remove schedule", "&Preview", "S&top recording",
          "Recorded &Files (periodic schedules) (F5)", "Save &As ...", "&Convert ...", "What is this"})
        ScheduleListPopupMenu->addAction(QString::fromLatin1(caption))->setEnabled(false);
}

void TKelvraRecordMainForm::CreateTimers() {
    ScheduleRecordingTimer = MakeTimer(this, "ScheduleRecordingTimer", 100);
    ScheduleRecordLevelAndBlinkTimer = MakeTimer(this, "ScheduleRecordLevelAndBlinkTimer", 300);
    InstantRecordingTimer = MakeTimer(this, "InstantRecordingTimer", 300);
    connect(ScheduleRecordingTimer, &QTimer::timeout, this,
            &TKelvraRecordMainForm::ScheduleRecordingTimerTimer);
}

void TKelvraRecordMainForm::CreateStatusBar() {
    RecordingsPanel = MakeStatusPanel(100, Qt::AlignHCenter);
    ClockPanel = MakeStatusPanel(270, Qt::AlignHCenter);
    FilePanel = MakeStatusPanel(400, Qt::AlignHCenter);
    SparePanel = MakeStatusPanel(50, Qt::AlignLeft);
    for (QLabel* panel : {RecordingsPanel, ClockPanel, FilePanel, SparePanel})
        statusBar()->addWidget(panel);
    SetActiveRecordingCount(0);
    SetStatusFile({});
}

void TKelvraRecordMainForm::CreatePanels() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralPanel"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(8);
    layout->addWidget(CreateSchedulePanel(central), 1);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(8);
    lower->addWidget(CreateInstantRecordingPanel(central), 4);
    lower->addWidget(CreateSongGrabberPanel(central), 2);
    PlaybackPanel = new TPlaybackPanel(playback_, activity_, central);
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

QWidget* TKelvraRecordMainForm::CreateSchedulePanel(QWidget* parent) {
    auto* panel = new SkinPanel(QStringLiteral("Scheduled Recordings"), "SchedulePanel", parent);

    ScheduleStringGrid = new QTableWidget(1, 11, panel);
    ScheduleStringGrid->setObjectName(QStringLiteral("ScheduleStringGrid"));
    ScheduleStringGrid->setStyleSheet(QLatin1String(kGridStyle));
    const QStringList captions = {
        QStringLiteral("#"),          QStringLiteral("Status"),     QStringLiteral("Level"),
        QStringLiteral("Position"),   QStringLiteral("Duration"),   QStringLiteral("Schedule"),
        QStringLiteral("Start Date"), QStringLiteral("Start Time"), QStringLiteral("End Date"),
        QStringLiteral("End Time"),   QStringLiteral("Frequency")};
    ScheduleStringGrid->setHorizontalHeaderLabels(captions);
    const int widths[] = {20, 70, 60, 50, 50, 146, 70, 70, 70, 70, 100};
    for (int column = 0; column < 11; ++column)
        ScheduleStringGrid->setColumnWidth(column, widths[column]);
    ScheduleStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ScheduleStringGrid->horizontalHeader()->setStretchLastSection(true);
    ScheduleStringGrid->horizontalHeader()->setFixedHeight(20);
    ScheduleStringGrid->verticalHeader()->hide();
    ScheduleStringGrid->verticalHeader()->setDefaultSectionSize(20);
    ScheduleStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ScheduleStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ScheduleStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ScheduleStringGrid->setMinimumHeight(150);
    panel->body->addWidget(ScheduleStringGrid, 1);

    AddScheduleButton = MakeButton(panel, QStringLiteral("&Add .."), "AddScheduleButton", Glyph::Add);
    ScheduleRemoveButton =
        MakeButton(panel, QStringLiteral("R&emove"), "ScheduleRemoveButton", Glyph::Remove);
    ScheduleChangeButton =
        MakeButton(panel, QStringLiteral("&Change .."), "ScheduleChangeButton", Glyph::Change);
    ScheduleDetailsButton =
        MakeButton(panel, QStringLiteral("Schedule Details"), "ScheduleDetailsButton", Glyph::Details);
    StopScheduleRecordingButton = MakeButton(panel, QStringLiteral("Stop all Schedules &Now"),
                                             "StopScheduleRecordingButton", Glyph::StopAll);
    ScheduleVolumeButton =
        MakeButton(panel, QStringLiteral("Vol&ume"), "ScheduleVolumeButton", Glyph::Settings);
    KeepRecAfterScheduleButton = MakeButton(panel, QStringLiteral("&Keep Recording after Schedule End"),
                                            "KeepRecAfterScheduleButton", Glyph::Cross);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (TKelvraButton* button : {AddScheduleButton, ScheduleRemoveButton, ScheduleChangeButton,
                                  ScheduleDetailsButton, StopScheduleRecordingButton, ScheduleVolumeButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(KeepRecAfterScheduleButton);
    panel->body->addLayout(buttons);
    return panel;
}

QWidget* TKelvraRecordMainForm::CreateInstantRecordingPanel(QWidget* parent) {
    auto* panel = new SkinPanel(QStringLiteral("Instant Recording"), "InstantRecordingPanel", parent);

    InstantRecStartButton =
        MakeButton(panel, QStringLiteral("&Record .."), "InstantRecStartButton", Glyph::Record);
    InstantRecStopButton = MakeButton(panel, QStringLiteral("S&top"), "InstantRecStopButton", Glyph::Stop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(InstantRecStartButton);
    buttons->addWidget(InstantRecStopButton);
    panel->body->addLayout(buttons);

    InstantRecMaskEdit = MakeTimeDisplay(panel, "InstantRecMaskEdit", QStringLiteral("000:00:00;0"));
    InstantRecordingLabel = new QLabel(QStringLiteral("Recording Progress"), panel);
    InstantRecordingLabel->setObjectName(QStringLiteral("InstantRecordingLabel"));
    QPalette red = InstantRecordingLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x52, 0x52));
    InstantRecordingLabel->setPalette(red);
    QFont bold = InstantRecordingLabel->font();
    bold.setBold(true);
    InstantRecordingLabel->setFont(bold);
    // Kept in the layout while hidden, so the panel does not jump when a recording starts.
    QSizePolicy keepSpace = InstantRecordingLabel->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    InstantRecordingLabel->setSizePolicy(keepSpace);
    InstantRecordingLabel->hide();
    auto* progress = new QHBoxLayout;
    progress->addWidget(InstantRecMaskEdit);
    progress->addWidget(InstantRecordingLabel, 1);
    panel->body->addLayout(progress);

    LeftInstantRecLevel = MakeLevelMeter(panel, "LeftInstantRecLevel");
    RightInstantRecLevel = MakeLevelMeter(panel, "RightInstantRecLevel");
    InstantRecVolumeSlider = MakeSlider(panel, TKelvraSliderType::V_SLIDER, "InstantRecVolumeSlider",
                                        QStringLiteral("Instant recording volume"));
    InstantRecVolumeSlider->setFixedHeight(70);
    auto* levels = new QHBoxLayout;
    levels->addWidget(MeterPair(panel, LeftInstantRecLevel, RightInstantRecLevel), 1);
    levels->addWidget(InstantRecVolumeSlider);
    panel->body->addLayout(levels);

    RecordSourcePopupButton =
        MakeLinkButton(panel, QStringLiteral("Record Source"), "RecordSourcePopupButton", true);
    currentRecordSourceLabel = new QLabel(panel);
    currentRecordSourceLabel->setObjectName(QStringLiteral("currentRecordSourceLabel"));
    currentRecordSourceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* source = new QHBoxLayout;
    source->addWidget(RecordSourcePopupButton);
    source->addWidget(currentRecordSourceLabel, 1);
    panel->body->addLayout(source);

    HelpOnRecSourceButton =
        MakeLinkButton(panel, QStringLiteral("Setting the Record Source"), "HelpOnRecSourceButton", false);
    panel->body->addWidget(HelpOnRecSourceButton, 0, Qt::AlignLeft);
    return panel;
}

QWidget* TKelvraRecordMainForm::CreateSongGrabberPanel(QWidget* parent) {
    auto* panel = new SkinPanel(QStringLiteral("Song Grabber"), "SongGrabberPanel", parent);
    auto* hint =
        MakeCaption(panel, QStringLiteral("Keeps the last minutes of what you hear, ready to save."));
    hint->setWordWrap(true);
    panel->body->addWidget(hint);
    SongGrabberEnableButton =
        MakeButton(panel, QStringLiteral("Disab&led"), "SongGrabberEnableButton", Glyph::Cross);
    SongGrabberEnableButton->setToolTip(QStringLiteral("Enable/Disable Song Grabber"));
    SGrabberRecStartButton =
        MakeButton(panel, QStringLiteral("Kee&p"), "SGrabberRecStartButton", Glyph::Keep);
    SGrabberRecStartButton->setToolTip(
        QStringLiteral("Keep the audio which is already recorded and continue recording"));
    SGRecStopButton = MakeButton(panel, QStringLiteral("S&top"), "SGRecStopButton", Glyph::Stop);
    SGRecStopButton->setToolTip(QStringLiteral("Stop recording"));
    for (TKelvraButton* button : {SongGrabberEnableButton, SGrabberRecStartButton, SGRecStopButton})
        panel->body->addWidget(button);
    panel->body->addStretch(1);
    return panel;
}

QWidget* TKelvraRecordMainForm::CreateSavePanel(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    SaveAsButton = MakeButton(row, QStringLiteral("&Save As .."), "SaveAsButton", Glyph::Save);
    EditButton = MakeButton(row, QStringLiteral("&Edit      "), "EditButton", Glyph::Change);
    ConversionButton = MakeButton(row, QStringLiteral("C&onvert .."), "ConversionButton", Glyph::Convert);
    PeriodicScheduleRecordedFilesButton = MakeButton(row, QStringLiteral("Recor&ded Files"),
                                                     "PeriodicScheduleRecordedFilesButton", Glyph::Open);
    for (TKelvraButton* button :
         {SaveAsButton, EditButton, ConversionButton, PeriodicScheduleRecordedFilesButton})
        layout->addWidget(button);
    layout->addStretch(1);
    AutoGainButton =
        MakeButton(row, QStringLiteral("Automatic &Gain Control"), "AutoGainButton", Glyph::Check);
    layout->addWidget(AutoGainButton);
    return row;
}

void TKelvraRecordMainForm::WirePlaybackPanel() {
    RecordingSources sources;
    sources.instantClipPath = [this] { return Activities().InstantClipPath(); };
    sources.instantRecordingRunning = [this] { return Activities().InstantRecordingRunning(); };
    sources.unsavedInstantClip = [this] { return Activities().UnsavedInstantClip(); };
    sources.saveInstantClipAs = [this] { return Activities().SaveInstantClipAs(); };
    PlaybackPanel->SetSources(std::move(sources));
    PlaybackPanel->fileOpened = [this](const QString& path) {
        SetStatusFile(path);
        OpenedFileDetailsMenu->setEnabled(true);
    };
    hooks_.stopPlayback = [this] { PlaybackPanel->StopPlaybackButtonClick(); };
    hooks_.deleteRecordingFiles = [](const QString& path) { DeleteRecordingFiles(path); };
    OpenMenuOption->setEnabled(true);
    connect(OpenMenuOption, &QAction::triggered, PlaybackPanel, &TPlaybackPanel::OpenMenuOptionClick);
    connect(InstantRecordedFileDetailsMenu, &QAction::triggered, PlaybackPanel,
            &TPlaybackPanel::InstantRecordedFileDetailsMenuClick);
    connect(OpenedFileDetailsMenu, &QAction::triggered, PlaybackPanel, &TPlaybackPanel::OpenedFileDetailsMenuClick);
}

void TKelvraRecordMainForm::CreateTray() {
    SysTrayPopup = new QMenu(this);
    SysTrayPopup->setObjectName(QStringLiteral("SysTrayPopup"));
    ShowKelvraRecordTrayItem = SysTrayPopup->addAction(QStringLiteral("&Show Kelvra Record"));
    connect(ShowKelvraRecordTrayItem, &QAction::triggered, this, [this] {
        RemoveTrayIcon();
        RestoreFromTray();
    });
    ExitTrayItem = SysTrayPopup->addAction(QStringLiteral("E&xit"));
    connect(ExitTrayItem, &QAction::triggered, this, &QWidget::close);

    tray_ = new QSystemTrayIcon(ApplicationIcon(), this);
    tray_->setToolTip(kr::kApplicationTitle);
    tray_->setContextMenu(SysTrayPopup);
    connect(tray_, &QSystemTrayIcon::activated, this, &TKelvraRecordMainForm::TrayIconActivated);
}

void TKelvraRecordMainForm::ShowSongGrabberState(bool enabled) {
    SongGrabberEnableButton->setChecked(enabled);
    KelvraSkin::setButtonGlyph(*SongGrabberEnableButton, enabled ? Glyph::Check : Glyph::Cross);
    SongGrabberEnableButton->setCaption(enabled ? QStringLiteral("Enab&led") : QStringLiteral("Disab&led"));
}

void TKelvraRecordMainForm::ShowAutoGainState(bool on) {
    AutoGainButton->setChecked(on);
    KelvraSkin::setButtonGlyph(*AutoGainButton, on ? Glyph::Check : Glyph::Cross);
}

void TKelvraRecordMainForm::SetActiveRecordingCount(int count) {
    activeRecordingCount_ = count;
    RecordingsPanel->setText(FormatMessageText(QStringLiteral("Recordings:%d"), {count}));
}

void TKelvraRecordMainForm::SetStatusFile(const QString& path) {
    statusFile_ = path;
    const QFontMetrics metrics(FilePanel->font());
    const int room = FilePanel->width() - metrics.horizontalAdvance(QStringLiteral("File: %s"));
    FilePanel->setText(FormatMessageText(QStringLiteral("File: %s"),
                                         {metrics.elidedText(path, Qt::ElideMiddle, std::max(room, 0))}));
}

void TKelvraRecordMainForm::ScheduleRecordingTimerTimer() {
    ClockPanel->setText(QLocale::system().toString(QDateTime::currentDateTime(),
                                                   QStringLiteral("dddd, MMMM d, yyyy, hh:mm:ss AP")));
}

void TKelvraRecordMainForm::OpenMakerPage(const QString& address) {
    ReportShellExecuteError(OpenWebAddress(address));
}

void TKelvraRecordMainForm::SetActivities(std::unique_ptr<ShellActivities> activities) {
    scripted_ = std::move(activities);
}

bool TKelvraRecordMainForm::eventFilter(QObject* watched, QEvent* event) {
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
    if (!trayAvailable_) {
        trayIconShown_ = false;
        return;
    }
    tray_->setIcon(ApplicationIcon());
    tray_->setToolTip(kr::kApplicationTitle);
    tray_->show();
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
    if (kind >= 0 && kind <= 3)
        icon = static_cast<QSystemTrayIcon::MessageIcon>(kind);
    tray_->showMessage(title, text, icon, durationMs);
}

void TKelvraRecordMainForm::RemoveTrayIconMessage() {
    trayIconShown_ = true; // so that the icon goes even when this instance lost track of it
    RemoveTrayIcon();
    RestoreFromTray();
}

void TKelvraRecordMainForm::RestoreFromTray() {
    setVisible(true);
    showNormal();
    raise();
    activateWindow();
}

void TKelvraRecordMainForm::TrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    // Desktops differ: some report a single click on a tray icon, others a double click.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        RemoveTrayIcon();
        RestoreFromTray();
    }
}

void TKelvraRecordMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        ApplicationMinimize();
}

void TKelvraRecordMainForm::ApplicationMinimize() {
    if (!preferences_.minimizeToTray)
        return;
    ShowTrayIcon();
    // Without an icon to come back through, the window stays an ordinary minimized window.
    if (trayIconShown_)
        QTimer::singleShot(0, this, &QWidget::hide);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TKelvraRecordMainForm::closeEvent(QCloseEvent* event) {
    if (closedForGood_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    closedForGood_ = true;
    event->accept();
    emit closedForGood();
}

bool TKelvraRecordMainForm::AskMinimizeOnClose() {
    bool showAgain = true;
    const int answer =
        ShowCustomMessage(179, {kr::kApplicationName}, 0, false, true, mb::ResultNo, &showAgain,
                          kr::kApplicationTitle, mb::YesNoCancel | mb::IconQuestion);
    WriteSettingBool(settings::kMessagesSection, settings::kShowMinimizeOnClose, showAgain);
    preferences_.showMinimizeOnClose = showAgain;
    if (answer == mb::ResultYes) {
        ShowTrayIcon();
        if (trayIconShown_)
            hide();
        else
            showMinimized();
        return false;
    }
    return answer == mb::ResultNo;
}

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
    const bool quiet = forcedClose_ || sessionEnding_;
    if (!trayIconShown_ && !quiet && trayAvailable_) {
        bool ask = true;
        ReadSettingBool(settings::kMessagesSection, settings::kShowMinimizeOnClose, ask);
        if (ask && !AskMinimizeOnClose())
            return false;
    }
    if ((Activities().ScheduleRecordingsRunning() || Activities().InstantRecordingRunning()) && !quiet) {
        if (ShowResourceMessage(155, {}, mb::ResultYes, false, kr::kApplicationTitle,
                                mb::YesNo | mb::IconQuestion) == mb::ResultNo)
            return false;
    }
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
    ShellActivities& activities = Activities();
    if (activities.ScheduleRecordingsRunning())
        activities.StopAllScheduleRecordings();
    if (activities.InstantRecordingRunning())
        activities.StopInstantRecording();
    if (activities.SongGrabberEnabledAndRunning())
        activities.StopSongGrabber();
    if (activities.PlaybackRunning())
        activities.StopPlayback();
    // The clip is deleted whether or not it was saved: Save As wrote a copy.
    const QString clip = activities.InstantClipPath();
    if (!clip.isEmpty() && QFileInfo::exists(clip))
        activities.DeleteRecordingFiles(clip);
}

bool TKelvraRecordMainForm::QueryEndSession() {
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
    sessionEnding_ = true;
    close();
}

void TKelvraRecordMainForm::CommitDataRequest(QSessionManager& manager) {
    if (manager.allowsInteraction()) {
        const bool mayEnd = QueryEndSession();
        manager.release();
        if (!mayEnd) {
            manager.cancel();
            return;
        }
    }
    EndSession();
}
