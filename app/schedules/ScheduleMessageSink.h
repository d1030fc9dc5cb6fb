#pragma once
// How the schedule logic shows its messages. The program implements the sink with its message
// helpers (string table, "Error Code: %d", application title as caption); tests record.
#include <QString>
#include <QStringList>

namespace kr::schedules {

// Message-box flags: the low four bits choose the buttons, the next four the icon.
namespace MessageFlags {
inline constexpr unsigned kOk = 0;
inline constexpr unsigned kYesNo = 4;
inline constexpr unsigned kIconError = 16;
inline constexpr unsigned kIconQuestion = 32;
inline constexpr unsigned kIconWarning = 48;
} // namespace MessageFlags

// Dialog results.
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;

// Numbers of the string resources the schedule logic shows or returns.
enum ScheduleMessageNumber : int {
    kMsgPathTooLong = 3,
    kMsgLowMemory = 12,
    kMsgCannotAddItem = 15,
    kMsgProgramTextTooLong = 29,
    kMsgDailyTooLong = 30,
    kMsgNoItemNumber = 31,
    kMsgNoName = 32,
    kMsgSpecialCharacters = 33,
    kMsgFileExists = 34,
    kMsgNoStart = 35,
    kMsgNoStop = 36,
    kMsgNoFrequency = 37,
    kMsgNoWeekDays = 38,
    kMsgNoSetting1 = 39,
    kMsgNoSetting2 = 40,
    kMsgNoSetting3 = 41,
    kMsgNoSetting4 = 42,
    kMsgNoCodecName = 43,
    kMsgNoBitrate = 44,
    kMsgNoRecordAs = 45,
    kMsgNoSetting5 = 46,
    kMsgNameExists = 47,
    kMsgStopDateBeforeStart = 48,
    kMsgStopTimeNotLater = 49,
    kMsgFrequencyStopTooSoon = 50,
    kMsgTooLong1000Hours = 51,
    kMsgNoProgramPath = 54,
    kMsgProgramMissing = 55,
    kMsgNoUrl = 56,
    kMsgNoLaunchOption = 57,
    kMsgWeeklyTooLong = 58,
    kMsgListFileMissing = 68,
    kMsgCannotGetItem = 162,
    kMsgItemNotInFile = 163,
    kMsgCannotWriteList = 164,
    kMsgCannotReadList = 165,
    kMsgAddStartPassed = 182,
    kMsgAddStopPassed = 183,
    kMsgSetStartPassed = 185,
    kMsgSetStopPassed = 186,
    kMsgStartTooClose = 190,
    kMsgNameTooLong = 194,
};

struct ResourceMessage {
    int number = 0;
    QStringList arguments; // fill the "%s" / "%d" placeholders in order
    unsigned flags = MessageFlags::kOk | MessageFlags::kIconError;
    bool appendCode = false; // append "Error Code: %d" filled with the number
};

class ScheduleMessageSink {
  public:
    virtual ~ScheduleMessageSink() = default;
    // Shows the message and returns the dialog result (kResultYes / kResultNo for questions).
    virtual int ShowResourceMessage(const ResourceMessage& message) = 0;
};

} // namespace kr::schedules
