/*
 * Turns stored settings into the choices for one recording and supplies small stateless helpers
 * for clip names, type codes, elapsed text and engine times. A caller first fills a
 * TInstantRecord, then derives the extension and engine type from its RecordAs code, and uses that
 * extension to number the clip. The results depend on the arguments, the settings store and, for
 * numbering, the present contents of the folder.
 */
#include "InstantRecord.h"

#include "ScheduleLine.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void ReadRecordSettings(TInstantRecord& record, bool songGrabber, int selectedSource, int sourceCount) {
    using namespace settings;
    record = TInstantRecord{};
    record.RecordSourceIndex = -1;
    ReadSettingInteger(kRecordSettingSection, kRecSource, record.RecordSourceIndex);
    // A negative index gives way to the mixer's selection. If that is -1 too, or the index is not
    // below sourceCount, 0 is used, even when there are no sources at all.
    if (record.RecordSourceIndex < 0)
        record.RecordSourceIndex = selectedSource;
    if (record.RecordSourceIndex < 0 || record.RecordSourceIndex >= sourceCount)
        record.RecordSourceIndex = 0;
    record.Quality = QStringLiteral("CD");

    int32_t mp3 = 0, wma = 0;
    if (songGrabber) {
        record.Stereo = false;
        ReadSettingBool(kSongGrabberSection, kGrabStereo, record.Stereo);
        ReadSettingString(kSongGrabberSection, kGrabEncoderName, record.EncoderName);
        ReadSettingInteger(kSongGrabberSection, kGrabSelectedFormat, record.EncoderFormatIndex);
        ReadSettingInteger(kSongGrabberSection, kGrabRecordAsMp3, mp3);
        ReadSettingInteger(kSongGrabberSection, kGrabRecordAsWma, wma);
    } else {
        record.Stereo = true;
        ReadSettingBool(kRecordSettingSection, kRecStereo, record.Stereo);
        ReadSettingString(kEncoderSection, kEncoderName, record.EncoderName);
        ReadSettingInteger(kEncoderSection, kSelectedFormat, record.EncoderFormatIndex);
        ReadSettingInteger(kRecordAsSection, kRecordAsMp3, mp3);
        ReadSettingInteger(kRecordAsSection, kRecordAsWma, wma);
    }
    record.RecordAs = RecordAsFromFlags(mp3, wma);
}

int32_t RecordAsFromFlags(int32_t mp3, int32_t wma) {
    return mp3 != 0 ? 1 : (wma != 0 ? 2 : 0);
}

QString NextNumberedFileName(const QString& folder, const QString& prefix, const QString& extension) {
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');
    const QDir dir(base);
    qint64 highest = 0;
    const QStringList names =
        dir.entryList({prefix + QLatin1Char('*') + extension}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // The length test leaves at least one character between prefix and extension, so the mid()
        // below never gets a negative length.
        if (!name.startsWith(prefix) || !name.endsWith(extension) ||
            name.size() <= prefix.size() + extension.size())
            continue;
        const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - extension.size());
        bool isNumber = false;
        const qint64 number = digits.toLongLong(&isNumber, 10);
        // Gaps are not refilled: with 003 and 007 present the next name gets 008. Text that is not
        // a number is ignored.
        if (isNumber && number > highest)
            highest = number;
    }
    return base + prefix + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0')) + extension;
}

QString ExtensionOfRecordAs(int32_t recordAs) {
    return kr::schedules::RecordedFileExtension(recordAs);
}

int32_t EngineTypeOfRecordAs(int32_t recordAs) {
    // The engine's codes for 1 and 2 are the reverse of the record-as codes; any other value means
    // 0.
    switch (recordAs) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

QString FormatElapsed(qint64 seconds) {
    // Negative spans show as zero. 3725 seconds gives 1 hour, 62 % 60 = 2 minutes and 5 seconds:
    // "001:02:05".
    seconds = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 3, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool ToSystemTime(const QDateTime& local, kr::SYSTEMTIME& out) {
    if (!local.isValid())
        return false;
    const QDate date = local.date();
    const QTime time = local.time();
    // SYSTEMTIME covers these years only. Both refusals come before the first write, so `out` is
    // unchanged on failure.
    if (date.year() < 1601 || date.year() > 30827)
        return false;
    out.wYear = static_cast<uint16_t>(date.year());
    out.wMonth = static_cast<uint16_t>(date.month());
    // Qt numbers Monday 1 to Sunday 7, while SYSTEMTIME has Sunday as 0; 7 % 7 gives that 0.
    out.wDayOfWeek = static_cast<uint16_t>(date.dayOfWeek() % 7);
    out.wDay = static_cast<uint16_t>(date.day());
    out.wHour = static_cast<uint16_t>(time.hour());
    out.wMinute = static_cast<uint16_t>(time.minute());
    out.wSecond = static_cast<uint16_t>(time.second());
    out.wMilliseconds = static_cast<uint16_t>(time.msec());
    return true;
}
