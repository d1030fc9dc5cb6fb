// The program as the user starts it: one instance per user, a second start handing over to the
// first, a crashed first instance not blocking the next start, and closing on a termination
// request with the preferences saved.
#include "SettingsStore.h"
#include "ShellTestSupport.h"
#include "SingleInstance.h"

#include <QFileInfo>
#include <QLocalSocket>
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

KR_QTEST_MAIN(ProgramTest)
#include "tst_program.moc"
