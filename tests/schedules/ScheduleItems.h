#pragma once
// Schedule items and list files for the window tests that start the real main window over a
// schedule list in the user's data folder.
#include "ScheduleDateTime.h"
#include "ScheduleListFile.h"
#include "ScheduleRecord.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace kr::schedules::test {

// A one-hour item at 10:00, `daysAhead` days from today (negative: in the past), recording CD
// quality in stereo from the test sound server's microphone.
inline TScheduleRecord PendingItem(int number, const QString& name, const QString& frequency, int daysAhead) {
    const TDateTime start = DateOf(NowLocal()) + daysAhead + 10.0 / 24;
    TScheduleRecord r;
    r.ItemNumber = QString::number(number);
    r.ScheduleName = name;
    r.StartDateTime = start;
    r.StopDateTime = start + 1.0 / 24;
    r.FrequencyStopDate = DateOf(start) + (IsPeriodic(frequency) ? 30 : 0);
    r.Frequency = frequency;
    r.Quality = QStringLiteral("CD");
    r.Stereo = true;
    r.DeviceName = QStringLiteral("KR_Microphone");
    return r;
}

// Replaces the schedule list in the user's data folder with these lines.
inline void WriteScheduleList(const QStringList& lines) {
    QVERIFY(QDir().mkpath(DefaultScheduleDataFolder()));
    QFile file(DefaultScheduleDataFolder() + u'/' + QLatin1String(kScheduleListFileName));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines)
        file.write(line.toUtf8() + "\r\n");
}

} // namespace kr::schedules::test
