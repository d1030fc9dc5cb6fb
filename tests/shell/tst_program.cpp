// The program as the user starts it: one instance per user, a second start handing over to the
// first, a crashed first instance not blocking the next start, and closing on a termination
// request with the preferences saved, also while a start-up message shows; the splash first.
#include "CustomMessageUnit.h"
#include "EndRequest.h"
#include "KelvraRecordMain.h"
#include "MainUnit.h"
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>

namespace {

// A program's folder holding the program with the libraries it loads.
QString ProgramInItsFolder() {
    return QStringLiteral(KR_PROGRAM_FOLDER "/KelvraRecord");
}

// Starts the program and waits until it is the first instance and has finished its start-up.
bool StartFirstInstance(QProcess& program) {
    program.setProgram(ProgramInItsFolder());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    if (!program.waitForStarted(10000))
        return false;
    // Answers only once it listens; the start-up then runs on into the event loop.
    return SingleInstance::HandOver(20000);
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { ForgetUser(); }

    void onlyOneInstanceClaims();
    void secondStartHandsOverAndEnds();
    void strangersMessagesAreIgnored();
    void crashedFirstInstanceDoesNotBlockTheNext();
    void terminationClosesTheProgramLikeASessionEnd();
    void splashShowsBeforeTheMainWindowIsBuilt();
    void endRequestClosesEveryDialogThatOpens();
    void terminationEndsAStartUpHeldByAMessage_data();
    void terminationEndsAStartUpHeldByAMessage();
};

void ProgramTest::onlyOneInstanceClaims() {
    {
        SingleInstance first;
        QVERIFY(first.Claim());
        SingleInstance second;
        QVERIFY(!second.Claim());
        QVERIFY(QFileInfo::exists(SingleInstance::ServerName()));
        QCOMPARE(QFileInfo(SingleInstance::ServerName()).path(), TestHome() + QStringLiteral("/runtime"));
        // Only this user may connect.
        QCOMPARE(QFileInfo(SingleInstance::ServerName()).permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
    }
    SingleInstance later;
    QVERIFY(later.Claim());
}

void ProgramTest::secondStartHandsOverAndEnds() {
    SingleInstance first;
    QVERIFY(first.Claim());
    QSignalSpy handedOver(&first, &SingleInstance::handOverReceived);

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(ProgramInItsFolder(), {});
    QVERIFY(second.waitForStarted(10000));
    // The first instance answers from its event loop while the second one waits.
    QTRY_COMPARE_WITH_TIMEOUT(handedOver.count(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 15000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second start touched no settings.
    QVERIFY(!QFileInfo::exists(SettingsFilePath()));
}

void ProgramTest::strangersMessagesAreIgnored() {
    SingleInstance first;
    QVERIFY(first.Claim());
    QSignalSpy handedOver(&first, &SingleInstance::handOverReceived);
    QLocalSocket wrongLine;
    wrongLine.connectToServer(SingleInstance::ServerName());
    QVERIFY(wrongLine.waitForConnected(2000));
    wrongLine.write("VM KELVRA RECORD MSG SHOW EVERYTHING\n");
    QLocalSocket flood;
    flood.connectToServer(SingleInstance::ServerName());
    QVERIFY(flood.waitForConnected(2000));
    flood.write(QByteArray(4096, 'x'));
    QTRY_COMPARE(wrongLine.state(), QLocalSocket::UnconnectedState);
    QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(handedOver.count(), 0);
    QVERIFY(SingleInstance::HandOver(2000));
    QTRY_COMPARE(handedOver.count(), 1);
}

void ProgramTest::crashedFirstInstanceDoesNotBlockTheNext() {
    QProcess crashing;
    QVERIFY(StartFirstInstance(crashing));
    ::kill(static_cast<pid_t>(crashing.processId()), SIGKILL);
    QVERIFY(crashing.waitForFinished(10000));
    QVERIFY(QFileInfo::exists(SingleInstance::ServerName())); // left behind by the crash

    SingleInstance next;
    QVERIFY(next.Claim());
    QSignalSpy handedOver(&next, &SingleInstance::handOverReceived);
    QVERIFY(SingleInstance::HandOver(2000));
    QTRY_COMPARE(handedOver.count(), 1);
}

void ProgramTest::terminationClosesTheProgramLikeASessionEnd() {
    QProcess program;
    QVERIFY(StartFirstInstance(program));
    QProcess second;
    second.start(ProgramInItsFolder(), {});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(program.state(), QProcess::Running);

    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // A normal end saves the preferences, marker last.
    bool marker = false;
    QCOMPARE(ReadSettingBool(settings::kRootSection, settings::kNotFirstRun, marker), int(SettingOk));
    QVERIFY(marker);
    QVERIFY(!QFileInfo::exists(SingleInstance::ServerName()));
}

// Notes, in order, the splash being shown, the first event the main window receives (its
// construction sends it some) and every other window that shows.
class StartOrder : public QObject {
  public:
    QStringList seen;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (qobject_cast<TKelvraRecordMainForm*>(watched) && !seen.contains("main window"))
            seen << "main window";
        // Any other window that shows (a parentless page of a dialog, say) flashes on the screen.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && watched->objectName() != QLatin1String("AboutForm"))
            seen << "window " + watched->objectName();
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("AboutForm") &&
            !seen.contains("splash")) {
            seen << "splash";
            const auto* splash = static_cast<QWidget*>(watched);
            // The splash's window type tells it apart from the main window, which has the same title.
            if (splash->windowType() != Qt::SplashScreen)
                seen << "splash of the wrong window type";
        }
        return false;
    }
};

void ProgramTest::splashShowsBeforeTheMainWindowIsBuilt() {
    StartOrder order;
    qApp->installEventFilter(&order);
    SingleInstance instance;
    QVERIFY(instance.Claim());
    TerminationSignals termination;
    DialogDriver driver;
    driver.Answer(mb::ResultOk); // message 124: this folder has no engine
    const int exitCode =
        RunKelvraRecord(instance, termination, QFileInfo(QStringLiteral(KR_NO_ENGINE_PROGRAM)).path());
    qApp->removeEventFilter(&order);
    QCOMPARE(exitCode, 1);
    QCOMPARE(driver.Seen().size(), 1);
    // The splash first, before the main window is built; no other window than the start-up message.
    QCOMPARE(order.seen, (QStringList{"splash", "main window", "window ResourceMessageBox"}));
}

// Any modal dialog or popup menu, open at the request or opened after it, gives way at once, and
// messages no longer wait for an answer.
void ProgramTest::endRequestClosesEveryDialogThatOpens() {
    EndRequest end;
    QSignalSpy requested(&end, &EndRequest::requested);
    QDialog settings;
    QTimer::singleShot(100, &end, &EndRequest::Request);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(settings.exec(), int(QDialog::Rejected));
    QCOMPARE(requested.count(), 1);

    // Opened after the request: a further dialog and a menu close again by themselves.
    QDialog later;
    QCOMPARE(later.exec(), int(QDialog::Rejected));
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    QTimer::singleShot(10000, &menu, &QMenu::close); // a safety net: the test fails, it does not hang
    menu.exec(QPoint(10, 10));
    // Messages answer with their default without showing.
    QCOMPARE(ShowResourceMessage(155, {}, mb::ResultNo, false, QStringLiteral("t"), mb::YesNo),
             int(mb::ResultNo));
    QVERIFY2(clock.elapsed() < 8000, "a dialog waited after the request to end");
    end.Request(); // a second request changes nothing
    QCOMPARE(requested.count(), 1);
    SetMessagesUnattended(false);
}

void ProgramTest::terminationEndsAStartUpHeldByAMessage_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("signal");
    // Message 124 (OK only): the engine library is missing.
    QTest::newRow("missing engine, SIGTERM")
        << QStringLiteral(KR_NO_ENGINE_PROGRAM) << QByteArray() << SIGTERM;
    QTest::newRow("missing engine, SIGINT") << QStringLiteral(KR_NO_ENGINE_PROGRAM) << QByteArray() << SIGINT;
    // Message 1 (Yes or No): the settings of a known user are damaged.
    QTest::newRow("damaged settings, SIGTERM")
        << ProgramInItsFolder() << QByteArray("[General]\nnot%20first%20run=1\n[Messages\n\x03\x04 lost\n")
        << SIGTERM;
}

void ProgramTest::terminationEndsAStartUpHeldByAMessage() {
    QFETCH(QString, program);
    QFETCH(QByteArray, settings);
    QFETCH(int, signal);
    if (!settings.isEmpty()) {
        QDir().mkpath(QFileInfo(SettingsFilePath()).path());
        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    QProcess starting;
    starting.setProgram(program);
    starting.setProcessChannelMode(QProcess::ForwardedChannels);
    starting.start();
    QVERIFY(starting.waitForStarted(10000));
    // The instance answers a second start only from an event loop: here the message's own.
    QVERIFY(SingleInstance::HandOver(20000));
    QTest::qWait(300);
    QCOMPARE(starting.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(starting.processId()), signal);
    QVERIFY2(starting.waitForFinished(8000), "the message kept the program from ending");
    QCOMPARE(starting.exitStatus(), QProcess::NormalExit);
    QCOMPARE(starting.exitCode(), 1); // a start-up that did not finish
    if (!settings.isEmpty())          // a start-up that failed leaves the settings as they were
        QCOMPARE(QFileInfo(SettingsFilePath()).size(), qint64(settings.size()));
    QVERIFY(!QFileInfo::exists(SingleInstance::ServerName()));
}

KR_QTEST_MAIN(ProgramTest)
#include "tst_program.moc"
