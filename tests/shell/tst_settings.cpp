// The settings store: defaults on a fresh account, round trips of every kind, the codes for
// missing, mistyped, unreadable, damaged and read-only stores, and the folder helpers.
#include "SettingsStore.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

#include <climits>

namespace {

// Runs the settings functions against real files below a test home. A test puts a store in place,
// either through the write functions or byte for byte with WriteFile, which creates the folders
// and replaces the old content. It then reads back through the read functions, or through
// QSettings or the raw bytes where the stored form matters. The result code tells success from the
// kinds of failure, and a failed read must leave the caller's variable as it was. The tests count
// on starting without a settings file, so init() has to run before each of them.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes are flushed when the file object closes at the end of this function, before the
    // caller reads them.
    file.write(bytes);
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
  private slots:
    // QtTest calls init() before each test function and before each data row, so no row finds the
    // store of the one before it.
    void init() { ForgetUser(); }

    void storeLivesInTheXdgConfigFolder();
    void freshUserReadsNothingAndWritesNothing();
    void defaultsAndStoredValueRules_data();
    void defaultsAndStoredValueRules();
    void roundTripsEveryKind();
    void valuesAreStoredAsPlainText();
    void mistypedValueReadsAsMissing_data();
    void mistypedValueReadsAsMissing();
    void sectionValuesComeInNaturalOrder();
    void urlListOverwritesOnlyItsOwnItems();

    void damagedStoreReadsWhatParsesAndRefusesWrites();
    void unreadableStoreAnswersOpenFailed();
    void readOnlyStoreAnswersWriteFailed();

    void recordedFilesFolderFallsBackToTheDefault();
    void diskFreeMatchesTheFileSystem();
    void temporaryFileNames();
    void loadOnStartupEntry();
};

void SettingsTest::storeLivesInTheXdgConfigFolder() {
    QCOMPARE(SettingsFilePath(),
             TestHome() + QStringLiteral("/config/Velmora Audio/Kelvra Record Trial.conf"));
    // This path ends in a slash, so a file name can be appended directly.
    QCOMPARE(AppDataFolder(), TestHome() + QStringLiteral("/data/"));
}

void SettingsTest::freshUserReadsNothingAndWritesNothing() {
    // Goes through the whole table of definitions, so a setting added there is covered without a
    // change here.
    for (const settings::Definition& row : settings::Table()) {
        // Start values that are unlikely as defaults, so that a reader which fills in something on
        // failure is caught below.
        QString text = QStringLiteral("untouched");
        std::int32_t number = 77;
        bool flag = true;
        double real = 1.5;
        // Each setting is read as all four kinds, whatever its own kind is, because a missing
        // value has to fail alike for each.
        QCOMPARE(ReadSettingString(row.section, row.name, text), int(SettingReadFailed));
        QCOMPARE(ReadSettingInteger(row.section, row.name, number), int(SettingReadFailed));
        QCOMPARE(ReadSettingBool(row.section, row.name, flag), int(SettingReadFailed));
        QCOMPARE(ReadSettingFloat(row.section, row.name, real), int(SettingReadFailed));
        QCOMPARE(text, QStringLiteral("untouched"));
        QCOMPARE(number, 77);
        QCOMPARE(flag, true);
        QCOMPARE(real, 1.5);
    }
    QStringList urls;
    QCOMPARE(ReadSettingSectionValues(settings::kUrlSection, urls), int(SettingReadFailed));
    QVERIFY(urls.isEmpty());
    // Reading alone must not create the file.
    QVERIFY(!QFileInfo::exists(SettingsFilePath()));
    // A missing file counts as usable, not as damaged or unreadable.
    QCOMPARE(CheckSettingsStore(), SettingsStoreState::Usable);
}

void SettingsTest::defaultsAndStoredValueRules_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QVariant>("expected");
    using namespace settings;
    QTest::newRow("marker missing") << kRootSection << kNotFirstRun << "" << QVariant(false);
    QTest::newRow("time format missing") << kOtherSection << kTimeFormat << "" << QVariant("24 Hours");
    QTest::newRow("lead time missing") << kOtherSection << kProgramLeadMinutes << "" << QVariant(2);
    // A value above the range falls back to the default 2 and is not cut to 60, which the next row
    // shows to be still accepted.
    QTest::newRow("lead time 75 reads as 2") << kOtherSection << kProgramLeadMinutes << "75" << QVariant(2);
    QTest::newRow("lead time 60 stays") << kOtherSection << kProgramLeadMinutes << "60" << QVariant(60);
    QTest::newRow("gain control on") << kAutoGainSection << kAutoGainState << "" << QVariant(true);
    QTest::newRow("minimize to tray on") << kMinimizeToTraySection << kMinimizeToTray << "" << QVariant(true);
    // A stored 0 has to win over the default, which is true for this setting.
    QTest::newRow("minimize written as 0")
        << kMinimizeToTraySection << kMinimizeToTray << "0" << QVariant(false);
    QTest::newRow("close question on") << kMessagesSection << kShowMinimizeOnClose << "" << QVariant(true);
    QTest::newRow("input device missing") << kMixerSection << kLastInputDevice << "" << QVariant(-1);
    // The device number counts only together with the stored device name. Without the name, 3
    // reads as -1, the same as no device stored.
    QTest::newRow("input device without its name")
        << kMixerSection << kLastInputDevice << "3" << QVariant(-1);
    QTest::newRow("input device name missing")
        << kMixerSection << kLastInputDeviceName << "" << QVariant("Default Recording Device");
    QTest::newRow("quality missing") << kRecordSettingSection << kRecQuality << "" << QVariant("CD");
    QTest::newRow("stereo on") << kRecordSettingSection << kRecStereo << "" << QVariant(true);
    // A negative number is not passed on: -3 becomes 0.
    QTest::newRow("negative action reads as 0")
        << kRecordSettingSection << kRecPreAction << "-3" << QVariant(0);
    // 3 is too short and reads as 5, while 9 in the next row is kept, so 5 is not a fixed result.
    QTest::newRow("grab length 3 reads as 5") << kSongGrabberSection << kGrabDuration << "3" << QVariant(5);
    QTest::newRow("grab length 9 stays") << kSongGrabberSection << kGrabDuration << "9" << QVariant(9);
    // Two quotes in the file store a value that is present but empty. That case has to end at the
    // default as well.
    QTest::newRow("grab quality empty reads as CD")
        << kSongGrabberSection << kGrabQuality << "\"\"" << QVariant("CD");
    QTest::newRow("grab stereo off") << kSongGrabberSection << kGrabStereo << "" << QVariant(false);
    QTest::newRow("help tips shown") << kHelpSection << kShowHelpTips << "" << QVariant(1);
    QTest::newRow("temp folder missing")
        << kFileSavePathSection << kTempFilePath << "" << QVariant(QDir::tempPath() + u'/');
}

void SettingsTest::defaultsAndStoredValueRules() {
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QVariant, expected);
    if (!stored.isEmpty()) {
        // QSettings keeps keys without a section under [General] and writes a space as %20, so
        // "not first run" becomes not%20first%20run. The replacement works on copies, because the
        // read below needs the plain names.
        QString group = section.isEmpty() ? QStringLiteral("General") : QString(section).replace(u' ', "%20");
        WriteFile(
            SettingsFilePath(),
            QStringLiteral("[%1]\n%2=%3\n").arg(group, QString(name).replace(u' ', "%20"), stored).toUtf8());
    }
    const QVariant value = settings::ReadWithDefault(section, name);
    // Compared as text, so the kind matters for flags: QVariant(true) gives "true" and QVariant(1)
    // gives "1", and the two do not match.
    QCOMPARE(value.toString(), expected.toString());
}

void SettingsTest::roundTripsEveryKind() {
    // Each part is a trap in an INI file: outer blanks get trimmed, a comma splits a value into a
    // list, a semicolon may start a comment, and backslash, quotes and non-ASCII letters need
    // escaping.
    const QString text = QStringLiteral("  C:\\odd; \"quoted\", = #not a comment, ünïcode ☃  ");
    QCOMPARE(WriteSettingString(settings::kOtherSection, settings::kTimeFormat, text), int(SettingOk));
    // INT_MIN and INT_MAX are the ends of the 32-bit range; a narrower conversion on the way would
    // change them.
    QCOMPARE(WriteSettingInteger(settings::kMixerSection, settings::kLastInputDevice, INT_MIN),
             int(SettingOk));
    QCOMPARE(WriteSettingInteger(settings::kMixerSection, settings::kLastOutputDevice, INT_MAX),
             int(SettingOk));
    QCOMPARE(WriteSettingBool(settings::kRootSection, settings::kNotFirstRun, true), int(SettingOk));
    // The tiny addend shows whether enough digits are stored. Without it the value is off by
    // 1e-12, and on a number near 0.04 that is more than QCOMPARE tolerates for doubles.
    QCOMPARE(
        WriteSettingFloat(settings::kRecordSettingSection, settings::kStopInstantAfter, 1.0 / 24 + 1e-12),
        int(SettingOk));

    // Read back both from what this process wrote and from the file, as a new process would.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // The bytes are kept before the file is removed, then written back unchanged.
            const QByteArray bytes = Bytes(SettingsFilePath());
            QFile::remove(SettingsFilePath());
            QString nothing;
            // This read has to fail. It proves that values held in memory are gone, so the second
            // pass really reads the file.
            QCOMPARE(ReadSettingString(settings::kOtherSection, settings::kTimeFormat, nothing),
                     int(SettingReadFailed));
            WriteFile(SettingsFilePath(), bytes);
        }
        // Declared inside the loop, so the second pass cannot succeed with values left from the
        // first.
        QString readText;
        std::int32_t low = 0, high = 0;
        bool marker = false;
        double span = 0;
        QCOMPARE(ReadSettingString(settings::kOtherSection, settings::kTimeFormat, readText), int(SettingOk));
        QCOMPARE(readText, text);
        QCOMPARE(ReadSettingInteger(settings::kMixerSection, settings::kLastInputDevice, low),
                 int(SettingOk));
        QCOMPARE(low, INT_MIN);
        QCOMPARE(ReadSettingInteger(settings::kMixerSection, settings::kLastOutputDevice, high),
                 int(SettingOk));
        QCOMPARE(high, INT_MAX);
        QCOMPARE(ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker), int(SettingOk));
        QVERIFY(marker);
        QCOMPARE(ReadSettingFloat(settings::kRecordSettingSection, settings::kStopInstantAfter, span),
                 int(SettingOk));
        QCOMPARE(span, 1.0 / 24 + 1e-12);
    }
}

void SettingsTest::valuesAreStoredAsPlainText() {
    QCOMPARE(WriteSettingBool(settings::kRootSection, settings::kNotFirstRun, true), int(SettingOk));
    QCOMPARE(WriteSettingInteger(settings::kMinimizeToTraySection, settings::kMinimizeToTray, 0),
             int(SettingOk));
    QCOMPARE(WriteSettingString(settings::kRecordSettingSection, settings::kRecQuality,
                                QStringLiteral("FM Radio")),
             int(SettingOk));
    // A separate QSettings object shows the stored form without going through the store's own
    // conversions.
    QSettings peer(SettingsFilePath(), QSettings::IniFormat);
    // A flag is stored as 1 and not as the word "true", which the readers refuse for a flag (see
    // the "boolean text" row of mistypedValueReadsAsMissing).
    QCOMPARE(peer.value(QStringLiteral("not first run")).toString(), QStringLiteral("1"));
    QCOMPARE(peer.value(QStringLiteral("KR Minimize To System Tray Section/KR Minimize To System tray"))
                 .toString(),
             QStringLiteral("0"));
    QCOMPARE(peer.value(QStringLiteral("Record Setting Section/Rec Quality")).toString(),
             QStringLiteral("FM Radio"));
    // Any nonzero integer reads as true.
    WriteFile(SettingsFilePath(), "[Messages]\nShow%20minimize%20to%20system%20tray%20on%20close=-7\n");
    // Starts as false, so only a successful read of -7 can make it true.
    bool flag = false;
    QCOMPARE(ReadSettingBool(settings::kMessagesSection, settings::kShowMinimizeOnClose, flag),
             int(SettingOk));
    QVERIFY(flag);
}

void SettingsTest::mistypedValueReadsAsMissing_data() {
    QTest::addColumn<QString>("stored");
    // Holds for flags too, as they are read by the integer rule.
    QTest::addColumn<bool>("integerOk");
    QTest::addColumn<bool>("floatOk");
    QTest::newRow("word") << "abc" << false << false;
    QTest::newRow("decimal") << "0.5" << false << true;
    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would become 0, so the integer read
    // has to fail, while a double holds it exactly.
    QTest::newRow("too big for 32 bits") << "4294967296" << false << true;
    QTest::newRow("boolean text") << "true" << false << false;
    QTest::newRow("integer") << "12" << true << true;
}

void SettingsTest::mistypedValueReadsAsMissing() {
    QFETCH(QString, stored);
    QFETCH(bool, integerOk);
    QFETCH(bool, floatOk);
    WriteFile(SettingsFilePath(), QStringLiteral("[Other%20Section]\nValue=%1\n").arg(stored).toUtf8());
    // The start values must survive each read that fails; the checks at the end rely on them.
    std::int32_t number = -5;
    bool flag = false;
    double real = -5;
    QString text;
    QCOMPARE(ReadSettingInteger(settings::kOtherSection, QStringLiteral("Value"), number),
             integerOk ? int(SettingOk) : int(SettingReadFailed));
    QCOMPARE(ReadSettingBool(settings::kOtherSection, QStringLiteral("Value"), flag),
             integerOk ? int(SettingOk) : int(SettingReadFailed));
    QCOMPARE(ReadSettingFloat(settings::kOtherSection, QStringLiteral("Value"), real),
             floatOk ? int(SettingOk) : int(SettingReadFailed));
    // As text, any of the stored values can be read, whatever the number readers make of it.
    QCOMPARE(ReadSettingString(settings::kOtherSection, QStringLiteral("Value"), text), int(SettingOk));
    QCOMPARE(text, stored);
    if (!integerOk) {
        QCOMPARE(number, -5);
        QCOMPARE(flag, false);
    }
    if (!floatOk)
        QCOMPARE(real, -5.0);
}

void SettingsTest::sectionValuesComeInNaturalOrder() {
    QStringList written;
    // More than ten items are needed: a plain text sort of numbered names puts 10 before 2, which
    // would show as a wrong order.
    for (int i = 0; i < 12; ++i)
        written << QStringLiteral("https://example.org/%1").arg(i);
    QCOMPARE(WriteSettingUrlList(settings::kUrlSection, written), int(SettingOk));
    // The list is not empty at the start, because the read appends to it and does not clear it.
    QStringList read = {QStringLiteral("kept")};
    QCOMPARE(ReadSettingSectionValues(settings::kUrlSection, read), int(SettingOk));
    QCOMPARE(read, QStringList{QStringLiteral("kept")} + written);
}

void SettingsTest::urlListOverwritesOnlyItsOwnItems() {
    const QStringList five = {"a", "b", "c", "d", "e"};
    QCOMPARE(WriteSettingUrlList(settings::kITunesUrlSection, five), int(SettingOk));
    QCOMPARE(WriteSettingUrlList(settings::kITunesUrlSection, {"x", "y"}), int(SettingOk));
    QStringList read;
    QCOMPARE(ReadSettingSectionValues(settings::kITunesUrlSection, read), int(SettingOk));
    // Two new items replace the first two of five and the rest stay. A shorter list does not
    // shrink the section, so "c", "d" and "e" are still read.
    QCOMPARE(read, (QStringList{"x", "y", "c", "d", "e"}));
}

void SettingsTest::damagedStoreReadsWhatParsesAndRefusesWrites() {
    // The first section is well formed. The second header lacks its closing bracket and is
    // followed by control characters, so only a part of the file can be parsed.
    const QByteArray damaged = "[General]\nnot%20first%20run=1\n[Other%20Section\n\x01\x02 garbage\n";
    WriteFile(SettingsFilePath(), damaged);
    QCOMPARE(CheckSettingsStore(), SettingsStoreState::Damaged);
    bool marker = false;
    // What stands before the damage is still readable.
    QCOMPARE(ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker), int(SettingOk));
    QVERIFY(marker);
    // The write is refused with the code for opening, not the one for writing, since the store is
    // turned down before anything is written.
    QCOMPARE(WriteSettingInteger(settings::kOtherSection, settings::kProgramLeadMinutes, 5),
             int(SettingOpenFailed));
    QCOMPARE(WriteSettingUrlList(settings::kUrlSection, {"x"}), int(SettingOpenFailed));
    // Compared byte for byte: saving the part that parsed would lose the rest for good.
    QCOMPARE(Bytes(SettingsFilePath()), damaged);

    // Moves the damaged file to a name ending in .damaged, with its content unchanged. The old
    // path is then free, so the store counts as usable and accepts writes again.
    QVERIFY(SetAsideSettingsStore());
    QCOMPARE(Bytes(SettingsFilePath() + QStringLiteral(".damaged")), damaged);
    QCOMPARE(CheckSettingsStore(), SettingsStoreState::Usable);
    // Nothing is carried over from the damaged file, so even the marker that could be read before
    // is missing now.
    QCOMPARE(ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker), int(SettingReadFailed));
    QCOMPARE(WriteSettingInteger(settings::kOtherSection, settings::kProgramLeadMinutes, 5), int(SettingOk));
}

void SettingsTest::unreadableStoreAnswersOpenFailed() {
    // A folder where the file should be: nothing can be read or written there.
    QVERIFY(QDir().mkpath(SettingsFilePath()));
    QCOMPARE(CheckSettingsStore(), SettingsStoreState::Unreadable);
    QString text;
    QCOMPARE(ReadSettingString(settings::kOtherSection, settings::kTimeFormat, text), int(SettingOpenFailed));
    QStringList list;
    QCOMPARE(ReadSettingSectionValues(settings::kUrlSection, list), int(SettingOpenFailed));
    // Reading and writing give the same code here, as neither gets as far as the content.
    QCOMPARE(WriteSettingString(settings::kOtherSection, settings::kTimeFormat, text),
             int(SettingOpenFailed));
    // Takes the folder away, so that a file can stand at this path again.
    QVERIFY(QDir(SettingsFilePath()).removeRecursively());
}

void SettingsTest::readOnlyStoreAnswersWriteFailed() {
    // The file has to exist before it is locked, so that there is an old value to compare with at
    // the end.
    QCOMPARE(WriteSettingString(settings::kOtherSection, settings::kTimeFormat, QStringLiteral("12 Hours")),
             int(SettingOk));
    const QString folder = QFileInfo(SettingsFilePath()).path();
    // The execute right on a folder allows entering it, so the file inside stays reachable for
    // reading.
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    QVERIFY(QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner));
    // The folder is locked as well, because a read-only file can still be replaced by anyone who
    // may write in its folder.
    QVERIFY(QFile::setPermissions(folder, readOnly));
    int result = -1;
    {
        // Root may write in spite of file permissions, which would make the test meaningless. The
        // scope limits the change of rights to this one write, and Effective() confirms that it
        // took hold.
        WithoutOverrideRights rights;
        QVERIFY(rights.Effective());
        result =
            WriteSettingString(settings::kOtherSection, settings::kTimeFormat, QStringLiteral("24 Hours"));
    }
    // The rights come back before the result is checked. A failed comparison leaves the function
    // at once and would otherwise leave the folder locked.
    QFile::setPermissions(folder, readOnly | QFile::WriteOwner);
    QFile::setPermissions(SettingsFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(result, int(SettingWriteFailed));
    QString text;
    QCOMPARE(ReadSettingString(settings::kOtherSection, settings::kTimeFormat, text), int(SettingOk));
    // The refused value must not linger in memory either: the read still gives the old "12 Hours".
    QCOMPARE(text, QStringLiteral("12 Hours"));
}

void SettingsTest::recordedFilesFolderFallsBackToTheDefault() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString fallback = music + QStringLiteral("/Kelvra Record Trial Files/");
    QCOMPARE(RecordedFilesFolder(), fallback);
    // Asking for the folder also has to make sure that it exists.
    QVERIFY(QFileInfo(fallback).isDir());

    const QString own = TestHome() + QStringLiteral("/my recordings");
    QVERIFY(QDir().mkpath(own));
    // Blanks around the stored path are dropped and a slash is added, while the blank inside "my
    // recordings" stays.
    QCOMPARE(WriteSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath,
                                QStringLiteral("  ") + own + QStringLiteral(" ")),
             int(SettingOk));
    QCOMPARE(RecordedFilesFolder(), own + u'/');
    QCOMPARE(WriteSettingString(settings::kFileSavePathSection, settings::kRecordedFilePath, own + "/gone/"),
             int(SettingOk));
    // A stored folder that no longer exists gives way to the default.
    QCOMPARE(RecordedFilesFolder(), fallback);
}

void SettingsTest::diskFreeMatchesTheFileSystem() {
    const QStorageInfo storage(TestHome());
    const qint64 free = DiskFreeOfPath(TestHome());
    QVERIFY(free > 0);
    // The two looks at a live file system may differ by what others wrote in between.
    QVERIFY(qAbs(free - storage.bytesAvailable()) < 64 * 1024 * 1024);
    // A missing folder gives -1, so that it can be told from a full disk.
    QCOMPARE(DiskFreeOfPath(TestHome() + QStringLiteral("/no such folder")), qint64(-1));
    // /proc is a virtual file system without any space of its own, so 0 is a proper answer and not
    // a failure.
    QCOMPARE(DiskFreeOfPath(QStringLiteral("/proc")), qint64(0));
}

void SettingsTest::temporaryFileNames() {
    const QString folder = TestHome() + QStringLiteral("/temp files");
    QVERIFY(QDir().mkpath(folder));
    QString kept, dropped;
    // With true the new file stays on the disk; with false only its name is handed back and no
    // file remains.
    QVERIFY(TemporaryFileName(folder, true, kept));
    QVERIFY(TemporaryFileName(folder, false, dropped));
    QCOMPARE(QFileInfo(kept).path(), folder);
    QVERIFY(QFileInfo(kept).fileName().startsWith(QStringLiteral("TMP")));
    QVERIFY(QFileInfo::exists(kept));
    QVERIFY(!QFileInfo::exists(dropped));
    QVERIFY(kept != dropped);
    QString none;
    // A missing folder is reported as a failure and not created, and the name stays empty.
    QVERIFY(!TemporaryFileName(folder + QStringLiteral("/missing"), true, none));
    QVERIFY(none.isEmpty());
}

void SettingsTest::loadOnStartupEntry() {
    // Blank, dollar sign, quotes and percent sign all have a special meaning in the Exec line of a
    // desktop entry.
    const QString program = QStringLiteral("/opt/odd $place/\"Kelvra\" 100%/KelvraRecord");
    QCOMPARE(WriteLoadOnStartupEntry(true, program), int(SettingOk));
    QVERIFY(LoadOnStartupEntryExists());
    // Desktops following the XDG rules start the entries in the autostart folder at login.
    QCOMPARE(LoadOnStartupEntryPath(),
             TestHome() + QStringLiteral("/config/autostart/VMNewKelvraRecord.desktop"));
    const QString entry = QString::fromUtf8(Bytes(LoadOnStartupEntryPath()));
    QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    QVERIFY(entry.contains(QStringLiteral("\nType=Application\n")));
    // Quoted for the Exec key: $ and " escaped with a backslash (itself doubled in the file), % doubled.
    QVERIFY2(entry.contains(QStringLiteral(
                 "\nExec=\"/opt/odd \\\\$place/\\\\\"Kelvra\\\\\" 100%%/KelvraRecord\" STARTUP\n")),
             qPrintable(entry));
    QCOMPARE(WriteLoadOnStartupEntry(false, program), int(SettingOk));
    QVERIFY(!LoadOnStartupEntryExists());
    // Removing an entry that is already gone counts as success, so a caller need not check first.
    QCOMPARE(WriteLoadOnStartupEntry(false, program), int(SettingOk));
}

KR_QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
