/*
 * Joins part files into one WAVE file on a worker thread while a modal dialog polls the progress.
 * The dialog and the worker share one job object whose atomic fields carry progress, cancellation
 * and the result, so no lock is used. The worker writes a header with empty sizes, appends the
 * audio of each part, fills in the sizes, and then renames the temporary file to the output name.
 * Cancelling only sets a flag that the copy loop checks between blocks, so the dialog's side must
 * join the thread before it reads the outcome.
 */
#include "SongGrabberCombine.h"

#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "KelvraProgress.h"
#include "SkinWidgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

// 12 bytes of RIFF header, 8 + 18 for the format chunk and 8 for the data chunk header make 46.
constexpr qint64 kHeaderBytes = 46;
// Cancel is checked once per block, so this size also limits how much is still copied after the
// user cancels.
constexpr qint64 kBlockBytes = 4194304;

// Song Grabber messages.
enum : int {
    // These codes go into the job's errorCode, which the dialog passes to ShowResourceMessage, so
    // each must match an existing message.
    kCannotWriteOutput = 200,
    kCannotOpenPart = 201,
    kNoMemory = 202,
    kPartReadError = 203,
    kOutputWriteError = 204,
};

void PutLe32(char* at, uint32_t value) {
    qToLittleEndian(value, at);
}

// Where the audio of a part begins: after the "data" chunk header of a RIFF WAVE part, else 0.
qint64 AudioOffset(QFile& part) {
    char head[12];
    if (part.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return 0;
    qint64 at = 12;
    char chunk[8];
    while (part.seek(at) && part.read(chunk, 8) == 8) {
        if (std::memcmp(chunk, "data", 4) == 0)
            return at + 8;
        const uint32_t size = qFromLittleEndian<uint32_t>(chunk + 4);
        // Chunks are padded to an even length: a chunk of 5 bytes takes 8 + 5 + 1 = 14 bytes in
        // the file.
        at += 8 + size + (size & 1);
    }
    return 0;
}

// Always returns false, so a caller can record the code and give up in one statement.
bool Fail(TPrepareSGSingleOutputParameter& job, int code) {
    job.errorCode = code;
    return false;
}

// Returns false only with an error code set. Cancelling also ends in true, so the caller has to
// look at job.cancel before using the file.
bool CopyParts(TPrepareSGSingleOutputParameter& job, WaveWriter& writer) {
    std::vector<qint64> sizes;
    qint64 total = 0;
    for (const QString& name : job.parts) {
        // A missing part counts as 0 bytes and is skipped below like an empty one; it is not an
        // error.
        const qint64 size = QFileInfo(name).exists() ? QFileInfo(name).size() : 0;
        sizes.push_back(size);
        total += size;
    }
    // With nothing to copy the join still succeeds, and the output is a WAVE file with a header
    // and no audio. This also keeps the percentage below from dividing by zero.
    if (total <= 0)
        return true;
    std::vector<char> buffer;
    try {
        buffer.resize(kBlockBytes);
    } catch (const std::bad_alloc&) {
        return Fail(job, kNoMemory);
    }
    qint64 written = 0;
    for (int i = 0; i < job.parts.size() && !job.cancel; ++i) {
        if (sizes[size_t(i)] <= 0)
            continue;
        QFile part(job.parts.at(i));
        if (!part.open(QIODevice::ReadOnly))
            return Fail(job, kCannotOpenPart);
        const qint64 start = AudioOffset(part);
        if (!part.seek(start))
            return Fail(job, kPartReadError);
        qint64 left = part.size() - start;
        while (left > 0 && !job.cancel) {
            const qint64 want = std::min(left, kBlockBytes);
            // The length was taken from the open file, so a short read means the part failed or
            // shrank, and the join stops.
            if (part.read(buffer.data(), want) != want)
                return Fail(job, kPartReadError);
            if (!writer.Write(buffer.data(), want))
                return Fail(job, kOutputWriteError);
            left -= want;
            written += want;
            // For raw parts of 6,000,000 and 2,000,000 bytes, the first block of 4,194,304 gives
            // 52, the end of the first part 75 and the end of the second 100. Part headers count
            // in the total but not in the bytes written, so WAVE parts may end lower; the dialog
            // sets 100 itself.
            job.progress = int(std::lround(double(written) * 100.0 / double(total)));
        }
    }
    return true;
}

} // namespace

// Closing here does not fill in the sizes; only Close() does, so a file abandoned halfway keeps
// zeros in both size fields.
WaveWriter::~WaveWriter() {
    if (file_.isOpen())
        file_.close();
}

bool WaveWriter::Create(const QString& fileName, uint32_t sampleRate, uint16_t bits, uint16_t channels) {
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Zero filling matters: the two size fields stay 0 until Close(), and the extra-size field at
    // byte 36 must be 0 for plain PCM.
    char header[kHeaderBytes] = {};
    const uint16_t blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 18);
    qToLittleEndian<uint16_t>(1, header + 20);
    qToLittleEndian<uint16_t>(channels, header + 22);
    PutLe32(header + 24, sampleRate);
    // Bytes per second: 16-bit stereo has a block of 2 * 2 = 4 bytes, so 44100 samples per second
    // give 176400.
    PutLe32(header + 28, sampleRate * blockAlign);
    qToLittleEndian<uint16_t>(blockAlign, header + 32);
    qToLittleEndian<uint16_t>(bits, header + 34);
    std::memcpy(header + 38, "data", 4);
    dataBytes_ = 0;
    if (file_.write(header, kHeaderBytes) != kHeaderBytes) {
        file_.close();
        return false;
    }
    return true;
}

bool WaveWriter::Write(const char* bytes, qint64 count) {
    if (!file_.isOpen())
        return false;
    // A failed write closes the file, so later calls to Write() and Close() return false and the
    // error cannot be lost.
    if (file_.write(bytes, count) != count) {
        file_.close();
        return false;
    }
    dataBytes_ += count;
    return true;
}

bool WaveWriter::Close() {
    if (!file_.isOpen())
        return false;
    char size[4];
    // The RIFF size leaves out the first 8 bytes: 1000 bytes of audio give 1038 at byte 4 and 1000
    // at byte 42. Both fields are 32 bits wide, so larger values are held at the maximum instead
    // of wrapping.
    PutLe32(size, static_cast<uint32_t>(std::min<qint64>(kHeaderBytes - 8 + dataBytes_, UINT32_MAX)));
    bool ok = file_.seek(4) && file_.write(size, 4) == 4;
    PutLe32(size, static_cast<uint32_t>(std::min<qint64>(dataBytes_, UINT32_MAX)));
    ok = ok && file_.seek(42) && file_.write(size, 4) == 4;
    // The flush comes first in the expression so that it runs even after an earlier failure, and
    // buffered data that cannot be written is still reported.
    ok = file_.flush() && ok;
    file_.close();
    return ok;
}

QString CombineTemporaryName(const QString& output) {
    return output + QStringLiteral(".joining");
}

// Runs on the worker thread and touches no widgets; everything it reports goes through the job.
void CombineSongGrabberParts(TPrepareSGSingleOutputParameter& job) {
    job.errorCode = 0;
    const QString temporary = CombineTemporaryName(job.output);
    bool ok = false;
    {
        // The inner block ends the writer's life, and so closes the temporary file, before that
        // file is renamed or removed.
        WaveWriter writer;
        if (!writer.Create(temporary, job.format.nSamplesPerSec, job.format.wBitsPerSample,
                           job.format.nChannels))
            Fail(job, kCannotWriteOutput);
        else
            ok = CopyParts(job, writer) && writer.Close();
        // Covers a failed Close(), which sets no code of its own.
        if (ok == false && job.errorCode == 0 && !job.cancel)
            job.errorCode = kOutputWriteError;
    }
    if (ok && !job.cancel) {
        // QFile::rename does not overwrite an existing file, so an older output has to go first.
        QFile::remove(job.output);
        if (!QFile::rename(temporary, job.output))
            Fail(job, kCannotWriteOutput);
    }
    // Only a complete join carries the output's name; anything else goes.
    QFile::remove(temporary);
    // The error flag must be set before done: the dialog looks at done first and then trusts the
    // other fields.
    job.error = job.errorCode != 0;
    job.done = true;
}

TSoundGrabberCombineFilesDialog::TSoundGrabberCombineFilesDialog(
    std::shared_ptr<TPrepareSGSingleOutputParameter> job, QWidget* parent)
    : QDialog(parent), job_(std::move(job)) {
    setObjectName(QStringLiteral("SoundGrabberCombineFilesDialog"));
    setWindowTitle(QStringLiteral("Save Progress"));
    setAccessibleName(QStringLiteral("Save Progress"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(415, 191);
    auto* layout = new QVBoxLayout(this);
    FileNameLabel = new QLabel(QStringLiteral("File name: ") + job_->output, this);
    FileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
    FileNameLabel->setWordWrap(true);
    SaveProgressBar = new TKelvraProgress(this);
    SaveProgressBar->setObjectName(QStringLiteral("SaveProgressBar"));
    SaveProgressBar->setAccessibleName(QStringLiteral("Save progress"));
    SaveProgressBar->setShowPercentage(true);
    SaveProgressBar->setProgress(0);
    SaveTextLabel = new QLabel(QStringLiteral("Please wait..."), this);
    SaveTextLabel->setObjectName(QStringLiteral("SaveTextLabel"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAccessibleName(QStringLiteral("Cancel"));
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setAccessibleName(QStringLiteral("Close"));
    CloseButton->hide();
    layout->addWidget(FileNameLabel);
    layout->addWidget(SaveProgressBar);
    layout->addWidget(SaveTextLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    ProgressTimer = new QTimer(this);
    ProgressTimer->setObjectName(QStringLiteral("ProgressTimer"));
    ProgressTimer->setInterval(100);
    connect(ProgressTimer, &QTimer::timeout, this, &TSoundGrabberCombineFilesDialog::ProgressTimerTimer);
    connect(CancelButton, &QPushButton::clicked, this, &TSoundGrabberCombineFilesDialog::CancelButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Destroying a std::thread that is still joinable ends the program, so a worker left running is
// told to stop and waited for.
TSoundGrabberCombineFilesDialog::~TSoundGrabberCombineFilesDialog() {
    if (worker_.joinable()) {
        job_->cancel = true;
        worker_.join();
    }
}

// The lambda holds its own shared pointer to the job, so the job lives as long as the worker needs
// it. If the thread cannot start, the error is shown and the dialog is never run modally.
bool TSoundGrabberCombineFilesDialog::Run() {
    try {
        worker_ = std::thread([job = job_] { CombineSongGrabberParts(*job); });
    } catch (const std::system_error& failure) {
        SaveTextLabel->setText(QStringLiteral("Error Occurred!"));
        CancelButton->hide();
        CloseButton->show();
        ShowResourceMessage(90, {kr::kApplicationName, QString::fromLocal8Bit(failure.what())}, mb::ResultOk,
                            true, kr::kApplicationTitle, mb::Ok | mb::IconError);
        return false;
    }
    SaveTextLabel->setText(QStringLiteral("Saving file please wait..."));
    ProgressTimer->start();
    exec();
    // Closed or cancelled while it ran: wait for the worker to notice.
    worker_.join();
    return job_->done && !job_->error && !job_->cancel;
}

// Polls the job every 100 ms. Success closes the dialog by itself, while an error leaves it open
// with the Close button.
void TSoundGrabberCombineFilesDialog::ProgressTimerTimer() {
    if (!job_->done) {
        SaveProgressBar->setProgress(job_->progress);
        return;
    }
    // Stopped before any message is shown, so that no further tick can report the same result
    // twice.
    ProgressTimer->stop();
    CancelButton->hide();
    CloseButton->show();
    if (job_->error) {
        SaveProgressBar->setProgress(0);
        SaveTextLabel->setText(QStringLiteral("Error Occurred!"));
        ShowResourceMessage(job_->errorCode, {}, mb::ResultOk, true, kr::kApplicationTitle,
                            mb::Ok | mb::IconError);
        return;
    }
    SaveProgressBar->setProgress(100);
    SaveTextLabel->setText(QStringLiteral("Done"));
    if (!job_->cancel)
        accept();
}

void TSoundGrabberCombineFilesDialog::CancelButtonClick() {
    if (!job_->done)
        job_->cancel = true;
    reject();
}

// Escape and the window's close button arrive here as well, so every way of dismissing a running
// join cancels it. Once the worker is done, closing no longer counts as cancelling.
void TSoundGrabberCombineFilesDialog::reject() {
    if (!job_->done)
        job_->cancel = true;
    QDialog::reject();
}

bool CombineSongGrabberFiles(const QString& output, const QStringList& parts, const kr::WAVEFORMATEX& format,
                             QWidget* parent) {
    auto job = std::make_shared<TPrepareSGSingleOutputParameter>();
    job->parts = parts;
    job->output = output;
    job->format = format;
    TSoundGrabberCombineFilesDialog dialog(job, parent);
    const bool ok = dialog.Run();
    // The user may cancel after the worker's last check, when the file already has its final name,
    // so the output is removed here too.
    if (job->cancel)
        QFile::remove(output);
    return ok;
}
