#pragma once
// The schedule item as it travels between the grid, the entry dialog and the file writers, and the
// vocabularies of its status and frequency.
#include "ScheduleDateTime.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace kr::schedules {

struct TScheduleRecord {
    QString ItemNumber;
    QString ScheduleName;
    QString RecordedFile;
    TDateTime StartDateTime = 0;
    TDateTime StopDateTime = 0;
    TDateTime FrequencyStopDate = 0;
    QString Frequency;
    std::int32_t Status = 0;
    std::int32_t RecordSourceIndex = 0;
    QString Quality;
    bool Stereo = false;
    std::int32_t LaunchAction = 0;
    QString LaunchUrl;
    QString LaunchProgram;
    std::int32_t RecordAs = 0;
    QString EncoderName;
    std::int32_t EncoderFormatIndex = 0;
    std::int32_t WeekDays = 127;
    std::int32_t DeviceIndex = 0;
    QString DeviceName;
    std::int32_t AfterRecordAction = 0;

    friend bool operator==(const TScheduleRecord&, const TScheduleRecord&) = default;
};

// Status codes of an item (recording now is a separate flag of the grid row).
enum ScheduleStatus : std::int32_t {
    kStatusPending = 0,
    kStatusDone = 1,
    kStatusNotRecorded = 2,
    kStatusPartiallyRecorded = 3,
};

// Events written to the list file when an item's status changes (field 21).
namespace EventText {
inline constexpr char kRecordedSuccessfully[] = "Recorded Successfully";
inline constexpr char kUserAborted[] = "User Aborted";
inline constexpr char kRecording[] = "Recording";
inline constexpr char kPartiallyRecorded[] = "Partially Recorded";
inline constexpr char kNotRecorded[] = "Not Recorded";
inline constexpr char kScheduled[] = "Scheduled";
} // namespace EventText

// Status images of the main window's status icon list.
inline constexpr int kImageRecordingFirst = 20;
inline constexpr int kImageRecordingLast = 31;
inline constexpr int kImageError = 2;

// Field 8 as read: "COMPLETED"/"TRUE" done, "NOT_RECORDED", "PARTIALY_RECORDED", anything else pending.
std::int32_t StatusFromListField(QStringView field8);
// Field 8 as written for an event text (field 21 gets the event text itself).
QString ListFieldForEvent(QStringView eventText);
// "Pending", "Done", "Not Recorded", "Partially Recorded".
QString StatusText(std::int32_t status);
// Grid text back to a code; unknown text keeps pending.
std::int32_t StatusFromText(QStringView text);
int StatusImageIndex(std::int32_t status);

enum class Frequency { OneTimeOnly, Daily, Weekly, Monthly, WeekDays, Unknown };
namespace FrequencyText {
inline constexpr char kOneTimeOnly[] = "One Time Only";
inline constexpr char kDaily[] = "Daily";
inline constexpr char kWeekly[] = "Weekly";
inline constexpr char kMonthly[] = "Monthly";
inline constexpr char kWeekDays[] = "Week Days";
} // namespace FrequencyText
// Frequency names compare without regard to letter case.
Frequency FrequencyOf(QStringView text);
bool IsPeriodic(QStringView frequencyText);

} // namespace kr::schedules
