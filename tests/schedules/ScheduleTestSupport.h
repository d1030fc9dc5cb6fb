#pragma once
// Shared pieces of the schedule tests: a message sink that records, a time-zone scope, and items
// and lines to start from.
#include "ScheduleDateTime.h"
#include "ScheduleLine.h"
#include "ScheduleMessageSink.h"
#include "ScheduleRecord.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kr::schedules::test {

class RecordingSink : public ScheduleMessageSink {
  public:
    int ShowResourceMessage(const ResourceMessage& message) override {
        shown.push_back(message);
        return answer;
    }
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const auto& m : shown)
            numbers.push_back(m.number);
        return numbers;
    }

    std::vector<ResourceMessage> shown;
    int answer = kResultYes;
};

// Sets TZ for the scope and restores the previous zone afterwards.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

inline TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    const auto dt = EncodeDateTime({y, mo, d, h, mi, s, ms});
    EXPECT_TRUE(dt.has_value()) << y << "-" << mo << "-" << d;
    return dt.value_or(0);
}

// The moment (ms since the Unix epoch) at which the local wall clock of the current TZ reads the
// given time (a time that exists once).
inline std::int64_t EpochMsOfLocal(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm local{};
    local.tm_year = y - 1900;
    local.tm_mon = mo - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = mi;
    local.tm_sec = s;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

// A valid one-time item: "Morning Show", 5 March 2025 06:30 to 08:00, WAVE, nothing launched.
inline TScheduleRecord MorningShow() {
    TScheduleRecord r;
    r.ItemNumber = QStringLiteral("1");
    r.ScheduleName = QStringLiteral("Morning Show");
    r.RecordedFile = QStringLiteral("Morning Show - D20250305_H0630_D20250305_H0800");
    r.StartDateTime = DT(2025, 3, 5, 6, 30);
    r.StopDateTime = DT(2025, 3, 5, 8, 0);
    r.FrequencyStopDate = DT(2025, 4, 5);
    r.Frequency = QLatin1String(FrequencyText::kOneTimeOnly);
    r.Quality = QStringLiteral("CD");
    r.Stereo = true;
    r.DeviceName = QStringLiteral("Monitor of kr_speakers");
    return r;
}

// A line of `record` (as a new item) with some fields replaced.
inline QString LineWith(const TScheduleRecord& record,
                        std::initializer_list<std::pair<int, QString>> changes = {}) {
    ScheduleFields fields = ScheduleFieldsOf(NewItemLine(record));
    for (const auto& [n, value] : changes)
        fields[static_cast<std::size_t>(n - 1)] = value;
    return JoinFields(fields);
}

inline QString FileTime(TDateTime dt) {
    return FileTimeText(dt);
}

} // namespace kr::schedules::test
