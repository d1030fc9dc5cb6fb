#pragma once

// Joining the Song Grabber's part files into one WAVE file: the WAVE writer, the job shared
// between the worker thread and the progress dialog, and the "Save Progress" dialog that runs it.
// The joined file is written under a temporary name and takes its own name only when complete,
// so a cancelled or failed join never leaves a file that looks like a finished clip.

#include <MmSystem.h>

#include <QDialog>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class QLabel;
class QPushButton;
class QTimer;
class TKelvraProgress;

// A PCM WAVE file written front to back: the 46-byte header (an 18-byte format), then the data;
// closing writes both chunk sizes.
class WaveWriter {
  public:
    ~WaveWriter();
    // False (and nothing open) when the file cannot be created.
    bool Create(const QString& fileName, uint32_t sampleRate, uint16_t bits, uint16_t channels);
    bool Write(const char* bytes, qint64 count);
    bool Close();

  private:
    QFile file_;
    qint64 dataBytes_ = 0;
};

// What the worker and the dialog share. The worker writes progress, error and done; the dialog
// reads them from its timer and sets cancel.
struct TPrepareSGSingleOutputParameter {
    QStringList parts;
    QString output;
    kr::WAVEFORMATEX format{};
    std::atomic<int> progress{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> error{false};
    std::atomic<int> errorCode{0}; // a message number
    std::atomic<bool> done{false};
};

// The name the joined file has while it is written.
QString CombineTemporaryName(const QString& output);

// The worker: joins the parts in order into `job.output`. A part that starts with a RIFF WAVE
// header is read from its data chunk on, whatever its size fields say; others are raw PCM.
void CombineSongGrabberParts(TPrepareSGSingleOutputParameter& job);

// "Save Progress": shows the join's progress, offers Cancel while it runs and Close after an error.
class TSoundGrabberCombineFilesDialog : public QDialog {
    Q_OBJECT
  public:
    TSoundGrabberCombineFilesDialog(std::shared_ptr<TPrepareSGSingleOutputParameter> job, QWidget* parent);
    ~TSoundGrabberCombineFilesDialog() override;

    // Starts the worker and shows the dialog modally; true when the join completed.
    bool Run();

    TKelvraProgress* SaveProgressBar;
    QLabel* FileNameLabel;
    QLabel* SaveTextLabel;
    QPushButton* CancelButton;
    QPushButton* CloseButton;
    QTimer* ProgressTimer;

  protected:
    void reject() override;

  private:
    void ProgressTimerTimer();
    void CancelButtonClick();

    std::shared_ptr<TPrepareSGSingleOutputParameter> job_;
    std::thread worker_;
};

// Joins `parts` into `output` with the progress dialog; true on success. A cancelled or failed
// join leaves no output (the parts stay).
bool CombineSongGrabberFiles(const QString& output, const QStringList& parts, const kr::WAVEFORMATEX& format,
                             QWidget* parent);
