#include "MainUnit.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "SettingsStore.h"
#include "ShellImages.h"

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
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The look of the recorder front.
constexpr char kStyleSheet[] = R"(
QMainWindow, #CentralPanel {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e4e9f0, stop:1 #c4cdd9);
}
QFrame#Panel {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfd, stop:1 #e6ebf1);
    border: 1px solid #8e9aab;
    border-radius: 7px;
}
QLabel#PanelTitle {
    color: #f4f7fb;
    font-weight: bold;
    padding: 3px 8px;
    border-top-left-radius: 6px;
    border-top-right-radius: 6px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4b6d96, stop:1 #2a4668);
}
QLineEdit#TimeDisplay {
    background: #0d1a12;
    color: #5dff8a;
    border: 2px inset #55606e;
    border-radius: 3px;
    font-family: "DejaVu Sans Mono", monospace;
    font-size: 17px;
    font-weight: bold;
    padding: 1px 4px;
}
QLineEdit#TimeDisplay:disabled { color: #3fbf64; }
QProgressBar#LevelMeter {
    background: #10161d;
    border: 1px solid #55606e;
    border-radius: 2px;
    max-height: 10px;
}
QProgressBar#LevelMeter::chunk {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2fd05a, stop:0.7 #e7e23a, stop:1 #ea3a2c);
    width: 3px;
    margin: 1px;
}
QTableWidget#ScheduleStringGrid {
    background: #c0c0c0;
    gridline-color: #a4a4a4;
    font-family: Arial;
    font-size: 12px;
    color: black;
    selection-background-color: rgb(240, 240, 255);
    selection-color: black;
}
QTableWidget#ScheduleStringGrid QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f6f8fb, stop:0.5 #d9e1eb, stop:1 #b8c4d3);
    color: black;
    border: 0px;
    border-right: 1px solid black;
    border-bottom: 1px solid black;
    padding-top: 1px;
}
QPushButton {
    min-height: 22px;
    padding: 2px 10px;
    border: 1px solid #6f7d90;
    border-radius: 4px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.5 #e3e9f1, stop:1 #c8d2df);
    color: #14263d;
}
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d8e6f7); }
QPushButton:pressed { background: #b9c7da; }
QPushButton:disabled { color: #7c8592; border-color: #a6afbb; }
QPushButton#LinkButton {
    border: none;
    background: transparent;
    color: #1b4f94;
    text-decoration: underline;
    padding: 0px 2px;
    text-align: left;
}
QPushButton#LinkButton:disabled { color: #6d7f98; }
QLabel#RecordingProgress { color: #d21b1b; font-weight: bold; }
QLabel#SourceName { color: #14263d; font-weight: bold; }
QLabel#Caption { color: #2a3b52; }
QStatusBar QLabel { border: 1px solid #9aa5b4; border-radius: 2px; padding: 0px 3px; background: #eef1f5; }
)";

struct PanelParts {
    QFrame* frame;
    QVBoxLayout* body;
};

PanelParts MakePanel(const QString& title, const char* name) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("Panel"));
    frame->setAccessibleName(QLatin1String(name));
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 6);
    outer->setSpacing(4);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("PanelTitle"));
    outer->addWidget(heading);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 2, 8, 2);
    body->setSpacing(6);
    outer->addLayout(body);
    return {frame, body};
}

QPushButton* MakeButton(const QString& caption, const char* name, std::optional<Glyph> glyph = std::nullopt) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    if (glyph)
        button->setIcon(GlyphPixmap(*glyph, 16));
    button->setEnabled(false);
    return button;
}

QPushButton* MakeLinkButton(const QString& caption, const char* name) {
    auto* button = MakeButton(caption, name);
    button->setObjectName(QStringLiteral("LinkButton"));
    button->setAccessibleName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    return button;
}

QProgressBar* MakeLevelMeter(const char* name) {
    auto* meter = new QProgressBar;
    meter->setObjectName(QStringLiteral("LevelMeter"));
    meter->setAccessibleName(QLatin1String(name));
    meter->setRange(0, 100);
    meter->setValue(0);
    meter->setTextVisible(false);
    meter->setFixedHeight(10);
    return meter;
}

QSlider* MakeSlider(Qt::Orientation orientation, const char* name, const QString& hint) {
    auto* slider = new QSlider(orientation);
    slider->setObjectName(QLatin1String(name));
    // Volumes read from the top: the loudest setting is at the upper end.
    slider->setInvertedAppearance(orientation == Qt::Vertical);
    slider->setRange(0, 100);
    slider->setToolTip(hint);
    slider->setEnabled(false);
    return slider;
}

QLineEdit* MakeTimeDisplay(const char* name, const QString& mask) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("TimeDisplay"));
    edit->setAccessibleName(QLatin1String(name));
    edit->setInputMask(mask);
    edit->setText(QStringLiteral("000:00:00"));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedWidth(110);
    return edit;
}

QLabel* MakeCaption(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("Caption"));
    return label;
}

QWidget* MeterPair(QProgressBar* left, QProgressBar* right) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    grid->addWidget(MakeCaption(QStringLiteral("L")), 0, 0);
    grid->addWidget(left, 0, 1);
    grid->addWidget(MakeCaption(QStringLiteral("R")), 1, 0);
    grid->addWidget(right, 1, 1);
    return box;
}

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
    return panel;
}

} // namespace

TKelvraRecordMainForm::TKelvraRecordMainForm(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder), activities_(std::make_unique<ShellActivities>()),
      trayAvailable_(QSystemTrayIcon::isSystemTrayAvailable()) {
    setObjectName(QStringLiteral("KelvraRecordMainForm"));
    QApplication::setApplicationDisplayName(kr::kApplicationTitle);
    setWindowTitle(kr::kApplicationTitle);
    setWindowIcon(ApplicationIcon());
    setStyleSheet(QLatin1String(kStyleSheet));
    CreateMenus();
    CreateTimers();
    CreatePanels();
    CreateStatusBar();
    CreateTray();
    ResetShellState();
}

TKelvraRecordMainForm::~TKelvraRecordMainForm() = default;

void TKelvraRecordMainForm::CreateMenus() {
    auto addItem = [this](QMenu* menu, const QString& caption, const char* name, QKeySequence shortcut = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setEnabled(false);
        return action;
    };

    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    OpenMenuOption = addItem(FileMenu, QStringLiteral("&Open"), "OpenMenuOption", QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveAsMenuOption = addItem(FileMenu, QStringLiteral("Save &As"), "SaveAsMenuOption");
    PreferenceMenuOption =
        addItem(FileMenu, QStringLiteral("&Preferences"), "PreferenceMenuOption", QKeySequence(Qt::CTRL | Qt::Key_P));
    CheckForUpdatesMenuOption = addItem(FileMenu, QStringLiteral("Check For Updates"), "CheckForUpdatesMenuOption");
    CheckForUpdatesMenuOption->setVisible(false);
    FileMenu->addSeparator();
    ExitMenuOption = addItem(FileMenu, QStringLiteral("E&xit"), "ExitMenuOption");
    ExitMenuOption->setEnabled(true);
    connect(ExitMenuOption, &QAction::triggered, this, &QWidget::close);

    ViewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    ScheduleDetailsMenu =
        addItem(ViewMenu, QStringLiteral("&Schedule Details"), "ScheduleDetailsMenu", QKeySequence(Qt::Key_F2));
    InstantRecordedFileDetailsMenu = addItem(ViewMenu, QStringLiteral("&Instant Recorded File Details"),
                                             "InstantRecordedFileDetailsMenu", QKeySequence(Qt::Key_F3));
    OpenedFileDetailsMenu =
        addItem(ViewMenu, QStringLiteral("&Opened File Details"), "OpenedFileDetailsMenu", QKeySequence(Qt::Key_F4));
    PeriodicRecordedFilesMenu = addItem(ViewMenu, QStringLiteral("Recorded &Files (periodic schedules)"),
                                        "PeriodicRecordedFilesMenu", QKeySequence(Qt::Key_F5));

    InternetMenu = menuBar()->addMenu(QStringLiteral("&Internet"));
    VelmoraAudioMenu = addItem(InternetMenu, QStringLiteral("&Velmora Audio"), "VelmoraAudioMenu");
    VelmoraAudioMenu->setEnabled(true);
    connect(VelmoraAudioMenu, &QAction::triggered, this, [this] { OpenMakerPage(kr::kMakerWebSite); });

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    QuickStartGuideMenu = addItem(HelpMenu, QStringLiteral("&Quick Start Guide"), "QuickStartGuideMenu");
    HelpTopicsMenu = addItem(HelpMenu, QStringLiteral("&Help Topics"), "HelpTopicsMenu", QKeySequence(Qt::Key_F1));
    HelpIndexMenu = addItem(HelpMenu, QStringLiteral("Help &Index"), "HelpIndexMenu");
    ContactSupportMenu = addItem(HelpMenu, QStringLiteral("Contact Velmora Audio &Support"), "ContactSupportMenu");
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
    PlaybackTimer = MakeTimer(this, "PlaybackTimer", 400);
    PlaybackSliderTimer = MakeTimer(this, "PlaybackSliderTimer", 500);
    connect(ScheduleRecordingTimer, &QTimer::timeout, this, &TKelvraRecordMainForm::ScheduleRecordingTimerTimer);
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
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("CentralPanel"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(8);
    layout->addWidget(CreateSchedulePanel(), 1);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(8);
    lower->addWidget(CreateInstantRecordingPanel(), 4);
    lower->addWidget(CreateSongGrabberPanel(), 2);
    lower->addWidget(CreatePlaybackPanel(), 5);
    layout->addLayout(lower);
    layout->addWidget(CreateSavePanel());
    setCentralWidget(central);
    setMinimumSize(920, 660);

    // Empty spots of the window drag it, as its caption does.
    central->installEventFilter(this);
    for (QFrame* panel : central->findChildren<QFrame*>(QStringLiteral("Panel")))
        panel->installEventFilter(this);
}

QWidget* TKelvraRecordMainForm::CreateSchedulePanel() {
    auto [frame, body] = MakePanel(QStringLiteral("Scheduled Recordings"), "SchedulePanel");

    ScheduleStringGrid = new QTableWidget(1, 11);
    ScheduleStringGrid->setObjectName(QStringLiteral("ScheduleStringGrid"));
    const QStringList captions = {QStringLiteral("#"),          QStringLiteral("Status"),     QStringLiteral("Level"),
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
    body->addWidget(ScheduleStringGrid, 1);

    AddScheduleButton = MakeButton(QStringLiteral("&Add .."), "AddScheduleButton", Glyph::Schedule);
    ScheduleRemoveButton = MakeButton(QStringLiteral("R&emove"), "ScheduleRemoveButton");
    ScheduleChangeButton = MakeButton(QStringLiteral("&Change .."), "ScheduleChangeButton");
    ScheduleDetailsButton = MakeButton(QStringLiteral("Schedule Details"), "ScheduleDetailsButton");
    StopScheduleRecordingButton =
        MakeButton(QStringLiteral("Stop all Schedules &Now"), "StopScheduleRecordingButton", Glyph::Stop);
    ScheduleVolumeButton = MakeButton(QStringLiteral("Vol&ume"), "ScheduleVolumeButton");
    KeepRecAfterScheduleButton = MakeButton(QStringLiteral("&Keep Recording after Schedule End"),
                                            "KeepRecAfterScheduleButton", Glyph::Cross);
    KeepRecAfterScheduleButton->setCheckable(true);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* button : {AddScheduleButton, ScheduleRemoveButton, ScheduleChangeButton, ScheduleDetailsButton,
                                StopScheduleRecordingButton, ScheduleVolumeButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(KeepRecAfterScheduleButton);
    body->addLayout(buttons);
    return frame;
}

QWidget* TKelvraRecordMainForm::CreateInstantRecordingPanel() {
    auto [frame, body] = MakePanel(QStringLiteral("Instant Recording"), "InstantRecordingPanel");

    InstantRecStartButton = MakeButton(QStringLiteral("&Record .."), "InstantRecStartButton", Glyph::Record);
    InstantRecStopButton = MakeButton(QStringLiteral("S&top"), "InstantRecStopButton", Glyph::Stop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(InstantRecStartButton);
    buttons->addWidget(InstantRecStopButton);
    body->addLayout(buttons);

    InstantRecordingLabel = new QLabel(QStringLiteral("Recording Progress"));
    InstantRecordingLabel->setObjectName(QStringLiteral("RecordingProgress"));
    InstantRecMaskEdit = MakeTimeDisplay("InstantRecMaskEdit", QStringLiteral("000:00:00;0"));
    auto* progress = new QHBoxLayout;
    progress->addWidget(InstantRecMaskEdit);
    progress->addWidget(InstantRecordingLabel, 1);
    body->addLayout(progress);
    // Kept in the layout while hidden, so the panel does not jump when a recording starts.
    QSizePolicy keepSpace = InstantRecordingLabel->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    InstantRecordingLabel->setSizePolicy(keepSpace);
    InstantRecordingLabel->hide();

    LeftInstantRecLevel = MakeLevelMeter("LeftInstantRecLevel");
    RightInstantRecLevel = MakeLevelMeter("RightInstantRecLevel");
    InstantRecVolumeSlider = MakeSlider(Qt::Vertical, "InstantRecVolumeSlider", QStringLiteral("Instant recording volume"));
    InstantRecVolumeSlider->setFixedHeight(64);
    auto* levels = new QHBoxLayout;
    levels->addWidget(MeterPair(LeftInstantRecLevel, RightInstantRecLevel), 1);
    levels->addWidget(InstantRecVolumeSlider);
    body->addLayout(levels);

    RecordSourcePopupButton = MakeLinkButton(QStringLiteral("Record Source"), "RecordSourcePopupButton");
    RecordSourcePopupButton->setIcon(GlyphPixmap(Glyph::DropDown, 10));
    RecordSourcePopupButton->setLayoutDirection(Qt::RightToLeft);
    currentRecordSourceLabel = new QLabel;
    currentRecordSourceLabel->setObjectName(QStringLiteral("SourceName"));
    currentRecordSourceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* source = new QHBoxLayout;
    source->addWidget(RecordSourcePopupButton);
    source->addWidget(currentRecordSourceLabel, 1);
    body->addLayout(source);

    HelpOnRecSourceButton = MakeLinkButton(QStringLiteral("Setting the Record Source"), "HelpOnRecSourceButton");
    body->addWidget(HelpOnRecSourceButton);
    return frame;
}

QWidget* TKelvraRecordMainForm::CreateSongGrabberPanel() {
    auto [frame, body] = MakePanel(QStringLiteral("Song Grabber"), "SongGrabberPanel");
    SongGrabberEnableButton = MakeButton(QStringLiteral("Disab&led"), "SongGrabberEnableButton", Glyph::Cross);
    SongGrabberEnableButton->setCheckable(true);
    SongGrabberEnableButton->setToolTip(QStringLiteral("Enable/Disable Song Grabber"));
    SGrabberRecStartButton = MakeButton(QStringLiteral("Kee&p"), "SGrabberRecStartButton", Glyph::Record);
    SGrabberRecStartButton->setToolTip(
        QStringLiteral("Keep the audio which is already recorded and continue recording"));
    SGRecStopButton = MakeButton(QStringLiteral("S&top"), "SGRecStopButton", Glyph::Stop);
    SGRecStopButton->setToolTip(QStringLiteral("Stop recording"));
    auto* hint = MakeCaption(QStringLiteral("Keeps the last minutes of what you hear, ready to save."));
    hint->setWordWrap(true);
    body->addWidget(hint);
    for (QPushButton* button : {SongGrabberEnableButton, SGrabberRecStartButton, SGRecStopButton})
        body->addWidget(button);
    body->addStretch(1);
    return frame;
}

QWidget* TKelvraRecordMainForm::CreatePlaybackPanel() {
    auto [frame, body] = MakePanel(QStringLiteral("Playback"), "PlaybackPanel");

    StartPlaybackButton = MakeButton(QString(), "StartPlaybackButton", Glyph::Play);
    StartPlaybackButton->setToolTip(QStringLiteral("Play an instant/scheduled recording or any opened file"));
    PausePlaybackButton = MakeButton(QString(), "PausePlaybackButton", Glyph::Pause);
    PausePlaybackButton->setToolTip(QStringLiteral("Pause the playback"));
    StopPlaybackButton = MakeButton(QString(), "StopPlaybackButton", Glyph::Stop);
    StopPlaybackButton->setToolTip(QStringLiteral("Stop the playback"));
    PlaybackRewindButton = MakeButton(QString(), "PlaybackRewindButton", Glyph::Rewind);
    PlaybackRewindButton->setToolTip(QStringLiteral("Move playback backward"));
    PlaybackForwardButton = MakeButton(QString(), "PlaybackForwardButton", Glyph::Forward);
    PlaybackForwardButton->setToolTip(QStringLiteral("Move playback forward"));
    PlaybackPositionMaskEdit = MakeTimeDisplay("PlaybackPositionMaskEdit", QStringLiteral("000:00:00;0"));

    auto* transport = new QHBoxLayout;
    transport->setSpacing(4);
    for (QPushButton* button :
         {StartPlaybackButton, PausePlaybackButton, StopPlaybackButton, PlaybackRewindButton, PlaybackForwardButton}) {
        button->setFixedWidth(38);
        transport->addWidget(button);
    }
    transport->addStretch(1);
    transport->addWidget(PlaybackPositionMaskEdit);
    body->addLayout(transport);

    PlaybackSlider = MakeSlider(Qt::Horizontal, "PlaybackSlider", QString());
    body->addWidget(PlaybackSlider);

    LeftPlaybackLevel = MakeLevelMeter("LeftPlaybackLevel");
    RightPlaybackLevel = MakeLevelMeter("RightPlaybackLevel");
    PlaybackVolumeSlider = MakeSlider(Qt::Vertical, "PlaybackVolumeSlider", QStringLiteral("Playback volume"));
    PlaybackVolumeSlider->setFixedHeight(64);
    auto* levels = new QHBoxLayout;
    levels->addWidget(MeterPair(LeftPlaybackLevel, RightPlaybackLevel), 1);
    levels->addWidget(PlaybackVolumeSlider);
    body->addLayout(levels);
    body->addStretch(1);
    return frame;
}

QWidget* TKelvraRecordMainForm::CreateSavePanel() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    SaveAsButton = MakeButton(QStringLiteral("&Save As .."), "SaveAsButton", Glyph::Folder);
    EditButton = MakeButton(QStringLiteral("&Edit      "), "EditButton", Glyph::Edit);
    ConversionButton = MakeButton(QStringLiteral("C&onvert .."), "ConversionButton", Glyph::Convert);
    PeriodicScheduleRecordedFilesButton =
        MakeButton(QStringLiteral("Recor&ded Files"), "PeriodicScheduleRecordedFilesButton", Glyph::Folder);
    for (QPushButton* button : {SaveAsButton, EditButton, ConversionButton, PeriodicScheduleRecordedFilesButton})
        layout->addWidget(button);
    layout->addStretch(1);
    AutoGainButton = MakeButton(QStringLiteral("Automatic &Gain Control"), "AutoGainButton", Glyph::Check);
    AutoGainButton->setCheckable(true);
    layout->addWidget(AutoGainButton);
    return row;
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
    SongGrabberEnableButton->setIcon(GlyphPixmap(enabled ? Glyph::Check : Glyph::Cross, 16));
    SongGrabberEnableButton->setText(enabled ? QStringLiteral("Enab&led") : QStringLiteral("Disab&led"));
}

void TKelvraRecordMainForm::ShowAutoGainState(bool on) {
    AutoGainButton->setChecked(on);
    AutoGainButton->setIcon(GlyphPixmap(on ? Glyph::Check : Glyph::Cross, 16));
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
    ClockPanel->setText(
        QLocale::system().toString(QDateTime::currentDateTime(), QStringLiteral("dddd, MMMM d, yyyy, hh:mm:ss AP")));
}

void TKelvraRecordMainForm::OpenMakerPage(const QString& address) { ReportShellExecuteError(OpenWebAddress(address)); }

void TKelvraRecordMainForm::SetActivities(std::unique_ptr<ShellActivities> activities) {
    activities_ = activities ? std::move(activities) : std::make_unique<ShellActivities>();
}

bool TKelvraRecordMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        windowHandle()) {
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

void TKelvraRecordMainForm::ShowTrayBalloon(const QString& title, const QString& text, int kind, int durationMs) {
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
    const int answer = ShowCustomMessage(179, {kr::kApplicationName}, 0, false, true, mb::ResultNo, &showAgain,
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
    const std::optional<PendingSchedule> pending = activities_->NextPendingSchedule();
    if (!pending)
        return true;
    bool showAgain = true;
    const MessageArgs args = {pending->name, QLocale::system().toString(pending->start, QLocale::ShortFormat),
                              kr::kApplicationName};
    const int answer = ShowCustomMessage(198, args, 0, false, true, mb::ResultNo, &showAgain, kr::kApplicationTitle,
                                         mb::YesNo | mb::IconQuestion);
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
    if ((activities_->ScheduleRecordingsRunning() || activities_->InstantRecordingRunning()) && !quiet) {
        if (ShowResourceMessage(155, {}, mb::ResultYes, false, kr::kApplicationTitle, mb::YesNo | mb::IconQuestion) ==
            mb::ResultNo)
            return false;
    }
    if (!activities_->ScheduleListEmpty() && !forcedClose_) {
        bool warn = true;
        ReadSettingBool(settings::kMessagesSection, settings::kWarnPendingOnClose, warn);
        if (warn && !AskPendingScheduleOnClose())
            return false;
    }
    if (!activities_->UnsavedInstantClip().isEmpty() && !forcedClose_) {
        if (ShowResourceMessage(94, {}, mb::ResultNo, false, kr::kApplicationTitle, mb::YesNo | mb::IconQuestion) ==
            mb::ResultYes)
            activities_->SaveInstantClipAs();
    }
    return true;
}

void TKelvraRecordMainForm::FormClose() {
    RemoveTrayIcon();
    ShellActivities& activities = *activities_;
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
    if (!activities_->ScheduleListEmpty() && activities_->ScheduleRecordingsRunning() && !askToAbort(196))
        return false;
    if (activities_->InstantRecordingRunning() && !forcedClose_ && !askToAbort(197))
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
