/*
 * Finds names that no grid row carries yet by testing candidates against the grid until one is
 * free. Schedule names count up after a hyphen, while recorded file names get a spaced number
 * after their stem.
 */
#include "ScheduleNames.h"

#include "ScheduleLine.h"

namespace kr::schedules {

namespace {

bool NameTaken(const ScheduleGridRows& grid, const QString& name) {
    return grid.FindRowByName(name, -1) != 0;
}

// The decimal text plus one, however many digits it has (leading zeros dropped).
QString Incremented(QString digits) {
    // The last digit is always kept, so "00" becomes "0" and then "1".
    qsizetype firstSignificant = 0;
    while (firstSignificant < digits.size() - 1 && digits[firstSignificant] == u'0')
        ++firstSignificant;
    digits = digits.mid(firstSignificant);
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    // Reached only when all digits were 9: "99" has become "00" and gives "100".
    return u'1' + digits;
}

} // namespace

QString MakeUniqueName(const ScheduleGridRows& grid, const QString& name) {
    QString candidate = name;
    int counter = 0;
    while (NameTaken(grid, candidate)) {
        // The first hyphen decides. "Show-09" goes to "Show-10", but "A-B" has the tail "B" and
        // goes to "A-B-1", then "A-B-2", built from the original name each time.
        const qsizetype hyphen = candidate.indexOf(u'-');
        const QString tail = hyphen < 0 ? QString() : candidate.mid(hyphen + 1);
        if (!tail.isEmpty() && IsAllDigits(tail))
            candidate = candidate.left(hyphen + 1) + Incremented(tail);
        else
            candidate = name + u'-' + QString::number(++counter);
    }
    return candidate;
}

QString RecordedFileBaseName(const ScheduleGridRows& grid, const QString& scheduleName, TDateTime start,
                             TDateTime stop) {
    const QString stem = RecordedFileStem(scheduleName, start, stop);
    if (!NameTaken(grid, stem))
        return stem;
    for (int n = 1;; ++n) {
        const QString numbered = stem + QStringLiteral(" - ") + QString::number(n);
        if (!NameTaken(grid, numbered))
            return numbered;
    }
}

} // namespace kr::schedules
