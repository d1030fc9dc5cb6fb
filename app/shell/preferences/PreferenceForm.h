#pragma once

// The Preferences dialog: start-up and tray behaviour, gain control, encoder caching and the
// confirmation switches (General), the clock format and the launch lead time (Time Settings), the
// recording and playback devices (Devices), the folders for recordings and temporary files (Save
// Location). Created once; its controls hold the preferences for the whole run.

#include <QDialog>
#include <QString>

#include <functional>

class DeviceServices;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// What the dialog changes on the main window.
struct PreferenceHost {
    std::function<bool()> clock12Hour;
    std::function<void(bool twelveHour)> setClock12Hour;
    std::function<int()> leadMinutes;
    std::function<void(int minutes)> setLeadMinutes;
    // The main window's gain button shows this state.
    std::function<void(bool on)> showAutoGain;
    // The clock format changed: schedule times are shown anew.
    std::function<void()> redrawTimes;
    // The caching switch changed; the program stores it when it ends, also without OK.
    std::function<void(bool on)> cachingChoiceChanged;
    // The user chose to restart now: the main window closes without questions.
    std::function<void()> closeProgram;
    // The preferences were saved (OK): the main window re-reads what it keeps of them.
    std::function<void()> preferencesSaved;
    std::function<void(int helpContext)> showHelp;
};

enum PreferencePage : int {
    kGeneralPage = 0,
    kTimeSettingsPage = 1,
    kDevicesPage = 2,
    kSaveLocationPage = 3,
};

class TPreferenceForm : public QDialog {
    Q_OBJECT
  public:
    TPreferenceForm(DeviceServices& devices, PreferenceHost host, QWidget* parent = nullptr);

    // Operations other parts use.
    bool FillDevicesAtStart();
    void ShowPreferencesAtPage(int page);
    bool SavePreferences();
    void SaveEncoderFormatCaching();
    // Reloads the controls from the settings; false when a read failed (reported with the marker set).
    bool LoadPreferencesIntoDialog();
    int CurrentPage() const { return lastPage_; }

    // General page.
    QListWidget* PageList;
    QGroupBox* GeneralGroup;
    QCheckBox* StartUpCheckBox;
    QCheckBox* MinimizeSystemTrayCheckBox;
    QCheckBox* AGCCheckBox;
    QCheckBox* MinimizeAlertOnCloseCheck;
    QCheckBox* EncoderFormatStartupLoadCheck;
    QCheckBox* PendingScheduleWarningCheckBox;
    QCheckBox* VolumeChangeWarningCheckBox;
    // Time Settings page.
    QGroupBox* TimeSettingsGroup;
    QLabel* TimeFormatLabel;
    QPushButton* ChangeTimeFormatButton;
    QLineEdit* ExecuteMinutesEdit;
    QToolButton* MinutesUpButton;
    QToolButton* MinutesDownButton;
    // Devices page.
    QGroupBox* DevicesGroup;
    QComboBox* OutputDevicesComboBox;
    QComboBox* InputDevicesComboBox;
    // Save Location page.
    QGroupBox* SaveLocationGroup;
    QLineEdit* RecordedFilesPathEdit;
    QPushButton* RecordedFilesDefaultButton;
    QPushButton* RecordedFilesBrowseButton;
    QLineEdit* TempFilesPathEdit;
    QPushButton* TempFilesDefaultButton;
    QPushButton* TempFilesBrowseButton;
    // Buttons.
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* HelpButton;

    // Where the folder browser starts and what it returns; tests put a scripted chooser here.
    std::function<QString(const QString& title, const QString& start)> chooseFolder;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* CreateGeneralPage();
    QWidget* CreateTimeSettingsPage();
    QWidget* CreateDevicesPage();
    QWidget* CreateSaveLocationPage();
    void ShowPage(int page);
    void FillDeviceCombos();
    void DeviceComboChange();
    void OKButtonClick();
    void CancelButtonClick();
    void ChangeTimeFormatButtonClick();
    void StepLeadMinutes(int step);
    void ShowLeadMinutes(int minutes);
    void BrowseFolder(QLineEdit* field, QPushButton* button, const QString& title);
    void EncoderFormatStartupLoadCheckClick();

    DeviceServices& devices_;
    PreferenceHost host_;
    int requestedPage_ = -1;
    int lastPage_ = kGeneralPage;
    bool browsing_ = false;
    bool clock12HourAtOpening_ = false;
    bool cachingAtOpening_ = false;
    bool cachingChanged_ = false;
    bool fillingCombos_ = false;
};
