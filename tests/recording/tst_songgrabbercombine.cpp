// Joining the Song Grabber's parts: the header part read from its data chunk whatever its sizes
// say, raw parts after it, the WAVE writer's header, and what a failed or cancelled join leaves.
#include "SongGrabberCombine.h"

#include "KelvraProgress.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// The numbers must agree with each other: nBlockAlign is 2 channels of 16 bits, so 4 bytes, and
// nAvgBytesPerSec is 44100 * 4 = 176400. Members not assigned here stay zero from the braces,
// which the check of the header's bytes 36 and 37 relies on.
kr::WAVEFORMATEX CdStereo() {
    kr::WAVEFORMATEX format{};
    format.wFormatTag = 1;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
    return format;
}

// Byte i is (i * 7 + seed) modulo 256, so Pattern(n, 1) starts 1, 8, 15. A different seed shifts
// the sequence, which makes parts joined in the wrong order or cut at the wrong place show up in a
// comparison.
QByteArray Pattern(int bytes, int seed) {
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        data[i] = char((i * 7 + seed) & 0xff);
    return data;
}

// A first part as the engine leaves it after rolling: a 46-byte header with both sizes 0.
QByteArray HeaderPart(const QByteArray& audio) {
    // The buffer starts as zeros, so the two size fields at offsets 4 and 42 need no code of their
    // own. The format block covers 20 to 37, "data" 38 to 41, and the audio begins at 46.
    QByteArray header(46, '\0');
    std::memcpy(header.data(), "RIFF", 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<uint32_t>(18, header.data() + 16);
    const kr::WAVEFORMATEX format = CdStereo();
    std::memcpy(header.data() + 20, &format, 18);
    std::memcpy(header.data() + 38, "data", 4);
    return header + audio;
}

// A failed check returns from this helper only and the calling test goes on, though it is marked
// as failed. The file closes when the function ends, so the bytes are on disk before a join reads
// them.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace

class SongGrabberCombineTest : public QObject {
    Q_OBJECT
  private slots:
    void joinsTheHeaderPartAndRawPartsInOrder();
    void aMissingPartCountsAsEmpty();
    void failedJoinLeavesNoOutput();
    void cancelledJoinLeavesThePartsAndNoOutput();
};

void SongGrabberCombineTest::joinsTheHeaderPartAndRawPartsInOrder() {
    QTemporaryDir folder;
    // More than one 4 MiB block, so that the copy runs in blocks.
    const QByteArray first = Pattern(5 * 1024 * 1024, 1), second = Pattern(176400, 2),
                     third = Pattern(4000, 3);
    // Only the first part carries a header. The join has to strip its 46 bytes, or they would turn
    // up as audio in front of the first pattern.
    WriteFile(folder.filePath("_VMKR2_sg_0"), HeaderPart(first));
    WriteFile(folder.filePath("_VMKR2_sg_1"), second);
    WriteFile(folder.filePath("_VMKR2_sg_2"), third);
    TPrepareSGSingleOutputParameter job;
    job.parts = {folder.filePath("_VMKR2_sg_0"), folder.filePath("_VMKR2_sg_1"),
                 folder.filePath("_VMKR2_sg_2")};
    job.output = folder.filePath("_VMKR2_sg_001.WAV");
    job.format = CdStereo();
    CombineSongGrabberParts(job);
    QVERIFY(job.done);
    QVERIFY(!job.error);
    QCOMPARE(job.progress.load(), 100);

    const QByteArray joined = Bytes(job.output);
    // The expected audio is 5242880 + 176400 + 4000 = 5423280 bytes, which with the 46-byte header
    // makes a file of 5423326 bytes.
    const QByteArray audio = first + second + third;
    QCOMPARE(joined.size(), 46 + audio.size());
    QCOMPARE(joined.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out the first 8 bytes of the file, hence 46 - 8 = 38 plus the audio:
    // 5423318 here.
    QCOMPARE(qFromLittleEndian<uint32_t>(joined.constData() + 4), uint32_t(38 + audio.size()));
    QCOMPARE(joined.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<uint32_t>(joined.constData() + 16), 18u);
    kr::WAVEFORMATEX format{};
    std::memcpy(&format, joined.constData() + 20, 18);
    QCOMPARE(format.nChannels, uint16_t(2));
    QCOMPARE(format.nSamplesPerSec, 44100u);
    QCOMPARE(format.nAvgBytesPerSec, 176400u);
    QCOMPARE(format.nBlockAlign, uint16_t(4));
    QCOMPARE(format.wBitsPerSample, uint16_t(16));
    // Offset 36 holds the last two bytes of the 18-byte format block, followed by the data tag.
    // The explicit length 6 is needed because a QByteArray built from the text alone would end at
    // the first zero.
    QCOMPARE(joined.mid(36, 6), QByteArray("\0\0data", 6));
    QCOMPARE(qFromLittleEndian<uint32_t>(joined.constData() + 42), uint32_t(audio.size()));
    QVERIFY(joined.mid(46) == audio);
    QVERIFY(!QFile::exists(CombineTemporaryName(job.output)));
}

// The missing file is the first in the list, the place where a header part is expected. The part
// after it must still be taken as raw audio from its first byte, and the output still gets a full
// header.
void SongGrabberCombineTest::aMissingPartCountsAsEmpty() {
    QTemporaryDir folder;
    const QByteArray raw = Pattern(8000, 5);
    WriteFile(folder.filePath("_VMKR2_sg_3"), raw);
    TPrepareSGSingleOutputParameter job;
    job.parts = {folder.filePath("_VMKR2_sg_2"), folder.filePath("_VMKR2_sg_3")};
    job.output = folder.filePath("joined.WAV");
    job.format = CdStereo();
    CombineSongGrabberParts(job);
    QVERIFY(!job.error);
    QVERIFY(Bytes(job.output).mid(46) == raw);
}

void SongGrabberCombineTest::failedJoinLeavesNoOutput() {
    QTemporaryDir folder;
    WriteFile(folder.filePath("_VMKR2_sg_1"), Pattern(4000, 1));
    TPrepareSGSingleOutputParameter job;
    job.parts = {folder.filePath("_VMKR2_sg_1")};
    // The parent folder does not exist, so the output cannot be created there, while the part
    // itself is readable.
    job.output = folder.filePath("no such folder/joined.WAV");
    job.format = CdStereo();
    CombineSongGrabberParts(job);
    QVERIFY(job.done);
    QVERIFY(job.error);
    QCOMPARE(job.errorCode.load(), 200);
    QVERIFY(QFile::exists(folder.filePath("_VMKR2_sg_1")));
    // Comparing the whole listing, not just the output's name, also catches a temporary file left
    // next to the part.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"_VMKR2_sg_1"});
}

void SongGrabberCombineTest::cancelledJoinLeavesThePartsAndNoOutput() {
    QTemporaryDir folder;
    QStringList parts;
    // Eight parts of 16 MiB make 128 MiB, so there are many blocks still to copy when the click
    // arrives.
    for (int i = 0; i < 8; ++i) {
        parts << folder.filePath(QStringLiteral("_VMKR2_sg_%1").arg(i));
        WriteFile(parts.last(), Pattern(16 * 1024 * 1024, i));
    }
    const QString output = folder.filePath("_VMKR2_sg_001.WAV");
    // Cancel as soon as the dialog shows; the worker stops within a block.
    DialogDriver driver;
    // The step has to be queued before the join is called, because the test gets control back only
    // when that call returns. A failed check inside the lambda leaves only the lambda, so the
    // click would then not happen.
    driver.Then([](QWidget* dialog) {
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"));
        QVERIFY(cancel && cancel->isVisible());
        cancel->click();
    });
    QVERIFY(!CombineSongGrabberFiles(output, parts, CdStereo(), nullptr));
    QVERIFY(driver.AllAnswered());
    QVERIFY(!QFile::exists(output));
    QVERIFY(!QFile::exists(CombineTemporaryName(output)));
    for (const QString& part : parts)
        QVERIFY(QFile::exists(part));
}

KR_QTEST_MAIN(SongGrabberCombineTest)
#include "tst_songgrabbercombine.moc"
