#pragma once
// Which schedule items are accepted: the checks of a complete 22-field line, run when the list is
// loaded (a failing item is kept but marked as erroneous) and when the entry dialog finishes (a
// failing item is refused), and the start-spacing warning of the dialog.
#include "ScheduleDateTime.h"
#include "ScheduleGridRows.h"
#include "ScheduleMessageSink.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace kr::schedules {

enum class ValidationMode : int { Load = 0, Add = 1, Change = 3 };

struct ValidationResult {
    int code = 0;       // 0 or the number of the message to show
    QString itemNumber; // field 1, for the message's placeholder
    QString otherItem;  // code 47: the item number of the item that bears the name
};

// Names may not contain these (message 33); the plain hyphen is allowed.
bool HasSpecialCharacters(QStringView name);

class ScheduleValidator {
  public:
    using Clock = std::function<TDateTime()>;

    // `defaultRecordingFolder` ends with "/"; the clock gives the local time for the past-time checks.
    ScheduleValidator(const ScheduleGridRows& grid, QString defaultRecordingFolder,
                      ScheduleMessageSink& messages, Clock clock = NowLocal);

    // `editedRow` is the grid row of the item being changed (excluded from the name check), -1 otherwise.
    ValidationResult ValidateScheduleLine(QStringView line, bool checkPastTimes, int editedRow,
                                          ValidationMode mode, bool skipFileCheck) const;
    // Shows a failing result with the warning icon, the item number (code 47: the other item's)
    // and the code appended.
    void ShowValidationMessage(const ValidationResult& result) const;
    // Asks message 190 for every other live row that starts within the same minute less than six
    // seconds apart; false when the user answers No.
    bool ConfirmStartSpacing(int editedRow, TDateTime start) const;

  private:
    const ScheduleGridRows& grid_;
    QString defaultRecordingFolder_;
    ScheduleMessageSink& messages_;
    Clock clock_;
};

} // namespace kr::schedules
