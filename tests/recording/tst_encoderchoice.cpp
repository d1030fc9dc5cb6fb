// The encoder choice: quality presets, the encoder cache in both of its modes (everything at
// start-up, or one quality at a time), the dialogs' encoder and format lists, the MP3 encoder
// check and the disk-space estimate. The cache is compared with the engine's own answers for the
// four ways the engine can find its encoder libraries (LAME present or hidden, the WMA library
// beside it or not); each of them runs in a process of its own because a loaded engine keeps the
// encoders it found.
#include "AppConstants.h"
#include "EncoderChoice.h"
#include "EncoderChoiceLists.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <cstdio>

namespace {

// An unset variable gives a null string, so a path such as BinDir() + "/libOstinEng.so" would then
// start at the root and the QVERIFY around the copy would stop the test.
QString BinDir() {
    return qEnvironmentVariable("KR_BIN_DIR");
}

// One question put to the engine: a preset name and a channel choice. The encoding type is not
// part of it and travels beside it as a parameter.
struct Key {
    QString quality;
    bool stereo;
};
// Three presets, each in stereo and in mono. ListEncoders walks this list once for each encoding
// type, and its sections are compared as ordered lists, so they must all be printed from the same
// walk.
const QList<Key> kKeys = {{kQualityCd, true},       {kQualityCd, false},     {kQualityFmRadio, true},
                          {kQualityFmRadio, false}, {kQualityAmRadio, true}, {kQualityAmRadio, false}};

QString KeyText(const Key& key) {
    return key.quality + (key.stereo ? QStringLiteral(" stereo") : QStringLiteral(" mono"));
}

// What the engine itself answers: "<type>|<name>|<quality stereo>|<format texts joined by ;>" for
// every available encoder with at least one format for the key.
QStringList EngineAnswers(const EngineLibrary& engine, int32_t type, const Key& key) {
    QStringList lines;
    // The engine is asked about the preset's source format. The return value can be ignored here
    // because the keys hold only the known preset names.
    kr::WAVEFORMATEX format{};
    QualityPresetFormat(key.quality, key.stereo, format);
    for (int32_t i = 0; i < engine.VMGetMaxSupportedEncoders(); ++i) {
        std::array<char, 260> name{};
        int32_t encoderType = 0;
        // The checks run from left to right: an unavailable encoder is never asked for its name,
        // and encoderType is compared only after the call that fills it has returned 0.
        if (!engine.VMIsEncoderAvailable(i) ||
            engine.VMGetEncoderNameAndType(i, name.data(), &encoderType) != 0 || encoderType != type)
            continue;
        // Starts at zero, so an encoder whose count is not filled in adds no texts and is dropped
        // further down.
        int32_t count = 0;
        engine.VMGetNumDestFormatSupported(i, type, &format, &count);
        QStringList texts;
        for (int32_t j = 0; j < count; ++j) {
            std::array<char, 261> text{};
            if (engine.VMGetDestFormatDetails(i, type, &format, j, text.data()) == 0)
                texts << QString::fromUtf8(text.data());
        }
        // An encoder without a text for this key gives no line at all. The CACHED section leaves
        // out empty records in the same way, otherwise the two lists could not be equal.
        if (!texts.isEmpty())
            lines << QStringLiteral("%1|%2|%3|%4")
                         .arg(type)
                         .arg(QString::fromUtf8(name.data()), KeyText(key), texts.join(';'));
    }
    return lines;
}

// What a recording dialog's lists show, in the same form.
QStringList DialogLists(EncoderChoice& encoders, int32_t type, const Key& key) {
    // Builds a bare dialog with only the controls that the list functions need. They are children
    // of the dialog on the stack, so they go away with it on return.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    EncoderListControls controls;
    controls.mp3 = new QRadioButton(QStringLiteral("&MP3"), &dialog);
    controls.wma = new QRadioButton(QStringLiteral("WM&A"), &dialog);
    controls.wave = new QRadioButton(QStringLiteral("&WAVE"), &dialog);
    controls.encoderList = new QComboBox(&dialog);
    controls.formatList = new QComboBox(&dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{controls.mp3, controls.wma, controls.wave,
                                                      controls.encoderList, controls.formatList})
        layout->addWidget(w);
    (type == kEncodingMp3 ? controls.mp3 : controls.wma)->setChecked(true);
    // Type, quality and channels must all be in place before the fill below, which works from
    // these controls.
    controls.quality = key.quality;
    controls.stereo = key.stereo;
    FillTheEncodersDependingOnCurrentRecordAsType(encoders, controls);
    QStringList lines;
    for (int e = 0; e < controls.encoderList->count(); ++e) {
        // No signal of the combo box is connected here, so selecting an entry does not refill the
        // format list by itself; the change function is called by hand for each encoder.
        controls.encoderList->setCurrentIndex(e);
        RecEncoderNamesComboBoxChange(encoders, controls);
        QStringList texts;
        for (int f = 0; f < controls.formatList->count(); ++f)
            texts << controls.formatList->itemText(f);
        // The type goes in first and the three strings follow in one arg call, which fills %2 to
        // %4 in a single pass. A percent sign inside an encoder name is therefore not taken for a
        // place marker.
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(type)
                     .arg(controls.encoderList->itemText(e), KeyText(key), texts.join(';'));
    }
    return lines;
}

// The child's work: prints "ENGINE ...", "CACHED ..." (start-up caching), "QUALITY ..." (per
// quality) and "DIALOG ..." lines, and whether the MP3 encoder counts as installed.
int ListEncoders(const QString& folder) {
    // Declared first so that it outlives both EncoderChoice objects, which are built on it and are
    // destroyed before it.
    EngineLibrary engine;
    int failure = 0;
    if (!LoadEngineLibrary(engine, failure, folder))
        return 10 + failure;
    // The stream is buffered; what is left in it is written when it is destroyed on return. Only
    // the tagged lines matter to the parent, which picks them out by their first word.
    QTextStream out(stdout);
    // Two objects share one loaded engine because each cache mode replaces the contents of its
    // cache: this one is filled once for everything, perQuality is refilled for each key.
    EncoderChoice all(engine, folder);
    out << "ENUMERATE " << all.EnumerateEncoders() << '\n';
    EncoderChoice perQuality(engine, folder);
    for (const int32_t type : {kEncodingMp3, kEncodingWma}) {
        for (const Key& key : kKeys) {
            for (const QString& line : EngineAnswers(engine, type, key))
                out << "ENGINE " << line << '\n';
            // The start-up cache holds both encoding types together, so entries of the other type
            // are passed over. A missing record and one without texts are treated alike.
            for (const auto& entry : all.Cache())
                if (entry->EncodingType == type)
                    if (const TEncoderFormatsObject* record = entry->FormatsFor(key.quality, key.stereo);
                        record && !record->FormatTexts.isEmpty())
                        out << "CACHED " << type << '|' << entry->EncoderName << '|' << KeyText(key) << '|'
                            << record->FormatTexts.join(';') << '\n';
            // The quality is passed in lower case while KeyText prints the constant's own
            // spelling. The QUALITY lines can match the ENGINE lines only if the cache ignores
            // case.
            perQuality.InitEncoderInfoForAQuality(key.quality.toLower(), key.stereo, type);
            // The cache was just filled for a single key, so the record for that key is the first
            // one in each entry.
            for (const auto& entry : perQuality.Cache())
                out << "QUALITY " << type << '|' << entry->EncoderName << '|' << KeyText(key) << '|'
                    << entry->Formats.front().FormatTexts.join(';') << '\n';
            // Without any encoder for the key the dialog says so (message 109) instead of listing.
            if (perQuality.Cache().empty())
                continue;
            // Uses perQuality right after it was filled for this same key, so the dialog functions
            // meet a cache that already fits their controls.
            for (const QString& line : DialogLists(perQuality, type, key))
                out << "DIALOG " << line << '\n';
        }
    }
    out << "MP3INSTALLED " << (all.Mp3EncoderInstalled() ? 1 : 0) << '\n';
    return 0;
}

// Takes one section out of the child's output and cuts off its tag, so that sections can be
// compared directly: "ENGINE 2|X|CD stereo|a;b" becomes "2|X|CD stereo|a;b". The order of the
// lines is kept.
QStringList LinesWith(const QStringList& lines, const QString& prefix) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix + ' '))
            found << line.mid(prefix.size() + 1);
    return found;
}

// A counting stand-in for the engine's encoder queries, for the cache's own rules.
struct CountingEngine {
    // Shared by the whole process and never reset, so a test has to compare differences and not
    // absolute values.
    static inline int formatCountCalls = 0;
    static int32_t Max() { return 3; }
    static int32_t Available(int32_t i) { return i != 1; } // encoder 1 is not available
    // Encoder 0 is the only WMA one. Encoder 1 would report the same name and type as encoder 2,
    // so a cache that failed to skip it would show a third entry.
    static int32_t NameAndType(int32_t i, char* name, int32_t* type) {
        std::snprintf(name, 260, "%s", i == 0 ? "Mono Only Encoder" : "Fake Lame");
        *type = i == 0 ? kEncodingWma : kEncodingMp3;
        return 0;
    }
    // Encoder 0 has no format for two channels; every other question gets two. Each call is
    // counted, which is how cacheRules sees whether the cache went back to the engine.
    static int32_t Count(int32_t i, int32_t, const WAVEFORMATEX* format, int32_t* count) {
        ++formatCountCalls;
        *count = (i == 0 && format->nChannels == 2) ? 0 : 2;
        return 0;
    }
    // The text repeats what was asked, so an expected string also proves which index, rate and
    // channel count reached the engine, for example "enc2 22050 Hz 1 ch #0".
    static int32_t Details(int32_t i, int32_t, const WAVEFORMATEX* format, int32_t j, char* text) {
        std::snprintf(text, 261, "enc%d %u Hz %u ch #%d", i, format->nSamplesPerSec, format->nChannels, j);
        return 0;
    }
};

struct LibraryStandIn {
    EngineLibrary engine;
    LibraryStandIn() {
        // A handle that is not null marks the table as loaded; the closer never sees it (released below).
        engine.handle.reset(reinterpret_cast<void*>(1));
        engine.VMGetMaxSupportedEncoders = &CountingEngine::Max;
        engine.VMIsEncoderAvailable = &CountingEngine::Available;
        engine.VMGetEncoderNameAndType = &CountingEngine::NameAndType;
        engine.VMGetNumDestFormatSupported = &CountingEngine::Count;
        engine.VMGetDestFormatDetails = &CountingEngine::Details;
    }
    // The release has to happen in the destructor's body: the member's own destructor runs after
    // it and would hand the made-up pointer to the closer.
    ~LibraryStandIn() { (void)engine.handle.release(); }
};

// Takes the place of the desktop's browser.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    // Must be a slot with exactly this name, because QDesktopServices finds it through the name
    // given to setUrlHandler.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestEncoderChoice : public QObject {
    Q_OBJECT
  private slots:
    void presets_data();
    void presets();
    void recordAsAndEncodingTypesConvert();
    void cacheRules();
    void listsMatchTheEngine_data();
    void listsMatchTheEngine();
    void checkMp3EncoderAsksOnlyWhenMissing();
    void diskSpaceForTimedRecording();
};

void TestEncoderChoice::presets_data() {
    QTest::addColumn<QString>("quality");
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("blockAlign");
    // The block size is channels times bytes per sample: 2 x 16 / 8 = 4 here, and 1 x 8 / 8 = 1
    // for the mono AM row.
    QTest::newRow("CD stereo") << "CD" << true << 44100 << 16 << 4;
    QTest::newRow("cd mono, lower case") << "cd" << false << 44100 << 16 << 2;
    QTest::newRow("FM Radio stereo") << "FM Radio" << true << 22050 << 16 << 4;
    QTest::newRow("AM RADIO mono") << "AM RADIO" << false << 11025 << 8 << 1;
    QTest::newRow("AM Radio stereo") << "AM Radio" << true << 11025 << 8 << 2;
    // A rate of 0 also tells the test below to expect false as the return value.
    QTest::newRow("unknown leaves rate and bits") << "DAT" << true << 0 << 0 << 0;
}

void TestEncoderChoice::presets() {
    QFETCH(QString, quality);
    QFETCH(bool, stereo);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, blockAlign);
    kr::WAVEFORMATEX format{};
    QCOMPARE(QualityPresetFormat(quality, stereo, format), rate != 0);
    QCOMPARE(format.wFormatTag, 1);
    // The channel count is set even for an unknown quality: the "DAT" row expects 2 channels
    // beside a rate of 0.
    QCOMPARE(int(format.nChannels), stereo ? 2 : 1);
    QCOMPARE(int(format.nSamplesPerSec), rate);
    QCOMPARE(int(format.wBitsPerSample), bits);
    QCOMPARE(int(format.nBlockAlign), blockAlign);
    // For CD stereo this is 44100 x 4 = 176400 bytes per second, the figure the disk-space test
    // uses again.
    QCOMPARE(int(format.nAvgBytesPerSec), rate * blockAlign);
    QCOMPARE(int(format.cbSize), 0);
}

// Both directions are checked value by value, so a swap made in both functions at once would not
// slip through as a clean round trip.
void TestEncoderChoice::recordAsAndEncodingTypesConvert() {
    QCOMPARE(EncodingTypeOfRecordAs(kRecordAsMp3), int(kEncodingMp3));
    QCOMPARE(EncodingTypeOfRecordAs(kRecordAsWma), int(kEncodingWma));
    QCOMPARE(EncodingTypeOfRecordAs(kRecordAsWave), int(kEncodingWave));
    QCOMPARE(RecordAsOfEncodingType(kEncodingMp3), int(kRecordAsMp3));
    QCOMPARE(RecordAsOfEncodingType(kEncodingWma), int(kRecordAsWma));
    QCOMPARE(RecordAsOfEncodingType(kEncodingWave), int(kRecordAsWave));
}

void TestEncoderChoice::cacheRules() {
    LibraryStandIn standIn;
    EncoderChoice choice(standIn.engine, QString());

    // Start-up caching: the unavailable encoder is skipped, each entry has the six presets.
    QCOMPARE(choice.EnumerateEncoders(), 0);
    QCOMPARE(int(choice.Cache().size()), 2);
    QCOMPARE(choice.Cache()[1]->Formats.size(), size_t(6));
    // The second entry sits at position 1 of the cache but is number 2 in the engine. The entry
    // has to keep the engine's number, because positions shift as soon as an encoder is skipped.
    QCOMPARE(choice.Cache()[1]->EngineIndex, 2);
    // The name is matched without regard to case, but the type must fit too: the next line finds
    // nothing for the right name under the wrong type.
    QVERIFY(choice.FindEncoderInfo(QStringLiteral("fake LAME"), kEncodingMp3) != nullptr);
    QVERIFY(choice.FindEncoderInfo(QStringLiteral("Fake Lame"), kEncodingWma) == nullptr);
    QStringList formats;
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int error = -1;
    choice.GetEncoderFormats(QStringLiteral("Fake Lame"), kEncodingMp3, formats, error, false,
                             QStringLiteral("fm radio"));
    QCOMPARE(error, 0);
    QCOMPARE(formats, (QStringList{"enc2 22050 Hz 1 ch #0", "enc2 22050 Hz 1 ch #1"}));

    // Per quality: an encoder with no format for the key is left out of the cache.
    QCOMPARE(choice.InitEncoderInfoForAQuality(QStringLiteral("cd"), true, kEncodingWma), 0);
    // Finding nothing still returns 0, and the two entries from the start-up caching are gone: a
    // fill for one quality replaces the whole cache.
    QVERIFY(choice.Cache().empty());
    QCOMPARE(choice.InitEncoderInfoForAQuality(QStringLiteral("cd"), false, kEncodingWma), 0);
    QCOMPARE(int(choice.Cache().size()), 1);
    // The request said "cd"; the record carries the preset's own spelling.
    QCOMPARE(choice.Cache()[0]->Formats.front().QualityName, QStringLiteral("CD"));

    // The same key in another case fills nothing again.
    const int calls = CountingEngine::formatCountCalls;
    QCOMPARE(choice.InitEncoderInfoForAQuality(QStringLiteral("CD"), false, kEncodingWma), 0);
    QCOMPARE(CountingEngine::formatCountCalls, calls);
    QCOMPARE(choice.InitEncoderInfoForAQuality(QStringLiteral("CD"), false, kEncodingMp3), 0);
    // One more call only: for MP3, encoder 0 has the wrong type and encoder 1 is not available,
    // which leaves encoder 2 to be asked.
    QCOMPARE(CountingEngine::formatCountCalls, calls + 1);

    TEncoderSearchResult result;
    choice.GetEncoderInfoByRecordingType(kEncodingMp3, error, result);
    QCOMPARE(error, 0);
    QCOMPARE(int(result.Items.size()), 1);
    QCOMPARE(result.Items[0]->EncoderName, QStringLiteral("Fake Lame"));
}

void TestEncoderChoice::listsMatchTheEngine_data() {
    QTest::addColumn<bool>("lame");
    QTest::addColumn<bool>("wmaLibrary");
    QTest::newRow("LAME and the WMA library") << true << true;
    QTest::newRow("LAME only") << true << false;
    QTest::newRow("WMA library only") << false << true;
    QTest::newRow("no encoder library") << false << false;
}

void TestEncoderChoice::listsMatchTheEngine() {
    QFETCH(bool, lame);
    QFETCH(bool, wmaLibrary);
    // The engine is copied into an empty folder so that the test decides whether the WMA library
    // lies beside it.
    QTemporaryDir folder;
    QVERIFY(QFile::copy(BinDir() + "/libOstinEng.so", folder.filePath("libOstinEng.so")));
    if (wmaLibrary)
        QVERIFY(QFile::copy(BinDir() + "/libBrekkon.so", folder.filePath("libBrekkon.so")));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!lame)
        environment.insert(QStringLiteral("KR_NO_SYSTEM_LAME"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Starts this same test program again; main sees the option and runs ListEncoders instead of
    // the tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--list-encoders"), folder.path()});
    QVERIFY(child.waitForFinished(60000));
    // ListEncoders returns 10 plus the failure code when the engine cannot be loaded, so the
    // number shown here tells why.
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    const QStringList engine = LinesWith(lines, QStringLiteral("ENGINE"));
    // The comparisons cover the order of encoders and formats as well as their texts.
    QCOMPARE(LinesWith(lines, QStringLiteral("CACHED")), engine);
    QCOMPARE(LinesWith(lines, QStringLiteral("QUALITY")), engine);
    QCOMPARE(LinesWith(lines, QStringLiteral("DIALOG")), engine);
    QCOMPARE(LinesWith(lines, QStringLiteral("MP3INSTALLED")), QStringList{lame ? "1" : "0"});
    QCOMPARE(LinesWith(lines, QStringLiteral("ENUMERATE")),
             QStringList{lame || wmaLibrary ? "0" : QString::number(kNoEncoderFound)});

    // The engine offers what it found, and the lists carry it for every preset.
    const auto offers = [&](int type) {
        return engine.filter(QRegularExpression(QStringLiteral("^%1\\|").arg(type))).size();
    };
    // Without these two checks the comparisons above would also pass if all the lists were empty.
    QCOMPARE(offers(kEncodingMp3) > 0, lame);
    QCOMPARE(offers(kEncodingWma) > 0, wmaLibrary);
    if (lame)
        QVERIFY(
            !engine.filter(QRegularExpression(QStringLiteral("^2\\|Lame Encoder\\|CD stereo\\|.*;128 kbps;")))
                 .isEmpty());
}

void TestEncoderChoice::checkMp3EncoderAsksOnlyWhenMissing() {
    QTemporaryDir emptyFolder;
    // This engine is never loaded and the folder stays empty, so the environment variable alone
    // makes the difference between the two blocks below.
    EngineLibrary noEngine;
    EncoderChoice choice(noEngine, emptyFolder.path());
    UrlRecorder browser;
    // Sends https addresses to the recorder, so no real browser opens. The handler has to be taken
    // back before the recorder goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    qunsetenv("KR_NO_SYSTEM_LAME");
    {
        DialogDriver driver;
        QVERIFY(choice.CheckMP3Encoder(true));
        QVERIFY(driver.Seen().isEmpty());
    }
    qputenv("KR_NO_SYSTEM_LAME", "1");
    {
        DialogDriver driver;
        // Answer 7 leaves the browser alone; answer 6 further down opens the download page.
        driver.Answer(7);
        QVERIFY(!choice.CheckMP3Encoder(true));
        QCOMPARE(driver.Seen().size(), 1);
        QVERIFY(driver.Seen()[0].text.startsWith(QStringLiteral("Warning: This machine does not have")));
        // With false the result is the same but no question appears: the count of dialogs seen
        // stays at 1.
        QVERIFY(!choice.CheckMP3Encoder(false));
        QCOMPARE(driver.Seen().size(), 1);
        QVERIFY(browser.urls.isEmpty());
        driver.Answer(6);
        // Still false after the page was opened, because the encoder is no more present than
        // before.
        QVERIFY(!choice.CheckMP3Encoder(true));
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(EncoderChoice::Mp3DownloadPage())});
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The download page is a setting with a default.
    QVERIFY(EncoderChoice::Mp3DownloadPage().startsWith(QStringLiteral("https://")));
    // Written only after the default was checked, since the stored value takes its place from here
    // on.
    WriteSettingString(settings::kOtherSection, QStringLiteral("MP3 Encoder Download Page"),
                       QStringLiteral("https://mirror.example/lame/"));
    QCOMPARE(EncoderChoice::Mp3DownloadPage(), QStringLiteral("https://mirror.example/lame/"));
    qunsetenv("KR_NO_SYSTEM_LAME");
}

void TestEncoderChoice::diskSpaceForTimedRecording() {
    EngineLibrary engine;
    int failure = 0;
    QVERIFY(LoadEngineLibrary(engine, failure, BinDir()));
    kr::WAVEFORMATEX format{};
    QualityPresetFormat(kQualityCd, true, format);
    const QDateTime start = QDateTime::currentDateTime();
    qint64 shortfall = -1;
    // Ten seconds need 1,764,000 bytes, so the temporary folder must have about that much room for
    // this to pass.
    QVERIFY(DiskSpaceForTimedRecording(engine, QDir::tempPath(), start.addSecs(10), start, format,
                                       kEncodingWave, -1, 0, shortfall));
    QCOMPARE(shortfall, 0);
    // Far more than any disk: CD stereo for 100 years.
    const QDateTime stop = start.addYears(100);
    QVERIFY(!DiskSpaceForTimedRecording(engine, QDir::tempPath(), stop, start, format, kEncodingWave, -1, 0,
                                        shortfall));
    // 44100 samples x 2 channels x 2 bytes per second. Over 100 years that is about 557 million
    // million bytes, which needs 64-bit arithmetic.
    const qint64 needed = 176400LL * start.secsTo(stop);
    const qint64 freeSpace = DiskFreeOfPath(QDir::tempPath());
    // The shortfall is in KB, and 1024 is added before the division cuts off the remainder: 5000
    // missing bytes give 6024 / 1024 = 5, and exactly 4096 give 5 as well.
    QCOMPARE(shortfall, (needed + 1024 - freeSpace) / 1024);
    UnloadEngineLibrary(engine);
}

int main(int argc, char** argv) {
    // The child's branch comes before the test home and QTest, so its output holds the listing and
    // no test log.
    if (argc == 3 && QByteArray(argv[1]) == "--list-encoders") {
        // Has to be set before QApplication is built, which chooses its platform then. The child
        // needs QApplication because DialogLists creates widgets.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return ListEncoders(QString::fromLocal8Bit(argv[2]));
    }
    PrepareTestHome();
    QApplication app(argc, argv);
    // Qt derives default settings and data paths from these names, so they are set before any test
    // runs.
    QApplication::setOrganizationName(QStringLiteral("Velmora Audio"));
    QApplication::setApplicationName(QStringLiteral("Kelvra Record Trial"));
    TestEncoderChoice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_encoderchoice.moc"
