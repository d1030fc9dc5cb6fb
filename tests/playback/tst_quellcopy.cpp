// Quellcopy: a byte-for-byte copy between paths with blanks; a target folder this user cannot
// write goes through pkexec (a stand-in that records how it was asked) with the paths as separate
// arguments; wrong arguments and a missing source fail.
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// `asNobody` runs it as the user nobody, for whom folder permissions apply.
int Run(const QStringList& args,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        bool asNobody = false) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (asNobody)
        process.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534",
                                                             "--clear-groups", QStringLiteral(KR_QUELLCOPY)} +
                                                     args);
    else
        process.start(QStringLiteral(KR_QUELLCOPY), args);
    process.waitForFinished(30000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class QuellcopyTest : public QObject {
    Q_OBJECT
  private slots:
    void copiesByteForByte() {
        QTemporaryDir dir;
        QByteArray content;
        for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
            content.append(char(i * 7));
        const QString source = dir.filePath(QStringLiteral("my recording.wav"));
        QVERIFY(Write(source, content));
        QDir().mkpath(dir.filePath(QStringLiteral("target folder")));
        const QString target = dir.filePath(QStringLiteral("target folder/copy of it.wav"));
        QCOMPARE(Run({source, target}), 0);
        QVERIFY(Bytes(target) == content);
        QCOMPARE(
            QDir(dir.filePath(QStringLiteral("target folder"))).entryList(QDir::Files | QDir::Hidden).size(),
            1);
    }

    void failures() {
        QTemporaryDir dir;
        QCOMPARE(Run({dir.filePath(QStringLiteral("absent.wav")), dir.filePath(QStringLiteral("x.wav"))}), 1);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.wav"))));
        QCOMPARE(Run({dir.filePath(QStringLiteral("only one"))}), 2);
    }

    void unwritableFolderGoesThroughPkexec() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("a b.wav"));
        QVERIFY(Write(source, "data"));
        const QString locked = dir.filePath(QStringLiteral("locked folder"));
        QDir().mkpath(locked);
        // The stand-in records its arguments, one a line, and refuses as a dismissed prompt does.
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString log = dir.filePath(QStringLiteral("pkexec.log"));
        QVERIFY(Write(
            bin + QStringLiteral("/pkexec"),
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit 126\n")
                .arg(log)
                .toUtf8()));
        QFile::setPermissions(bin + QStringLiteral("/pkexec"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));

        // A writable folder never asks.
        QCOMPARE(Run({source, dir.filePath(QStringLiteral("fine.wav"))}, environment), 0);
        QVERIFY(!QFile::exists(log));

        // Root writes every folder: the locked case runs as nobody, who may read but not write here.
        const bool root = ::geteuid() == 0;
        const auto everyone = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther;
        for (const QString& path : {dir.path(), locked, bin})
            QFile::setPermissions(path, everyone);
        QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(bin + QStringLiteral("/pkexec"), everyone);
        QFile::setPermissions(dir.path(), everyone | QFile::WriteOwner | QFile::WriteOther); // the log
        const QString target = locked + QStringLiteral("/copy.wav");
        QCOMPARE(Run({source, target}, environment, root), 126);
        QFile::setPermissions(locked, everyone | QFile::WriteOwner);
        const QStringList asked = QString::fromUtf8(Bytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(asked.size(), 4);
        QCOMPARE(asked[0], QStringLiteral(KR_QUELLCOPY));
        QCOMPARE(asked.mid(1), (QStringList{QStringLiteral("--elevated"), source, target}));
        QVERIFY(!QFile::exists(target));
    }
};

KR_QTEST_MAIN(QuellcopyTest)
#include "tst_quellcopy.moc"
