// The rules for a recording's files: type by extension, the playback set beside a WMA recording,
// deleting a recording with its companions; and the position and jump arithmetic of the panel.
#include "PlaybackControl.h"
#include "RecordingFileNames.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// QTest pairs each slot whose name ends in _data with the slot of the same name and runs the
// latter once for every row. The functions under test are free or static, so no state passes from
// one case to the next; cases that need files make their own temporary folder.
class PlaybackFilesTest : public QObject {
    Q_OBJECT
  private slots:
    void positionDisplay_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("digits");
        QTest::newRow("zero") << qint64(0) << "0000000";
        // The display cuts to whole seconds. Rounding 59999 ms would give a full minute, 0000100.
        QTest::newRow("just under a minute") << qint64(59999) << "0000059";
        QTest::newRow("one hour") << qint64(3600000) << "0010000";
        QTest::newRow("1:02:03") << qint64(3723000) << "0010203";
        // 1000LL makes the product 64 bits wide, since 3,600,000,000 does not fit a 32-bit int.
        // The extra 61000 ms are 1 minute and 1 second, so 1000, 01 and 01 give eight digits
        // instead of the usual seven.
        QTest::newRow("more than 999 hours keeps every digit")
            << qint64(1000LL * 3600000 + 61000) << "10000101";
    }
    void positionDisplay() {
        QFETCH(qint64, ms);
        QFETCH(QString, digits);
        QCOMPARE(FormatMilliseconds(ms), digits);
    }

    void jumpsMoveATenthAndStayInside_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("forward");
        QTest::addColumn<int>("backward");
        QTest::newRow("start") << 0 << 10 << 0;
        QTest::newRow("middle") << 50 << 60 << 40;
        // With a maximum of 100, 95 + 10 would be 105, and the result is held at 99, one short of
        // the maximum. Going back has room, so it gives the full 85.
        QTest::newRow("near the end never reaches the maximum") << 95 << 99 << 85;
        QTest::newRow("near the start never goes below 0") << 5 << 15 << 0;
    }
    void jumpsMoveATenthAndStayInside() {
        QFETCH(int, position);
        QFETCH(int, forward);
        QFETCH(int, backward);
        QCOMPARE(PlaybackControl::ForwardTarget(position, 100), forward);
        QCOMPARE(PlaybackControl::RewindTarget(position, 100), backward);
    }

    void typeByExtension_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("recordAs");
        QTest::addColumn<int>("type");
        QTest::newRow("wav") << "/a/b.wav" << 0 << int(AudioFileType::Wave);
        QTest::newRow("MP3 upper case") << "/a/b.MP3" << 1 << int(AudioFileType::Mp3);
        QTest::newRow("Wma mixed case") << "/a/b.Wma" << 2 << int(AudioFileType::Wma);
        // An unknown extension shares the number 0 with wav, so only AudioFileTypeOf tells the two
        // apart.
        QTest::newRow("other") << "/a/b.ogg" << 0 << int(AudioFileType::Unknown);
        // Here "wav" is the whole file name with no dot before it, so it does not count as an
        // extension.
        QTest::newRow("none") << "/a/wav" << 0 << int(AudioFileType::Unknown);
    }
    void typeByExtension() {
        QFETCH(QString, path);
        QFETCH(int, recordAs);
        QFETCH(int, type);
        QCOMPARE(RecordAsFromExtension(path), recordAs);
        QCOMPARE(int(AudioFileTypeOf(path)), type);
    }

    void playbackSetListsHeaderAndRecording() {
        QTemporaryDir dir;
        const QString recording = dir.filePath(QStringLiteral("Show one.WMA"));
        QCOMPARE(HeaderFileOf(recording), dir.filePath(QStringLiteral("Show one.KR.HDR")));
        const QString set = PlaybackSetOf(recording);
        QCOMPARE(set, dir.filePath(QStringLiteral("Show one.plst")));
        // The set exists already when WritePlaybackSet is called, so the writer has to replace it:
        // text added at the end would fail the comparison of the whole file below.
        QFile old(set);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a much longer stale set that must not survive the rewrite\r\n\r\n\r\n");
        old.close();
        QVERIFY(WritePlaybackSet(set, {recording}, QStringLiteral(".KR.HDR")));
        QFile written(set);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(),
                 (dir.filePath(QStringLiteral("Show one.KR.HDR")) + "\r\n" + recording + "\r\n").toUtf8());
    }

    void playbackSetInAReadOnlyFolderFails() {
        QTemporaryDir dir;
        WithoutOverrideRights rights;
        // A process that may override permission bits would write into the folder all the same,
        // and the failure expected below could not happen.
        if (!rights.Effective())
            QSKIP("permission checks cannot be made to apply");
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!WritePlaybackSet(dir.filePath(QStringLiteral("x.plst")),
                                  {dir.filePath(QStringLiteral("x.wma"))}, QStringLiteral(".KR.HDR")));
        // The owner gets the write permission back before QTemporaryDir removes the folder at the
        // end of the scope.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void deletingARecordingTakesItsCompanions_data() {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("wma") << "rec.wma" << QStringList{"rec.wma", "rec.KR.HDR", "rec.plst"}
                             << QStringList{"rec.wav", "other.KR.HDR"};
        // rec.KR.HDR and rec.plst share the base name but belong to rec.wma, so deleting the wav
        // must leave them alone.
        QTest::newRow("wav keeps the header of a namesake")
            << "rec.wav" << QStringList{"rec.wav"} << QStringList{"rec.wma", "rec.KR.HDR", "rec.plst"};
    }
    void deletingARecordingTakesItsCompanions() {
        QFETCH(QString, recording);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        // Both lists are created first, so a missing file afterwards was really deleted and a
        // present one was really spared.
        for (const QString& name : deleted + kept) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DeleteRecordingFiles(dir.filePath(recording));
        for (const QString& name : deleted)
            QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }
};

KR_QTEST_MAIN(PlaybackFilesTest)
#include "tst_playbackfiles.moc"
