// Drops on the main window, sent as synthetic drop events: web addresses (a link, plain text, a
// ".url" file, a desktop link file) open the schedule dialog's address; LAME's library, alone or
// zipped, is installed into the program's folder only after it is checked, and everything unsafe
// or unfit is refused with its message and installs nothing.
#include "CustomMessageUnit.h"
#include "DropHandler.h"
#include "EncoderInstall.h"
#include "MainUnit.h"
#include "ScheduledEntryForm.h"
#include "ShellTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <elf.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Takes the first folder that holds the library and follows its link to the real file. Empty when
// none of the folders has it.
QString SystemLame() {
    for (const char* folder :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"})
        if (QFileInfo::exists(QStringLiteral("%1/libmp3lame.so.0").arg(QLatin1String(folder))))
            return QFileInfo(QStringLiteral("%1/libmp3lame.so.0").arg(QLatin1String(folder)))
                .canonicalFilePath();
    return {};
}

// Unlike SystemLame(), this keeps the link's own path, so a dropped file still carries the name
// that was asked for. Empty when the library is not found.
QString SystemLibrary(const char* name) {
    for (const char* folder :
         {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"})
        if (QFileInfo::exists(QStringLiteral("%1/%2").arg(QLatin1String(folder), QLatin1String(name))))
            return QStringLiteral("%1/%2").arg(QLatin1String(folder), QLatin1String(name));
    return {};
}

// Returns the path so that calls can be nested, or an empty string when the file cannot be opened
// or is written short. Closing happens when `file` goes out of scope, so the bytes are on disk
// before the caller uses the path.
QString Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// LAME's library with the ELF header claiming another machine.
QByteArray LameOfAnotherMachine() {
    QByteArray bytes = Bytes(SystemLame());
    quint16 machine = 0;
    // The machine field follows the 16 identification bytes and the 2-byte file type, so it sits
    // at offset 18. memcpy avoids reading a 16-bit value through a pointer that may not be
    // aligned.
    std::memcpy(&machine, bytes.constData() + EI_NIDENT + 2, sizeof machine);
    // Picks a machine that differs from the real one on either platform: an x86-64 library becomes
    // AArch64, and an AArch64 one becomes x86-64.
    const quint16 other = machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    std::memcpy(bytes.data() + EI_NIDENT + 2, &other, sizeof other);
    return bytes;
}

// One entry for MakeZip(). The name is stored as given, so a test can put ".." or a leading slash
// in it.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    bool link = false;
};

// Writes a zip archive with the given entries (a link entry holds its target as data).
bool MakeZip(const QString& path, const QList<ZipEntry>& entries) {
    int error = 0;
    // The two flags together create a missing archive and empty an existing one, so no old entries
    // stay behind.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntry& entry : entries) {
        // The last argument, 0, tells libzip not to take over the buffer. It reads the data only
        // in zip_close(), so `entries` must stay alive and unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        // A source belongs to the archive only once it has been added. After a failure it must be
        // freed here, before the archive is dropped without writing.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        // On Unix the upper 16 bits of the external attributes hold the file mode. S_IFLNK | 0777
        // is 0xA1FF, so the stored value is 0xA1FF0000, which marks the entry as a symbolic link.
        if (entry.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive is written only here, so this result covers the whole write.
    return zip_close(archive) == 0;
}

// Sends a drop of `data` onto the window, as the desktop does.
void DropOn(QWidget& window, QMimeData* data) {
    // The enter event goes first because a desktop sends a drop only to a window that accepted the
    // drag. sendEvent() delivers at once: what the window does inside its handler, including a
    // message box it waits for, is over when DropOn() returns. The QVERIFY checks leave this
    // function only, not the calling test.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QVERIFY(drop.isAccepted());
}

// The caller owns the result. The drop events only point to it, so it must outlive DropOn().
QMimeData* FileDrop(const QString& path) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

} // namespace

// The rows send real files and archives through DropOn() and then look at three things: the
// message shown, the signals of Drops(), and what lies in the program's folder. A DialogDriver has
// to exist before the drop, because the message is answered while the drop is still being handled.
class DropsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();

    void addressesOpenTheScheduleDialog_data();
    void addressesOpenTheScheduleDialog();
    void otherFilesAreRefusedOrPassedOver();

    void libraryChecks_data();
    void libraryChecks();
    void zippedLibraryIsInstalledAndTheEngineListsIt();
    void droppedLibraryFileIsInstalled();
    void readOnlyFolderIsReachedThroughQuellcopy_data();
    void readOnlyFolderIsReachedThroughQuellcopy();
    void refusedDropsInstallNothing_data();
    void refusedDropsInstallNothing();

  private:
    // Where an accepted library must end up. The tests use it both to compare the installed bytes
    // and to prove that nothing was installed.
    QString installedLibrary() const { return program_->filePath(QLatin1String(lame_install::kLibraryName)); }

    std::unique_ptr<QTemporaryDir> program_; // a writable copy of the program's folder
    std::unique_ptr<QTemporaryDir> files_;   // what the user drops
};

// A failure here makes Qt Test skip the test functions, which could not work with an empty library
// path.
void DropsTest::initTestCase() {
    QVERIFY2(!SystemLame().isEmpty(), "the system's libmp3lame.so.0 is the dropped library");
}

// Runs before each test function and each data row. Replacing the two pointers deletes the old
// folders, so a library installed by one row cannot be seen by the next. The program's folder
// starts with the engine library as its only file, and refusedDropsInstallNothing() counts on
// that.
void DropsTest::init() {
    program_ = std::make_unique<QTemporaryDir>();
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(
        QFile::copy(QStringLiteral(KR_ENGINE_LIBRARY), program_->filePath(QStringLiteral("libOstinEng.so"))));
}

// `kind` selects how the address is packed into the drop. An empty address means that the drop
// must not open the dialog.
void DropsTest::addressesOpenTheScheduleDialog_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("address");
    QTest::newRow("link from a browser") << "uri-list"
                                         << "https://radio.example/live?id=7";
    QTest::newRow("plain text") << "text"
                                << "http://stream.example:8000/night";
    QTest::newRow("shortcut file") << "url-file"
                                   << "https://radio.example/jazz";
    QTest::newRow("desktop link file") << "desktop-file"
                                       << "https://radio.example/classic";
    // The test function tells the two empty rows apart by this tag, so the tag must stay the same
    // in both places; with another tag the row would send the file address instead.
    QTest::newRow("javascript text") << "text"
                                     << "";
    QTest::newRow("file address text") << "text"
                                       << "";
}

void DropsTest::addressesOpenTheScheduleDialog() {
    QFETCH(QString, kind);
    QFETCH(QString, address);
    // A started window, with the stand-in libraries: the schedule dialog needs the engine.
    TKelvraRecordMainForm form(QStringLiteral(KR_TEST_LIBRARIES_DIR "/complete"));
    QVERIFY(form.InitApplicationAfterFormsCreation());
    QVERIFY(form.acceptDrops());
    QSignalSpy opened(&form.Drops(), &TDroppedUrlInterface::addressDropped);
    DialogDriver driver;
    QString shownAddress;
    int shownPage = -1;
    // The action is queued only when a dialog is expected. In the other rows a dialog would be
    // recorded as seen and fail the test.
    if (!address.isEmpty())
        driver.Then([&](QWidget* dialog) {
            auto* entry = qobject_cast<kr::schedules::TScheduledEntryForm*>(dialog);
            // Leaves only this action, not the test. The driver then notices the failure and
            // closes the dialog.
            QVERIFY(entry);
            // The values are copied out because the dialog is closed right away and they are
            // compared later. If another choice than the browser one is set, the address stays
            // empty and that comparison fails.
            shownAddress =
                entry->OpenBrowserRadioButton->isChecked() ? entry->URLComboBox->currentText() : QString();
            shownPage = entry->CurrentPage();
            entry->reject();
        });
    auto* data = new QMimeData;
    if (kind == QLatin1String("uri-list")) {
        data->setUrls({QUrl(address)});
    } else if (kind == QLatin1String("text")) {
        // The line break after the address is deliberate: the signal must carry the address
        // without it, as the comparison further down requires.
        data->setText(!address.isEmpty() ? address + "\n"
                      : QTest::currentDataTag() == QByteArray("javascript text")
                          ? QStringLiteral("javascript:alert(1)")
                          : QStringLiteral("file:///etc/passwd"));
    } else if (kind == QLatin1String("url-file")) {
        // The BASEURL line in an earlier section is a trap: a reader that takes the first "URL="
        // it finds would get "x" instead of the address under [InternetShortcut].
        Write(files_->filePath("Jazz.url"), "[DEFAULT]\r\nBASEURL=x\r\n[InternetShortcut]\r\nURL=" +
                                                address.toUtf8() + "\r\nIconIndex=0\r\n");
        data->setUrls({QUrl::fromLocalFile(files_->filePath("Jazz.url"))});
    } else {
        Write(files_->filePath("classic.desktop"), "[Desktop Entry]\nType=Link\nName=Classic radio\nURL=" +
                                                       address.toUtf8() + "\nIcon=text-html\n");
        data->setUrls({QUrl::fromLocalFile(files_->filePath("classic.desktop"))});
    }
    // Frees the drop's data at the end of the test, also when a check returns early.
    std::unique_ptr<QMimeData> owner(data);
    DropOn(form, data);
    if (address.isEmpty()) {
        // Gives a late dialog time to appear. In 100 ms the driver can look about ten times, so an
        // empty list means more than a check made at once.
        QTest::qWait(100);
        QCOMPARE(opened.count(), 0);
        QVERIFY(driver.Seen().isEmpty());
        return;
    }
    // The signal has to come during the drop itself, so it is counted at once. The dialog is
    // waited for afterwards, for up to ten seconds.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().first().toString(), address);
    // The schedule entry dialog opens on its launch page with the address chosen.
    QTRY_VERIFY_WITH_TIMEOUT(driver.AllAnswered() && !driver.Seen().isEmpty(), 10000);
    QCOMPARE(driver.Unexpected(), 0);
    QCOMPARE(shownPage, int(kr::schedules::TScheduledEntryForm::LaunchProgramPage));
    QCOMPARE(shownAddress, address);
}

void DropsTest::otherFilesAreRefusedOrPassedOver() {
    // The window is built but not started: a file drop is handled without
    // InitApplicationAfterFormsCreation().
    TKelvraRecordMainForm form(program_->path());
    QSignalSpy opened(&form.Drops(), &TDroppedUrlInterface::addressDropped);
    const QString notes = Write(files_->filePath("notes.txt"), "hello");
    // Carries a web address too, so it shows that the type decides: an application entry is
    // refused even though its URL would be acceptable in a link file.
    const QString program =
        Write(files_->filePath("player.desktop"),
              "[Desktop Entry]\nType=Application\nExec=rm -rf /\nURL=https://x.example/\n");
    for (const QString& path : {notes, program}) {
        // A new driver for each file, so that Texts() holds only the message of that drop.
        DialogDriver driver;
        driver.Answer(mb::ResultOk);
        std::unique_ptr<QMimeData> data(FileDrop(path));
        DropOn(form, data.get());
        QCOMPARE(driver.Texts(),
                 QStringList{
                     QStringLiteral("The file is not a valid libmp3lame.zip or libmp3lame.so.0 extension.")});
    }
    // Another shared library is passed over without a word.
    DialogDriver driver;
    std::unique_ptr<QMimeData> data(FileDrop(SystemLibrary("libz.so.1")));
    DropOn(form, data.get());
    // Nothing was queued for this drop, but a dialog would still have been recorded, so an empty
    // list proves there was none.
    QVERIFY(driver.Seen().isEmpty());
    QCOMPARE(opened.count(), 0);
    QVERIFY(!QFileInfo::exists(installedLibrary()));
}

// The rows hold raw bytes, because the check works on a file's content and needs neither a file
// nor its name. The damaged samples are made from the real library by changing or cutting only one
// thing, so a row fails for that one reason.
void DropsTest::libraryChecks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("check");
    QTest::newRow("LAME") << Bytes(SystemLame()) << int(lame_install::LibraryCheck::Lame);
    QTest::newRow("text") << QByteArray("just some text, not a library\n")
                          << int(lame_install::LibraryCheck::NotElf);
    QTest::newRow("empty") << QByteArray() << int(lame_install::LibraryCheck::NotElf);
    QTest::newRow("another machine") << LameOfAnotherMachine()
                                     << int(lame_install::LibraryCheck::OtherMachine);
    // A position-independent program is a shared object too; it lacks LAME's entry points.
    QTest::newRow("a program") << Bytes(QCoreApplication::applicationFilePath())
                               << int(lame_install::LibraryCheck::MissingEntryPoints);
    QByteArray relocatable = Bytes(SystemLame());
    const quint16 objectFile = ET_REL;
    // The file type is the 2-byte field right after the 16 identification bytes. Only this field
    // changes; the machine and the rest remain those of the real library.
    std::memcpy(relocatable.data() + EI_NIDENT, &objectFile, sizeof objectFile);
    QTest::newRow("an object file") << relocatable << int(lame_install::LibraryCheck::NotSharedLibrary);
    QTest::newRow("another library") << Bytes(SystemLibrary("libz.so.1"))
                                     << int(lame_install::LibraryCheck::MissingEntryPoints);
    // A 64-bit ELF header takes 64 bytes, so 200 bytes keep it whole and the type and machine
    // still match. What follows is cut off, hence the expected result is missing entry points and
    // not "not ELF".
    QTest::newRow("cut short") << Bytes(SystemLame()).left(200)
                               << int(lame_install::LibraryCheck::MissingEntryPoints);
}

void DropsTest::libraryChecks() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, check);
    QCOMPARE(int(lame_install::CheckLameLibrary(bytes)), check);
}

// Asks the engine itself, before and after the drop, whether it offers the LAME encoder. The first
// answer must be no, so the yes at the end can only come from the installed library.
void DropsTest::zippedLibraryIsInstalledAndTheEngineListsIt() {
    // Runs the probe as a separate process, so the engine is loaded afresh for each question and
    // cannot remember the earlier answer. The line must match exactly; a probe that fails or takes
    // longer than 30 seconds counts as no.
    const auto engineListsLame = [this] {
        QProcess probe;
        // setProcessEnvironment() replaces the whole environment, so the current one is copied
        // first and the variable is added to it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KR_NO_SYSTEM_LAME"), QStringLiteral("1"));
        probe.setProcessEnvironment(environment);
        QDir(program_->path()).mkpath(QStringLiteral("rec"));
        probe.start(QStringLiteral(KR_ENGINE_PROBE), {program_->filePath(QStringLiteral("libOstinEng.so")),
                                                      program_->filePath(QStringLiteral("rec"))});
        return probe.waitForFinished(30000) &&
               probe.readAllStandardOutput().split('\n').contains("entry 0 0 2 1 Lame Encoder");
    };
    QVERIFY(!engineListsLame()); // without the system's LAME the engine has none

    // The library lies two folders deep beside an unrelated file. It must be found there, yet land
    // directly in the program's folder.
    const QString archive = files_->filePath(QStringLiteral("lame.zip"));
    QVERIFY(MakeZip(archive,
                    {{"README.txt", "LAME for Linux"}, {"lame/x86/libmp3lame.so.0", Bytes(SystemLame())}}));
    TKelvraRecordMainForm form(program_->path());
    QSignalSpy installed(&form.Drops(), &TDroppedUrlInterface::encoderInstalled);
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    std::unique_ptr<QMimeData> data(FileDrop(archive));
    DropOn(form, data.get());
    QCOMPARE(driver.Texts(), QStringList{QStringLiteral("Lame Encoder file copied successfully.")});
    QCOMPARE(installed.count(), 1);
    // Compares the full content, so a library that was cut short or altered while unpacking would
    // fail.
    QCOMPARE(Bytes(installedLibrary()), Bytes(SystemLame()));
    // Only the library came out of the archive: no folder of the archive was made.
    QVERIFY(!QFileInfo::exists(program_->filePath(QStringLiteral("lame"))));
    QVERIFY(!QFileInfo::exists(program_->filePath(QStringLiteral("README.txt"))));
    QVERIFY(engineListsLame());
}

// The same path without an archive: the bare file must carry the library's name and ends up as an
// identical copy.
void DropsTest::droppedLibraryFileIsInstalled() {
    const QString library = Write(files_->filePath(QStringLiteral("libmp3lame.so.0")), Bytes(SystemLame()));
    TKelvraRecordMainForm form(program_->path());
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    std::unique_ptr<QMimeData> data(FileDrop(library));
    DropOn(form, data.get());
    QCOMPARE(driver.Texts(), QStringList{QStringLiteral("Lame Encoder file copied successfully.")});
    QCOMPARE(Bytes(installedLibrary()), Bytes(SystemLame()));
}

void DropsTest::readOnlyFolderIsReachedThroughQuellcopy_data() {
    QTest::addColumn<bool>("helper");
    QTest::addColumn<QString>("message");
    QTest::newRow("with Quellcopy") << true << "Lame Encoder file copied successfully.";
    QTest::newRow("without Quellcopy") << false << "Error: Can not copy the libmp3lame.so.0 file.";
}

// Makes the program's folder read-only, so the window cannot copy the library there by itself.
// With the helper present the copy must still succeed; without it the user gets the error and the
// folder stays as it was.
void DropsTest::readOnlyFolderIsReachedThroughQuellcopy() {
    QFETCH(bool, helper);
    QFETCH(QString, message);
    // Stands in for the helper: a program that copies its first argument to its second.
    if (helper) {
        const QString quellcopy =
            Write(program_->filePath(QStringLiteral("Quellcopy")), "#!/bin/sh\ncp \"$1\" \"$2\"\n");
        QVERIFY(QFile::setPermissions(quellcopy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString library = Write(files_->filePath(QStringLiteral("libmp3lame.so.0")), Bytes(SystemLame()));
    // Write permission goes last, after the helper has been put into this same folder. Without it
    // no new file can be created there.
    QVERIFY(QFile::setPermissions(program_->path(), QFile::ReadOwner | QFile::ExeOwner));
    TKelvraRecordMainForm form(program_->path());
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    {
        // Needed when the tests run as root, for whom a read-only folder is no obstacle. Only the
        // effective rights of this thread are dropped; a program that root starts gets its rights
        // back on exec, so the helper can write where this thread cannot.
        WithoutOverrideRights asAUser;
        QVERIFY(asAUser.Effective());
        std::unique_ptr<QMimeData> data(FileDrop(library));
        DropOn(form, data.get());
    }
    // Restored before the checks, because a failed check returns at once and the temporary folder
    // could then not be emptied.
    QFile::setPermissions(program_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(driver.Texts(), QStringList{message});
    // One comparison covers both rows: the library must exist exactly when the helper did.
    QCOMPARE(QFileInfo::exists(installedLibrary()), helper);
    if (helper)
        QCOMPARE(Bytes(installedLibrary()), Bytes(SystemLame()));
}

// The file name also selects the content that the test function writes. Rows that need the exact
// name libmp3lame.so.0 differ by folder instead: text, arm and z.
void DropsTest::refusedDropsInstallNothing_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    const QString unsafe = QStringLiteral(
        "Error: Dropped zip archive holds entries outside its own folder or links. Nothing was installed.");
    const QString notLame = QStringLiteral(
        "Error: The dropped file is not a Lame Encoder library for this computer. Nothing was installed.");
    QTest::newRow("zip climbing out") << "slip.zip" << unsafe;
    QTest::newRow("zip with an absolute name") << "absolute.zip" << unsafe;
    QTest::newRow("zip with a link") << "link.zip" << unsafe;
    QTest::newRow("zip without the library")
        << "other.zip"
        << "Error: Dropped zip archive does not contain Lame Encoder file.";
    QTest::newRow("damaged zip") << "damaged.zip"
                                 << "Error: Dropped file is not a valid zip archive.";
    QTest::newRow("text named as the library") << "text/libmp3lame.so.0" << notLame;
    QTest::newRow("library of another machine") << "arm/libmp3lame.so.0" << notLame;
    QTest::newRow("zipped library of another machine") << "arm.zip" << notLame;
    QTest::newRow("another library named as LAME") << "z/libmp3lame.so.0" << notLame;
}

// Builds the file for the row, drops it, and expects one message, no signal and an untouched
// program folder. The final branch handles the z row, so a new row needs a branch of its own
// before it.
void DropsTest::refusedDropsInstallNothing() {
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    const QByteArray lame = Bytes(SystemLame());
    const QString path = files_->filePath(fileName);
    // Some rows name a file in a subfolder, which has to exist before the file can be written.
    QDir().mkpath(QFileInfo(path).path());
    // An archive entry climbing out would land here, beside the program's folder.
    const QString escaped = QFileInfo(program_->path()).dir().filePath(QStringLiteral("libmp3lame.so.0"));
    // Removes a leftover of an earlier run, which would otherwise look like an escape. For a
    // program folder /tmp/p, the entry "../libmp3lame.so.0" would land at /tmp/libmp3lame.so.0,
    // the very path that the absolute row names.
    QFile::remove(escaped);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The archive also holds a well-placed copy of the library. One bad entry must refuse the
    // whole archive, not just be skipped.
    if (fileName == QLatin1String("slip.zip"))
        QVERIFY(MakeZip(path, {{"../libmp3lame.so.0", lame}, {"libmp3lame.so.0", lame}}));
    else if (fileName == QLatin1String("absolute.zip"))
        QVERIFY(MakeZip(path, {{"/tmp/libmp3lame.so.0", lame}}));
    else if (fileName == QLatin1String("link.zip"))
        QVERIFY(MakeZip(path, {{"libmp3lame.so.0", "/usr/lib/x86_64-linux-gnu/libmp3lame.so.0", true}}));
    else if (fileName == QLatin1String("other.zip"))
        QVERIFY(MakeZip(path, {{"lame.exe", "MZ"}, {"docs/readme.txt", "hello"}}));
    else if (fileName == QLatin1String("damaged.zip"))
        Write(path, "PK\x03\x04 this is not really a zip archive");
    else if (fileName == QLatin1String("text/libmp3lame.so.0"))
        Write(path, "I am a text file with the library's name\n");
    else if (fileName == QLatin1String("arm/libmp3lame.so.0"))
        Write(path, LameOfAnotherMachine());
    else if (fileName == QLatin1String("arm.zip"))
        QVERIFY(MakeZip(path, {{"libmp3lame.so.0", LameOfAnotherMachine()}}));
    else
        Write(path, Bytes(SystemLibrary("libz.so.1")));
    // The results of Write() are not looked at above, so this catches a file that could not be
    // made and names the row.
    QVERIFY2(QFileInfo::exists(path), qPrintable(tag));

    TKelvraRecordMainForm form(program_->path());
    QSignalSpy installed(&form.Drops(), &TDroppedUrlInterface::encoderInstalled);
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    std::unique_ptr<QMimeData> data(FileDrop(path));
    DropOn(form, data.get());
    QCOMPARE(driver.Texts(), QStringList{message});
    QCOMPARE(installed.count(), 0);
    QVERIFY(!QFileInfo::exists(installedLibrary()));
    QVERIFY(!QFileInfo::exists(escaped));
    // Lists the folder as a whole, so an unpacked entry or a partial copy under another name would
    // also be noticed, unless it is a hidden file, which this filter leaves out.
    QCOMPARE(QDir(program_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("libOstinEng.so")});
}

KR_QTEST_MAIN(DropsTest)
#include "tst_drops.moc"
