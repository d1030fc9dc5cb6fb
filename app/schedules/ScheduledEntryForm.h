#pragma once
// The schedule entry dialog: a modal three-page wizard ("Recording Schedule", "Audio Properties",
// "Launch Program") in which the user adds a schedule item or changes one. It closes only with an
// item that passes the schedule rules (ScheduleValidator) or by cancelling.
#include "ScheduleDateTime.h"
#include "ScheduleMessageSink.h"
#include "ScheduleRecord.h"
#include "ScheduleValidator.h"

#include "EncoderChoiceLists.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QTimer;
class TKelvraButton;
class TSimpleKelvraButton;
class DeviceServices;
class EncoderChoice;
class MixerControl;

namespace kr::schedules {

enum class EntryMode : int { Add = 1, Change = 3 };

class Scheduler;

// The system's short date format (QLocale::system()).
QString SystemShortDateFormat();

// What the dialog works with; it belongs to the caller and outlives the dialog.
struct ScheduleEntryContext {
    QWidget* mainWindow = nullptr; // owner; the dialog opens 20 pixels below its top
    // The scheduler: its rows are the grid the rules check names against, and it takes the rows
    // of added and changed items (it keeps their lines and refreshes the grid).
    Scheduler* scheduler = nullptr;
    ScheduleMessageSink* messages = nullptr;
    // The recording devices of the preferences, the mixer (record sources) and the encoders.
    DeviceServices* devices = nullptr;
    MixerControl* mixer = nullptr;
    EncoderChoice* encoders = nullptr;
    // The default recordings folder ("/" at the end), for the name and file checks.
    QString defaultRecordingFolder;
    // The address history and the iTunes address list of the settings; the dialog adds to the
    // first and writes both back when it closes.
    QStringList* urlHistory = nullptr;
    QStringList* iTunesUrls = nullptr;
    bool clock12Hour = false;
    std::function<TDateTime()> clock = NowLocal;
    // Shows a help topic; the help buttons stay disabled without it.
    std::function<void(int topic)> showHelp;

    // For adding and changing items (ScheduledEntryFormActions.h).
    // The system's short date format when the program started; when the format's first letter or
    // its separator changed since, nothing is added or changed and the schedule timer stops.
    QString startupDateFormat;
    std::function<QString()> currentDateFormat = SystemShortDateFormat;
    std::function<void()> stopScheduleTimer;
};

class TScheduledEntryForm : public QDialog {
    Q_OBJECT
  public:
    explicit TScheduledEntryForm(ScheduleEntryContext& context);
    ~TScheduledEntryForm() override;

    // Fills the controls from the record (mode Add or Change; `row` is the grid row of a changed
    // item, -1 when adding). Shows the dialog modally; true with `record` updated when the user
    // finished with a valid item.
    bool EditScheduleItem(TScheduleRecord& record, EntryMode mode, int row);
    // The same in two steps, for callers that show the dialog themselves.
    void Prepare(const TScheduleRecord& record, EntryMode mode, int row);
    // The controls' values copied into `record` (after the dialog was accepted).
    void CopyInto(TScheduleRecord& record) const;
    // Opens on the "Launch Program" page with "Open Browser with a URL" and this address chosen.
    void ChooseLaunchAddress(const QString& url);

    enum Page { RecordingSchedulePage = 0, AudioPropertiesPage = 1, LaunchProgramPage = 2 };
    int CurrentPage() const;
    void ShowPage(int page);

    // Page list and command buttons.
    QListWidget* ScheduleEntryElementList;
    QStackedWidget* Pages;
    TKelvraButton* BackButton;
    TKelvraButton* NextButton;
    TKelvraButton* FinishButton;
    TKelvraButton* CancelBtn;
    TKelvraButton* URLHelpButton;

    // "Recording Schedule".
    QLineEdit* NameEdit;
    QDateEdit* StartDateComboBox;
    QTimeEdit* StartTimeComboBox;
    QDateEdit* StopDateComboBox;
    QTimeEdit* StopTimeComboBox;
    QLabel* StartDateDayLabel;
    QLabel* StopDateDayLabel;
    QComboBox* FrequencyComboBox;
    QDateEdit* FrequencyStopDateComboBox;
    QLabel* CurrentTimeLabel;
    QTimer* ClockTimer;

    // "Audio Properties".
    QComboBox* InputDevicesComboBox;
    QLabel* RecSrcLabel;
    QPushButton* RecDeviceButton;
    QLabel* QualityLabel;
    QLabel* RecParamLabel;
    QPushButton* ChangeQualityButton;
    QCheckBox* StereoCheckBox;
    QRadioButton* WaveRadioButton;
    QRadioButton* MP3RadioButton;
    QRadioButton* WMARadioButton;
    QLabel* RecEncoderNamesLabel;
    QComboBox* RecEncoderNamesComboBox;
    QLabel* RecEncoderFormatLabel;
    QComboBox* RecEncoderFormatComboBox;
    TSimpleKelvraButton* HelpOnRecSourceButton;

    // "Launch Program".
    QRadioButton* DoNothingRadioButton;
    QRadioButton* OpenBrowserRadioButton;
    QRadioButton* StartProgramRadioButton;
    QComboBox* URLComboBox;
    QLineEdit* PathEdit;
    QPushButton* BrowseButton;
    QPushButton* TestButton;
    QCheckBox* SystemShutdownCheckBox;

  public slots:
    void FinishButtonClick();
    void TestButtonClick();
    void BrowseButtonClick();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    QWidget* CreateSchedulePage();
    QWidget* CreateAudioPage();
    QWidget* CreateLaunchPage();
    QWidget* CreateCommandRow();
    void SetTimeFormats();
    void ShowDayLabels();
    void ClockTimerTimer();

    void FrequencyComboBoxChange();
    void InputDevicesComboBoxChange();
    void RecDeviceButtonClick();
    void ChangeQualityButtonClick();
    void ShowQuality();
    void RecordAsChanged();
    void FillEncoders(int keptFormatPosition);
    void RecEncoderNamesComboBoxChange();
    EncoderListControls EncoderLists() const;
    void FillDeviceList();
    void SelectDevice(int deviceIndex);
    int ChosenDeviceIndex() const;
    void OpenMixerForChosenDevice();
    void UpdateLaunchControls();
    void ShowRecordSource();

    int RecordAsChoice() const;
    int LaunchChoice() const;
    TDateTime StartValue() const;
    TDateTime StopValue() const;
    // The 22-field line the rules check: the controls in the file's order.
    QString ValidationLine() const;
    void StoreDefaults();
    void RememberUrl();
    void FocusControlFor(int code);
    void Show(int number, const QStringList& arguments, unsigned flags, bool appendCode);

    ScheduleEntryContext& context_;
    ScheduleValidator validator_;
    EntryMode mode_ = EntryMode::Add;
    int row_ = -1;
    TScheduleRecord record_;
    int recordSourceIndex_ = 0;
    QStringList recordSources_;
    QString quality_;
    int weekDays_ = 127;
    bool filling_ = false;
};

} // namespace kr::schedules
