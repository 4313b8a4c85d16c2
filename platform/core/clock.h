// The wall clock: the device's local date and time, injectable so that tests
// and input scripts can set and move it. Local time is a plain calendar value
// (no time zone attached), which is what the game stores and compares.
//
// Text form of a moment: "YYYY-MM-DD HH:MM:SS", whole seconds, independent of
// the device locale, so a stored moment always parses back.
#pragma once

#include <date/date.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using LocalTime = date::local_time<std::chrono::microseconds>;
using LocalSeconds = date::local_seconds;

// The moments the text form holds and reads back: four-digit years.
inline constexpr LocalSeconds kEarliestLocalTime{date::local_days{date::year{0} / 1 / 1}};
// Summed in seconds: where long is 32 bits wide (the browser build), hours
// and minutes count in long, and the days in minutes would overflow.
inline constexpr LocalSeconds kLatestLocalTime{LocalSeconds{date::local_days{date::year{9999} / 12 / 31}} +
                                               std::chrono::seconds{23 * 3600 + 59 * 60 + 59}};

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual LocalTime now() const = 0;
};

// The operating system's clock in the machine's time zone.
class SystemWallClock : public WallClock {
public:
    LocalTime now() const override;
};

// A clock that moves only when told: by the frame loop and by scripts. It
// stays between kEarliestLocalTime and kLatestLocalTime, so whatever moment
// the game stores from it reads back.
class ManualWallClock : public WallClock {
public:
    explicit ManualWallClock(LocalSeconds start) : start_(std::clamp(start, kEarliestLocalTime, kLatestLocalTime)) {}
    LocalTime now() const override;
    // False when it stopped at one of those ends, or `seconds` is not a
    // number (then it does not move).
    bool advance(double seconds);

private:
    LocalSeconds start_;
    double offsetSeconds_ = 0;
};

std::string formatLocalTime(LocalTime t);                           // drops the fraction
std::optional<LocalSeconds> parseLocalTime(std::string_view text);  // nothing outside the range above

}  // namespace platform
