// The conversion and copy routines: WAVE to MP3 in joined segments against one encoder, WAVE to
// WMA and WMA to WAVE through the libraries, the staged copy; cancel, refused targets and
// missing sources. Outputs are judged by ffprobe and by ffmpeg's decode.
#include "Conversions.h"
#include "FileJobs.h"
#include "LibraryBindings.h"
#include "ShellTestSupport.h"
#include "WaveToMp3.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Builds sound with ffmpeg, runs it through the conversion and copy routines, and measures the
// results by probing, decoding or comparing bytes. initTestCase makes music.wav and tone.wav in
// one shared folder and loads both libraries, and the later slots rely on them. Qt Test runs slots
// in declared order, and this matters: the segmented test leaves single.mp3, which the
// refused-targets test then offers as a source that is not a wave. For sound quality the helpers
// first find the delay of a decode against its source and then compare the two block by block. The
// full-disk test hands the work to a helper process and judges its one-line report.
constexpr int kRate = 44100;

// The rate and length are appended as ":s=44100:d=60", so `source` must be a filter that already
// has an argument for the colon to follow.
bool MakeWave(const QString& source, double seconds, const QString& path) {
    // bitexact keeps ffmpeg's own version tag out of the file.
    return RunTool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                              source + QStringLiteral(":s=44100:d=%1").arg(seconds), "-c:a",
                                              "pcm_s16le", "-fflags", "+bitexact", path});
}

// Everything comes back as interleaved 16-bit stereo at 44100 Hz whatever the file holds, so the
// same index means the same moment in any two decodes.
std::vector<int16_t> Decode(const QString& path) {
    QByteArray out;
    RunTool(QStringLiteral("ffmpeg"),
            {"-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"}, &out);
    // Two bytes make a sample; an odd last byte is dropped, so 5 bytes give 2 samples.
    std::vector<int16_t> samples(static_cast<size_t>(out.size()) / 2);
    // The little-endian bytes are taken over as they are, which needs a little-endian host.
    std::memcpy(samples.data(), out.constData(), samples.size() * 2);
    return samples;
}

// Amplitude of `hz` in the left channel over one second from `first` (Goertzel).
double ToneAmplitude(const std::vector<int16_t>& stereo, size_t first, double hz) {
    // The window is exactly kRate samples, so the bins lie 1 Hz apart and a whole number of hertz
    // falls on one. For 440 Hz the coefficient is about 1.9961.
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0;
    double s2 = 0;
    // `first` counts sample frames, and doubling it picks the left channel. A signal that ends
    // early stops the loop but is still divided by a full second: half a second of a 0.5 tone
    // reads about 0.25.
    for (size_t i = 0; i < static_cast<size_t>(kRate) && (first + i) * 2 < stereo.size(); ++i) {
        const double s0 = stereo[(first + i) * 2] / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can push the power slightly below zero, and sqrt would then give NaN, which fails
    // every comparison. A sine of 0.5 sums to about 11025 here, and 2 * 11025 / 44100 gives back
    // 0.5.
    return 2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0)) / kRate;
}

// The lag (in sample frames) at which `decoded` best matches `source`.
int BestLag(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    // Correlates 8192 left-channel frames, starting one second in, at each lag from 0 to 2999.
    // Nothing checks the indexes, so the source needs at least 52292 sample frames and the decode
    // 55291.
    int best = 0;
    double bestScore = -1e300;
    for (int lag = 0; lag < 3000; ++lag) {
        double score = 0;
        for (size_t i = 44100; i < 44100 + 8192; ++i)
            score += double(source[i * 2]) * decoded[(i + static_cast<size_t>(lag)) * 2];
        // Strictly greater, so of equal scores the smallest lag wins.
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// Error energy of each block of 1152 sample frames of the decode against the source.
std::vector<double> BlockErrors(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                                int lag) {
    // 1152 sample frames are one MPEG-1 Layer III frame, so each entry stands for one frame's
    // worth of sound.
    std::vector<double> errors;
    // The subtraction is unsigned: a lag beyond the end of the decode would wrap to a huge count
    // instead of giving zero.
    const size_t frames = std::min(source.size() / 2, decoded.size() / 2 - static_cast<size_t>(lag));
    // Only whole blocks count. The 2646000 sample frames of a minute give 2296 blocks, and the
    // last 1008 are left out.
    for (size_t block = 0; (block + 1) * 1152 <= frames; ++block) {
        double energy = 0;
        for (size_t i = block * 1152; i < (block + 1) * 1152; ++i)
            for (size_t channel = 0; channel < 2; ++channel) {
                const double d =
                    double(source[i * 2 + channel]) - decoded[(i + static_cast<size_t>(lag)) * 2 + channel];
                energy += d * d;
            }
        errors.push_back(energy);
    }
    return errors;
}

// Hidden files count too, so a leftover whose name starts with a dot does not go unseen.
size_t FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size();
}

// Nothing ever sets `cancel` here, so the conversion runs until it succeeds or fails by itself.
ConversionOutcome Mp3(const QString& in, const QString& out, int segments) {
    std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    return ConvertWaveToMp3File({in, out, 128, segments, QString()}, cancel, progress);
}

} // namespace

// The slots share one folder and one pair of loaded libraries. File names in that folder are
// therefore common to all tests, and a new test must not reuse a name that a later one reads.
class ConversionsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void waveHeaderIsJudged_data();
    void waveHeaderIsJudged();
    void segmentedMp3MatchesOneEncoderAndHidesItsJoins();
    void cancelHalfWayLeavesNothing_data();
    void cancelHalfWayLeavesNothing();
    void mp3RefusedTargetsAndMissingSource_data();
    void mp3RefusedTargetsAndMissingSource();
    void waveToWmaAndBack();
    void copyIsByteForByteAndCancelLeavesNothing();
    void copyOntoAWriteProtectedFileFails();
    void fullDiskFailsAndLeavesNothing_data();
    void fullDiskFailsAndLeavesNothing();

  private:
    QString F(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
    // Filled by initTestCase; the WMA tests call its functions directly as well as handing it to
    // the conversion.
    WmaLibrary wma_;
    PlaybackLibrary playback_;
};

// Qt Test runs none of the tests when this slot fails. KR_BIN_DIR has to name the folder with the
// libraries.
void ConversionsTest::initTestCase() {
    // Music-like material: tones that come and go, a sweep and some noise, so that the encoder
    // switches windows and uses its reservoir.
    const QString music = QStringLiteral("aevalsrc=0.25*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*0.3*t))+0.15*sin(2*"
                                         "PI*(200+150*t)*t)*gt(sin(2*PI*0.7*t)\\,0)"
                                         "+0.05*(random(0)-0.5)|0.25*sin(2*PI*660*t)+0.1*sin(2*PI*3000*t)*gt("
                                         "sin(2*PI*1.3*t)\\,0.5)+0.05*(random(1)-0.5)");
    // A minute gives six segments of about ten seconds each, and leaves the cancel test time to
    // stop an encoder in mid-work.
    QVERIFY(MakeWave(music, 60, F("music.wav")));
    // Equal channels with a steady 440 Hz at amplitude 0.5: the length of 8 s and the tone are
    // what the WMA tests measure afterwards.
    QVERIFY(MakeWave(QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)"), 8, F("tone.wav")));
    int failure = 0;
    QVERIFY(LoadWmaLibrary(wma_, failure, qEnvironmentVariable("KR_BIN_DIR")));
    QVERIFY(LoadPlaybackLibrary(playback_, failure, qEnvironmentVariable("KR_BIN_DIR")));
}

// 0 means accepted. The refusals have numbers of their own, so float is told apart from a width
// that is not taken.
void ConversionsTest::waveHeaderIsJudged_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("result");
    QTest::newRow("16-bit stereo") << "-c:a pcm_s16le" << 0;
    QTest::newRow("8-bit mono") << "-c:a pcm_u8 -ac 1" << 0;
    QTest::newRow("24-bit") << "-c:a pcm_s24le" << 152;
    QTest::newRow("float") << "-c:a pcm_f32le" << 151;
    // The file is still called judged.wav but holds MP3 data, so this row shows that the content
    // decides and not the extension.
    QTest::newRow("not RIFF") << "-f mp3" << 150;
}

// Each row overwrites the same file. The options are split at blanks, so no single option value
// may contain one.
void ConversionsTest::waveHeaderIsJudged() {
    QFETCH(QString, options);
    QFETCH(int, result);
    const QString path = F(QStringLiteral("judged.wav"));
    QVERIFY(RunTool(QStringLiteral("ffmpeg"),
                    QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=1"} +
                        options.split(QLatin1Char(' ')) + QStringList{path}));
    WaveFileInfo info;
    QCOMPARE(ReadWaveFileInfo(path, info), result);
    QCOMPARE(ReadWaveFileInfo(F(QStringLiteral("absent.wav")), info), 149);
}

// Encodes the same music once with one encoder and once in six segments, then asks three things:
// the files differ, they decode to the same length and delay, and the sound around the joins is no
// worse than elsewhere.
void ConversionsTest::segmentedMp3MatchesOneEncoderAndHidesItsJoins() {
    QVERIFY(Mp3(F("music.wav"), F("single.mp3"), 1).message == 0);
    constexpr int kSegments = 6;
    const ConversionOutcome joined = Mp3(F("music.wav"), F("joined.mp3"), kSegments);
    QCOMPARE(joined.message, 0);
    QCOMPARE(Probe(F("joined.mp3")).mid(0, 3), (QStringList{"mp3", "44100", "2"}));
    {
        // Joined from the segments' own encoders, not the one-encoder fallback.
        QFile a(F("single.mp3"));
        QFile b(F("joined.mp3"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Equal bytes would mean that the segments were never used, and the checks below would
        // then compare a file with itself.
        QVERIFY(a.readAll() != b.readAll());
    }
    // Decodes cleanly (ffmpeg reports no damaged frame) to as many samples as one encoder gives.
    QProcess check;
    // Decoding to the null output does the full work without writing; with "-v error" any text on
    // stderr is a complaint about the stream.
    check.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", F("joined.mp3"), "-f", "null", "-"});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.readAllStandardError(), QByteArray());
    const std::vector<int16_t> source = Decode(F("music.wav"));
    const std::vector<int16_t> single = Decode(F("single.mp3"));
    const std::vector<int16_t> decoded = Decode(F("joined.mp3"));
    // The sizes count samples of both channels, so 2 * 1152 allows a difference of one MP3 frame.
    QVERIFY2(std::abs(long(decoded.size()) - long(single.size())) <= 2 * 1152,
             qPrintable(QStringLiteral("%1 vs %2").arg(decoded.size()).arg(single.size())));
    // An MP3 frame lasts about 26 ms at 44100 Hz, so 0.08 s allows roughly three.
    const double seconds = std::stod(Probe(F("joined.mp3")).value(3).toStdString());
    QVERIFY2(std::abs(seconds - 60.0) <= 0.08, qPrintable(QString::number(seconds)));

    // Around every join the error against the source is no larger than elsewhere.
    const int lag = BestLag(source, decoded);
    // An equal delay shows that the joined file neither gains nor loses sound at its start, and
    // lets one lag serve both error lists.
    QCOMPARE(lag, BestLag(source, single));
    const std::vector<double> errors = BlockErrors(source, decoded, lag);
    const std::vector<double> reference = BlockErrors(source, single, lag);
    // Rounded up, so the last, partly filled frame counts: 2646000 sample frames give 2297.
    const size_t frames = (source.size() / 2 + 1151) / 1152;
    std::vector<bool> nearJoin(errors.size(), false);
    for (int k = 1; k < kSegments; ++k) {
        // With 2297 frames in six shares the joins lie at 382, 765, 1148, 1531 and 1914.
        const size_t boundary = frames * static_cast<size_t>(k) / kSegments;
        // 36 blocks, nearly a second, are watched at each join: for the first one 378 to 413. The
        // range reaches further after the join than before it.
        for (size_t b = boundary - 4; b < boundary + 32 && b < errors.size(); ++b)
            nearJoin[b] = true;
    }
    double worstElsewhere = 0;
    double worstAtJoins = 0;
    double referenceAtJoins = 0;
    // Two blocks at either end are left out. This also keeps reference[b] in range, as the length
    // check above lets the two lists differ by one block at most.
    for (size_t b = 2; b + 2 < errors.size(); ++b) {
        if (nearJoin[b]) {
            worstAtJoins = std::max(worstAtJoins, errors[b]);
            referenceAtJoins = std::max(referenceAtJoins, reference[b]);
        } else {
            worstElsewhere = std::max(worstElsewhere, errors[b]);
        }
    }
    // Compares worst with worst: a single bad block at a join is enough to fail.
    QVERIFY2(worstAtJoins <= worstElsewhere,
             qPrintable(QStringLiteral("joins %1, elsewhere %2").arg(worstAtJoins).arg(worstElsewhere)));
    // The stricter look, against what one encoder does to the very same blocks, so that a loud
    // passage elsewhere cannot excuse a bad join. The 1e6 is slack for blocks with hardly any
    // error: over 2304 samples it is an average deviation of about 21 steps.
    QVERIFY2(
        worstAtJoins <= 2 * referenceAtJoins + 1e6,
        qPrintable(QStringLiteral("joins %1, one encoder there %2").arg(worstAtJoins).arg(referenceAtJoins)));
}

void ConversionsTest::mp3RefusedTargetsAndMissingSource_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("message");
    QTest::newRow("missing source") << "absent.wav"
                                    << "out.mp3" << 116;
    // single.mp3 comes from the segmented test. Run alone, this row would meet a missing source
    // and get 116 instead.
    QTest::newRow("not a wave") << "single.mp3"
                                << "out2.mp3" << 119;
    QTest::newRow("target is the source") << "tone.wav"
                                          << "tone.wav" << 290;
}

// Checks the message, then that a refusal creates no target and leaves the source as it was, which
// matters most when both are the same file.
void ConversionsTest::mp3RefusedTargetsAndMissingSource() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(int, message);
    // Read before the conversion, as a damaged source could not be noticed afterwards. An absent
    // source gives an empty array, which skips the later comparison.
    const QByteArray before = QFile(F(input)).exists() ? [&] {
        QFile file(F(input));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }()
                                                       : QByteArray();
    QCOMPARE(Mp3(F(input), F(output), 0).message, message);
    // When the target is the source it exists by design, so only the other rows look for a
    // leftover.
    if (input != output)
        QVERIFY(!QFile::exists(F(output)));
    if (!before.isEmpty()) {
        QFile file(F(input));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before); // the source is untouched
    }
    // A folder that cannot be written gives the system's reason.
    QTemporaryDir locked;
    WithoutOverrideRights rights;
    // A process that may override permissions could write into the locked folder all the same, so
    // without this the check would mean nothing.
    if (!rights.Effective())
        return;
    // Without the write bit no file can be created inside, while the folder can still be entered.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
    const ConversionOutcome refused = Mp3(F("tone.wav"), locked.filePath(QStringLiteral("x.mp3")), 0);
    // Given back before the checks, since a failing one leaves the function at once.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(refused.message, 90);
    // The second argument carries the system's text; leaving out the first letter accepts either
    // case of it.
    QVERIFY(refused.args.value(1).toString().contains(QStringLiteral("ermission")));
}

// Sends the tone to WMA and back, checking codec, length and loudness after each step, so a
// failure shows which direction caused it.
void ConversionsTest::waveToWmaAndBack() {
    uint32_t encoders = 0;
    QCOMPARE(wma_.GetNumEncodersSupported(&encoders), 0);
    QVERIFY(encoders > 0);
    char name[260] = {};
    // The conversion is told its encoder by name, so the name of the first one is fetched here.
    QCOMPARE(wma_.GetEncoderDetail(0, name), 0);
    std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    const ConversionOutcome toWma = ConvertWaveToWmaFile(
        wma_, {F("tone.wav"), F("tone.wma"), 0, QString::fromUtf8(name)}, cancel, progress);
    QCOMPARE(toWma.message, 0);
    QCOMPARE(progress.load(), 100);
    QStringList probed = Probe(F("tone.wma"));
    QCOMPARE(probed.value(0), QStringLiteral("wmav2"));
    QVERIFY2(std::abs(probed.value(3).toDouble() - 8.0) <= 0.05, qPrintable(probed.join(',')));
    // Listens from second 2 to second 3, away from the start. The source has 0.5, so 0.3 allows
    // for coding loss but not for silence or a wrong pitch.
    QVERIFY(ToneAmplitude(Decode(F("tone.wma")), 2 * kRate, 440) > 0.3);

    const ConversionOutcome toWave =
        ConvertWmaToWaveFile(playback_, F("tone.wma"), F("back.wav"), cancel, progress);
    QCOMPARE(toWave.message, 0);
    probed = Probe(F("back.wav"));
    QCOMPARE(probed.mid(0, 3), (QStringList{"pcm_s16le", probed.value(1), probed.value(2)}));
    QVERIFY2(std::abs(probed.value(3).toDouble() - 8.0) <= 0.05, qPrintable(probed.join(',')));
    QVERIFY(ToneAmplitude(Decode(F("back.wav")), 2 * kRate, 440) > 0.3);
    // Missing sources give the libraries' messages and leave nothing.
    QVERIFY(ConvertWmaToWaveFile(playback_, F("absent.wma"), F("none.wav"), cancel, progress).message != 0);
    QVERIFY(!QFile::exists(F("none.wav")));
    // Writing onto the file being read is refused with the same message as in the MP3 conversion.
    QCOMPARE(ConvertWmaToWaveFile(playback_, F("tone.wma"), F("tone.wma"), cancel, progress).message, 290);
}

void ConversionsTest::cancelHalfWayLeavesNothing_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("cancelAt"); // percent of progress
    QTest::newRow("wave to mp3") << "cancelled.mp3" << 50;
    QTest::newRow("wave to wma") << "cancelled.wma" << 30;
}

// Lets a job get part of the way, cancels it, and asks for a quick stop, the cancel message and an
// empty folder.
void ConversionsTest::cancelHalfWayLeavesNothing() {
    QFETCH(QString, target);
    QFETCH(int, cancelAt);
    char encoder[260] = {};
    QCOMPARE(wma_.GetEncoderDetail(0, encoder), 0);
    // A folder of its own, so that the final count sees this job's files and no others.
    QTemporaryDir folder;
    const QString output = folder.filePath(target);
    // The work holds `output` and `encoder` by reference, so they must be declared before the job
    // and outlive it.
    ConversionJob job([&](const std::atomic<std::uint32_t>& cancel, std::atomic<int>& progress) {
        if (output.endsWith(QLatin1String(".mp3")))
            return ConvertWaveToMp3File({F("music.wav"), output, 128, 1, QString()}, cancel, progress);
        return ConvertWaveToWmaFile(wma_, {F("music.wav"), output, 0, QString::fromUtf8(encoder)}, cancel,
                                    progress);
    });
    // Also ends when the job is done, so that one which finishes or fails early is reported by the
    // next line instead of waiting out the minute.
    QTRY_VERIFY_WITH_TIMEOUT(job.Progress() >= cancelAt || job.Done(), 60000);
    QVERIFY2(!job.Done(), "the encoder ran through before it could be cancelled");
    QElapsedTimer stopping;
    stopping.start();
    job.Cancel();
    job.Wait();
    // Measured from before Cancel until Wait returns, so it covers the whole wind-down, including
    // the removal of the partial file.
    QVERIFY2(stopping.elapsed() < 200, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(job.Outcome().message, 159);
    QCOMPARE(FilesIn(folder.path()), size_t(0));
}

// The copy answers with plain errno values, not with the message numbers of the conversions.
void ConversionsTest::copyIsByteForByteAndCancelLeavesNothing() {
    QTemporaryDir target;
    std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    const QString copy = target.filePath(QStringLiteral("copy of music.wav"));
    QCOMPARE(CopyFileStaged(F("music.wav"), copy, cancel, progress), 0);
    QCOMPARE(progress.load(), 100);
    QFile a(F("music.wav"));
    QFile b(copy);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll() == b.readAll());
    QCOMPARE(FilesIn(target.path()), size_t(1));

    // Set before the call, so the copy meets the request at once whatever the speed of the disk.
    cancel = 1;
    QCOMPARE(CopyFileStaged(F("music.wav"), target.filePath(QStringLiteral("second.wav")), cancel, progress),
             ECANCELED);
    // Still one file: the first copy stays and the cancelled one left no trace.
    QCOMPARE(FilesIn(target.path()), size_t(1));
    // Onto itself (also through a link) it refuses.
    cancel = 0;
    QVERIFY(QFile::link(copy, target.filePath(QStringLiteral("link.wav"))));
    // The two paths differ but lead to one file, so comparing names would not be enough to refuse
    // this.
    QCOMPARE(CopyFileStaged(copy, target.filePath(QStringLiteral("link.wav")), cancel, progress), EEXIST);
    // The size shows that the refusal came before the file was cut to nothing.
    QCOMPARE(QFileInfo(copy).size(), a.size());
}

// The folder stays writable and only the file is protected. Replacing a file by renaming needs
// rights on the folder alone, so the target's own protection has to be honoured separately.
void ConversionsTest::copyOntoAWriteProtectedFileFails() {
    QTemporaryDir target;
    const QString protectedFile = target.filePath(QStringLiteral("kept.wav"));
    QFile file(protectedFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    QFile::setPermissions(protectedFile, QFile::ReadOwner);
    WithoutOverrideRights rights;
    if (!rights.Effective())
        QSKIP("permission checks cannot be made to apply");
    std::atomic<std::uint32_t> cancel{0};
    std::atomic<int> progress{0};
    QCOMPARE(CopyFileStaged(F("tone.wav"), protectedFile, cancel, progress), EACCES);
    QVERIFY(SystemErrorText(EACCES).contains(QStringLiteral("ermission")));
    // "keep me" is 7 bytes, so the old content was not truncated.
    QCOMPARE(QFileInfo(protectedFile).size(), qint64(7));
}

// Each row names a kind the helper understands, and an input of a minute's sound, far more than
// the small disk can take as output.
void ConversionsTest::fullDiskFailsAndLeavesNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("message"); // -1: any message but 0
    QTest::newRow("wave to mp3") << "mp3" << "music.wav" << 66;
    QTest::newRow("wave to wma") << "wma" << "music.wav" << -1;
    QTest::newRow("wma to wave") << "wave" << "music.wma" << -1;
    QTest::newRow("copy") << "copy" << "music.wav" << int(ENOSPC);
}

// A disk that fills during the work ends it with a message, never as success, and leaves
// nothing behind (a part-written output would pass for a recording).
void ConversionsTest::fullDiskFailsAndLeavesNothing() {
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(int, message);
    // Made by the first row that runs and reused by the rest.
    if (!QFile::exists(F("music.wma")))
        QVERIFY(RunTool(QStringLiteral("ffmpeg"),
                        {"-v", "error", "-y", "-i", F("music.wav"), "-c:a", "wmav2", "-b:a", "128k", F("music.wma")}));
    QTemporaryDir mountPoint;
    QProcess helper;
    // The disk has 64 KB, while a copy of music.wav needs over 10 MB, so it fills early in the
    // work.
    helper.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral(KR_FULLDISK_HELPER),
                                             QStringLiteral("64"), mountPoint.path(), kind, F(input),
                                             qEnvironmentVariable("KR_BIN_DIR")});
    QVERIFY(helper.waitForFinished(120000));
    // unshare answers 1 when it may not make the namespaces, the helper 77 when it may not mount;
    // a crash of the routine is a failure, not a reason to skip.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    if (helper.exitCode() == 77 || helper.exitCode() == 1)
        QSKIP("no tmpfs in a user and mount namespace here (unshare -Urm refused)");
    QCOMPARE(helper.exitCode(), 0);
    const QString report = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("^message=(-?\\d+) left=(\\d+)$")).match(report);
    QVERIFY2(found.hasMatch(), qPrintable(report));
    // The helper reports -1 when a library cannot be loaded. The rows without a fixed number
    // therefore ask for more than 0, or that failure would pass as a full disk.
    const int got = found.captured(1).toInt();
    if (message < 0)
        QVERIFY2(got > 0, qPrintable(report));
    else
        QCOMPARE(got, message);
    // Counted by the helper, because its tmpfs is visible only in its own mount namespace; seen
    // from here the folder would be empty in any case.
    QCOMPARE(found.captured(2).toInt(), 0);
}

KR_QTEST_MAIN(ConversionsTest)
#include "tst_conversions.moc"
