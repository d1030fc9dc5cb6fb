#pragma once

// The "Record Setting" dialog: the record source, quality, channels and output format of an
// instant recording (with its automatic stop) or of the Song Grabber (with its grab length). It
// starts from the settings store, writes the choices back on "Sta&rt" and hands them to the
// caller in a TInstantRecord.

#include "EncoderChoiceLists.h"
#include "InstantRecord.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTimer;
class QToolButton;

// What the dialog asks of the mixer, the preferences and the help. Defaults: no record sources,
// selecting a source always works, nothing to reload or show.
struct RecordSettingServices {
    std::function<QStringList()> recordSourceNames = [] { return QStringList(); };
    std::function<int()> currentSourceIndex = [] { return 0; };
    // Makes the source the main window's record source: 0 or a message number.
    std::function<int(int source)> selectRecordSource = [](int) { return 0; };
    std::function<void()> reloadDeviceSettings = [] {};
    std::function<void(int helpContext)> showHelp = [](int) {};
    // Cancel gives the Song Grabber's enable button back to the user.
    std::function<void()> enableSongGrabberButton = [] {};
};

class TInstantRecSettingForm : public QDialog {
    Q_OBJECT
  public:
    explicit TInstantRecSettingForm(EncoderChoice& encoders, QWidget* parent = nullptr);

    RecordSettingServices services;

    // Shows the dialog for `record` in instant or Song Grabber mode; on "Sta&rt" fills the record
    // and returns true. False on cancel or when the chosen encoder cannot be found.
    bool Execute(TInstantRecord& record, bool songGrabberMode);

    // Controls, by their names.
    QLabel* RecSrcLabel;
    QPushButton* RecDeviceButton;
    QPushButton* HelpOnRecSourceButton;
    QLabel* QualityLabel;
    QLabel* RecParamLabel;
    QPushButton* ChangeQualityButton;
    QCheckBox* StereoCheckBox;
    QRadioButton* RecWaveRadioButton;
    QRadioButton* RecMP3RadioButton;
    QRadioButton* RecWMARadioButton;
    QLabel* EncoderLabel;
    QComboBox* RecEncoderNamesComboBox;
    QLabel* FormatLabel;
    QComboBox* RecEncoderFormatComboBox;
    QGroupBox* SongGrabberGroup;
    QLineEdit* SoundGrabberRecordDuration;
    QToolButton* SGRecordDurationSpinUp;
    QToolButton* SGRecordDurationSpinDown;
    QGroupBox* AutoStopInstantRecGroup;
    QCheckBox* AutoStopInstantRecCheck;
    QLabel* StopDateLabel;
    QDateEdit* StopDateComboBox;
    QLabel* StopTimeLabel;
    QTimeEdit* StopTimeComboBox;
    QLabel* CurrentTimeLabel;
    QPushButton* StartButton;
    QPushButton* CancelButton;
    QTimer* CurrentTimeTimer;

    // Handlers, also run when code changes the state of their control.
    void RecDeviceButtonClick();
    void ChangeQualityButtonClick();
    void StereoCheckBoxClick();
    void RecWaveRadioButtonClick();
    void RecMP3RadioButtonClick();
    void RecWMARadioButtonClick();
    void RecEncoderNamesComboBoxChange();
    void SGRecordDurationSpinUpClick();
    void SGRecordDurationSpinDownClick();
    void SoundGrabberRecordDurationExit();
    void AutoStopInstantRecCheckClick();
    void CurrentTimeTimerTimer();
    void StartButtonClick();
    void CancelButtonClick();
    void HelpOnRecSourceButtonClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void FormShow();
    void LoadSettings();
    void SaveSettings();
    void SelectSavedEncoder();
    void UpdateRecParamLabel();
    void FillTheEncodersDependingOnCurrentRecordAsType();
    EncoderListControls& ListControls();
    void EnableEncoderLists(bool enabled);
    int32_t CheckedEncodingType() const;
    QDateTime ChosenStop() const;
    int GrabLength() const;

    EncoderChoice& encoders_;
    EncoderListControls listControls_;
    bool songGrabberMode_ = false;
    int dialogSourceIndex_ = 0;
    int32_t savedRecordAs_ = 0;
    QString savedEncoderName_;
    int32_t savedFormatIndex_ = -1;
    int formatIndexToKeep_ = 0;
};
