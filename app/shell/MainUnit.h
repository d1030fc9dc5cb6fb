#pragma once

// The main window: its panels, menus, status bar and timers, the start-up and shut-down
// sequences, the tray icon and the rules for closing.

#include "LibraryBindings.h"
#include "ProgramActivities.h"
#include "RecorderActivity.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class DeviceServices;
class EncoderChoice;
class MixerControl;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSessionManager;
class QTimer;
class TDroppedUrlInterface;
class THelpTipForm;
class THelpViewer;
class InstantRecordControl;
class TInstantRecSettingForm;
class TInstantRecordingPanel;
class SongGrabberControl;
class TSongGrabberPanel;
class TKelvraButton;
class TKelvraProgress;
class TKelvraSlider;
class TMixerControlWidgets;
class TFileJobs;
class TPlaybackPanel;
class TPreferenceForm;
class TSimpleKelvraButton;
namespace kr::schedules {
class Scheduler;
class TSchedulePanel;
struct ScheduleSubsystem;
struct ScheduleEntryContext;
} // namespace kr::schedules

// The preferences the shell keeps for the whole run and saves when the program ends.
struct ShellPreferences {
    QString recordedFilePath;
    QString tempFilePath;
    bool clock12Hour = false;
    int programLeadMinutes = 2;
    bool loadOnStartup = false;
    bool autoGainControl = true;
    bool startupLoadEncoderFormats = false;
    bool minimizeToTray = true;
    bool showMinimizeOnClose = true;
    bool warnPendingOnClose = true;
    bool warnMixSourceVolume = true;
};

class TKelvraRecordMainForm : public QMainWindow {
    Q_OBJECT
  public:
    // `programFolder` is where the libraries are loaded from.
    explicit TKelvraRecordMainForm(const QString& programFolder, QWidget* parent = nullptr);
    ~TKelvraRecordMainForm() override;

    bool InitApplicationAfterFormsCreation();
    void FinalizeApplication(bool ranNormally);
    bool LoadApplicationSettings();
    bool CheckFreeDiskSpace();

    void ShowTrayIcon();
    void RemoveTrayIcon();
    void ShowTrayBalloon(const QString& title, const QString& text, int kind, int durationMs);
    // A second start of the program asks this one to come forward.
    void RemoveTrayIconMessage();

    bool FormCloseQuery();
    void FormClose();
    // The desktop session ends: ask about running recordings (when the session manager lets the
    // program ask), then EndSession: stop the recordings and close without further questions.
    bool QueryEndSession();
    void EndSession();
    // The session manager's question; true when the session may end (the caller then ends it).
    bool CommitDataRequest(QSessionManager& manager);

    // The shell's view of the features built on it. The program answers through Hooks(), which
    // each subsystem fills in as its panel is wired; tests may put a scripted view in its place.
    void SetActivities(std::unique_ptr<ShellActivities> activities);
    ProgramActivities& Hooks() { return hooks_; }
    ShellActivities& Activities() { return scripted_ ? *scripted_ : static_cast<ShellActivities&>(hooks_); }

    // Whether the desktop offers a tray; without one the window never minimizes into it.
    void SetTrayAvailable(bool available) { trayAvailable_ = available; }
    bool TrayIconShown() const { return trayIconShown_; }
    void SetForcedClose(bool forced) { forcedClose_ = forced; }
    bool SessionEnding() const { return sessionEnding_; }

    int ActiveRecordingCount() const { return activeRecordingCount_; }
    void SetActiveRecordingCount(int count);
    // Status bar panel 2: the current file, shortened to fit.
    void SetStatusFile(const QString& path);

    const ShellPreferences& Preferences() const { return preferences_; }
    bool Clock12Hour() const { return preferences_.clock12Hour; }
    QString TimePattern() const { return timePattern_; }
    // The system's short date format and date separator when the settings were loaded.
    QString StartupDateFormat() const { return startupDateFormat_; }
    QChar StartupDateSeparator() const { return startupDateSeparator_; }
    const QStringList& UrlHistory() const { return urlHistory_; }
    const QStringList& ITunesUrlHistory() const { return iTunesUrlHistory_; }
    const EngineLibrary& Engine() const { return engine_; }
    const PlaybackLibrary& Playback() const { return playback_; }
    // Who records or plays now; the panels report into it and the status bar follows it.
    RecorderActivity& Activity() { return activity_; }
    // Drops on the window: its addressDropped opens the schedule entry dialog on the launch page.
    TDroppedUrlInterface& Drops() { return *drops_; }

    // Help: the page of a help context, the contents, the index (MainUnitHelp.cpp).
    void ShowHelpContext(int context);
    void ShowHelpContents();
    void ShowHelpIndex();
    // The quick-start guide; false when its tips file is missing or empty.
    bool ShowQuickStartGuide();
    void ShowAboutBox();
    // The encoder cache and its lookups (valid while the engine is loaded).
    EncoderChoice& Encoders() { return *encoders_; }
    // The chosen recording and playback devices and the device lists.
    DeviceServices& Devices() { return *devices_; }
    // The mixer (record source, volumes) and the main window's mixer controls.
    MixerControl& Mixer() { return *mixer_; }
    TMixerControlWidgets& MixerControls() { return *mixerControls_; }
    TPreferenceForm& PreferenceForm() { return *preferenceForm_; }
    void SetClock12Hour(bool twelveHour);
    int ProgramLeadMinutes() const { return preferences_.programLeadMinutes; }
    void SetProgramLeadMinutes(int minutes) { preferences_.programLeadMinutes = minutes; }
    // File > Preferences.
    void PreferenceMenuOptionClick();

    // Menus.
    QMenu* FileMenu;
    QAction* OpenMenuOption;
    QAction* SaveAsMenuOption;
    QAction* PreferenceMenuOption;
    QAction* CheckForUpdatesMenuOption;
    QAction* ExitMenuOption;
    QMenu* ViewMenu;
    QAction* ScheduleDetailsMenu;
    QAction* InstantRecordedFileDetailsMenu;
    QAction* OpenedFileDetailsMenu;
    QAction* PeriodicRecordedFilesMenu;
    QMenu* InternetMenu;
    QAction* VelmoraAudioMenu;
    QMenu* HelpMenu;
    QAction* QuickStartGuideMenu;
    QAction* HelpTopicsMenu;
    QAction* HelpIndexMenu;
    QAction* ContactSupportMenu;
    QAction* AboutMenu;
    QMenu* ScheduleListPopupMenu;
    QMenu* SysTrayPopup;
    QAction* ShowKelvraRecordTrayItem;
    QAction* ExitTrayItem;

    // Timers, all created disabled.
    QTimer* ScheduleRecordingTimer;
    QTimer* ScheduleRecordLevelAndBlinkTimer;
    QTimer* InstantRecordingTimer;

    // Status bar panels.
    QLabel* RecordingsPanel;
    QLabel* ClockPanel;
    QLabel* FilePanel;
    QLabel* SparePanel;

    // Schedules: the panel with the grid, and the scheduler behind it.
    kr::schedules::TSchedulePanel* SchedulePanel;
    kr::schedules::Scheduler& Schedules();

    // Instant recording: its panel, its control and the "Record Setting" dialog.
    TInstantRecordingPanel* InstantRecordingPanel;
    InstantRecordControl* InstantRecording;
    TInstantRecSettingForm* InstantRecSettingForm;

    // Song Grabber: its panel and its control.
    TSongGrabberPanel* SongGrabberPanel;
    SongGrabberControl* SongGrabber;

    // Playback.
    TPlaybackPanel* PlaybackPanel;

    // Saving: Save As, Edit and Convert are the file jobs'.
    TFileJobs* FileJobs;
    TKelvraButton* SaveAsButton;
    TKelvraButton* EditButton;
    TKelvraButton* ConversionButton;
    TKelvraButton* PeriodicScheduleRecordedFilesButton;

  signals:
    // The main window closed for good (the close rules let it).
    void closedForGood();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateMenus();
    void CreateTimers();
    void CreateStatusBar();
    void CreatePanels();
    void CreateTray();
    QWidget* CreateSchedulePanel(QWidget* parent);
    void WireSchedules();
    // "&Add ..", "&Change .." and dropped addresses open the schedule entry dialog.
    void WireScheduleEntry();
    void WirePeriodicRecordings();
    QWidget* CreateInstantRecordingPanel(QWidget* parent);
    void WireInstantRecording();
    void WireSongGrabber();
    // Selects the mixer's input device and record source for a recording: 0 or a message number.
    int SetUpDeviceAndSourceForRecording(int32_t device, int source);
    QWidget* CreateSongGrabberPanel(QWidget* parent);
    void WirePlaybackPanel();
    QWidget* CreateSavePanel(QWidget* parent);

    void ResetShellState();
    bool LoadLibraries();
    // The schedule list joins the start-up here once the schedule list library is wired in.
    bool LoadScheduleListStep();
    void CreateMixerAndPreferences();
    bool InitDevicesAndMixer(bool marker);
    void InitEncoders();
    void ApplicationMinimize();
    void RestoreFromTray();
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void ScheduleRecordingTimerTimer();
    void OpenMakerPage(const QString& address);
    void ReadPreferences();
    int SavePreferences();
    bool AskMinimizeOnClose();
    bool AskPendingScheduleOnClose();
    void StopRecordingAndPlayback();
    void ConnectHelpAndDrops();
    // The "What is this" menu of the main window's skinned controls.
    void AttachWhatIsThis();
    // The first time the window becomes active the quick-start guide may show.
    void FirstTimeActive();
    void RepairFolderSetting(const QString& name, int message, const QString& replacement, bool marker);

    QString programFolder_;
    RecorderActivity activity_;
    ProgramActivities hooks_{activity_};
    std::unique_ptr<ShellActivities> scripted_;
    std::unique_ptr<kr::schedules::ScheduleSubsystem> schedules_;
    EngineLibrary engine_;
    PlaybackLibrary playback_;
    ShellPreferences preferences_;
    std::unique_ptr<EncoderChoice> encoders_;
    DeviceServices* devices_;
    MixerControl* mixer_;
    TMixerControlWidgets* mixerControls_;
    TPreferenceForm* preferenceForm_ = nullptr;

    bool trayAvailable_;
    bool trayIconShown_ = false;
    bool forcedClose_ = false;
    bool sessionEnding_ = false;
    bool closedForGood_ = false;
    bool firstActivationDone_ = false;
    TDroppedUrlInterface* drops_ = nullptr;
    // Windows of their own, not children of the main window: they stay up beside it.
    std::unique_ptr<THelpTipForm> tips_;
    std::unique_ptr<THelpViewer> helpViewer_;
    bool settingsLoaded_ = false;
    int activeRecordingCount_ = 0;
    QString timePattern_;
    QString startupDateFormat_;
    QChar startupDateSeparator_;
    QStringList urlHistory_;
    QStringList iTunesUrlHistory_;
    QString statusFile_;
    qint64 lastDiskCheckMs_ = -1;
    QSystemTrayIcon* tray_;
};
