#pragma once
// The windows of the file jobs: the progress window that polls a running job every 100 ms with
// Cancel and Close, the choice of the target format, and the bit-rate and WMA-format chooser.

#include "Conversions.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TKelvraProgress;

// "Wave to Mp3 conversion", "WAV to WMA Conversion", "WMA to WAV Conversion" and "Save Progress":
// one window that follows one job.
class TFileJobProgressForm : public QDialog {
    Q_OBJECT
  public:
    TFileJobProgressForm(const QString& caption, const char* name, bool saving, QWidget* parent);
    ~TFileJobProgressForm() override;

    // Runs the window over `job` until the user closes it; the outcome of the job (159 when the
    // user cancelled it). `closeWhenDone` closes the window by itself after a success.
    ConversionOutcome Run(std::unique_ptr<ConversionJob> job, const QString& output, bool closeWhenDone);

    QLabel* TextLabel;
    QLabel* FileNameLabel;
    TKelvraProgress* ProgressBar;
    QPushButton* CancelButton;
    QPushButton* CloseButton;
    QTimer* ProgressTimer;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void ProgressTimerTimer();

    std::unique_ptr<ConversionJob> job_;
    bool saving_;
    bool closeWhenDone_ = false;
};

// "Conversion type..": the targets offered (2 MP3, 4 WAVE, 8 WMA); the chosen one or 1.
class TConvertIntoWhatForm : public QDialog {
    Q_OBJECT
  public:
    explicit TConvertIntoWhatForm(QWidget* parent);
    QRadioButton* WMAToWaveCheckBox;
    QRadioButton* WaveToMp3CheckBox;
    QRadioButton* WaveToWMACheckBox;
};
int AskConversionType(int offered, QWidget* parent);

// "Conversion options": a bit rate for MP3, or an encoder and format for WMA.
class TAskBitrateForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAskBitrateForm(QWidget* parent);
    QLabel* MessageLabel;
    QLabel* encoderLabel;
    QComboBox* EncoderNameCombo;
    QLabel* BitrateComboLabel;
    QComboBox* BitrateCombo;
};
// The middle rate is chosen at first; false on Cancel.
bool AskMp3Bitrate(const QList<int>& rates, int& kbps, QWidget* parent);
// `formatsOf` lists the formats of an encoder; false on Cancel.
bool AskWmaFormat(const QStringList& encoders, const std::function<QStringList(const QString&)>& formatsOf,
                  QString& encoder, int& formatIndex, QWidget* parent);
