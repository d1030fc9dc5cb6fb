/*
 * Translates a schedule item's status and frequency between the words of the list file, the words
 * shown in the grid and the codes used in memory. List file words and frequency names match in any
 * letter case, while the grid's status words must be spelled just as StatusText gives them. Text
 * outside a vocabulary does not fail: it falls back to pending for a status and to Unknown for a
 * frequency.
 */
#include "ScheduleRecord.h"

namespace kr::schedules {

namespace {

bool SameText(QStringView a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

std::int32_t StatusFromListField(QStringView field8) {
    if (SameText(field8, "COMPLETED") || SameText(field8, "TRUE"))
        return kStatusDone;
    if (SameText(field8, "NOT_RECORDED"))
        return kStatusNotRecorded;
    if (SameText(field8, "PARTIALY_RECORDED"))
        return kStatusPartiallyRecorded;
    return kStatusPending;
}

// The words must survive the way back through StatusFromListField: TRUE reads as done, so a
// recording the user aborted counts as done, while FALSE and PENDING both read as pending.
QString ListFieldForEvent(QStringView eventText) {
    if (SameText(eventText, EventText::kRecordedSuccessfully) || SameText(eventText, EventText::kUserAborted))
        return QStringLiteral("TRUE");
    if (SameText(eventText, EventText::kRecording))
        return QStringLiteral("FALSE");
    // "PARTIALY" with one L is the stored spelling that older lists carry.
    if (SameText(eventText, EventText::kPartiallyRecorded))
        return QStringLiteral("PARTIALY_RECORDED");
    if (SameText(eventText, EventText::kNotRecorded))
        return QStringLiteral("NOT_RECORDED");
    return QStringLiteral("PENDING");
}

QString StatusText(std::int32_t status) {
    switch (status) {
    case kStatusDone:
        return QStringLiteral("Done");
    case kStatusNotRecorded:
        return QStringLiteral("Not Recorded");
    case kStatusPartiallyRecorded:
        return QStringLiteral("Partially Recorded");
    default:
        return QStringLiteral("Pending");
    }
}

std::int32_t StatusFromText(QStringView text) {
    if (text == u"Done")
        return kStatusDone;
    if (text == u"Not Recorded")
        return kStatusNotRecorded;
    if (text == u"Partially Recorded")
        return kStatusPartiallyRecorded;
    return kStatusPending;
}

int StatusImageIndex(std::int32_t status) {
    switch (status) {
    case kStatusDone:
        return 1;
    case kStatusNotRecorded:
        return 2;
    case kStatusPartiallyRecorded:
        return 35;
    default:
        return 32;
    }
}

Frequency FrequencyOf(QStringView text) {
    if (SameText(text, FrequencyText::kOneTimeOnly))
        return Frequency::OneTimeOnly;
    if (SameText(text, FrequencyText::kDaily))
        return Frequency::Daily;
    if (SameText(text, FrequencyText::kWeekly))
        return Frequency::Weekly;
    if (SameText(text, FrequencyText::kMonthly))
        return Frequency::Monthly;
    if (SameText(text, FrequencyText::kWeekDays))
        return Frequency::WeekDays;
    return Frequency::Unknown;
}

// Whatever is not the one-time name counts as periodic, so an empty or unknown text gives true
// here although FrequencyOf gives Unknown for it.
bool IsPeriodic(QStringView frequencyText) {
    return !SameText(frequencyText, FrequencyText::kOneTimeOnly);
}

} // namespace kr::schedules
