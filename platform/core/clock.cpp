/*
 * Both clocks yield local calendar time in microseconds: one shifts the system's UTC time by the
 * zone offset, the other adds a running offset to a fixed start.
 */
#include "platform/core/clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>

namespace platform {

LocalTime SystemWallClock::now() const {
    const auto sys = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(sys);
    std::tm local{};
    localtime_r(&secs, &local);
    // The offset is the one in force at this moment, daylight saving included: 12:00 UTC with 3600
    // gives 13:00.
    const auto offset = std::chrono::seconds(local.tm_gmtoff);
    const auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(sys);
    return LocalTime{micros.time_since_epoch() + offset};
}

LocalTime ManualWallClock::now() const {
    // Rounded from the total offset on each call, so rounding errors don't add up over many small
    // advances.
    const auto micros = static_cast<std::int64_t>(std::llround(offsetSeconds_ * 1e6));
    return LocalTime{start_.time_since_epoch()} + std::chrono::microseconds(micros);
}

bool ManualWallClock::advance(double seconds) {
    if (!std::isfinite(seconds)) return false;
    const double wanted = offsetSeconds_ + seconds;
    const auto earliest = static_cast<double>((kEarliestLocalTime - start_).count());
    const auto latest = static_cast<double>((kLatestLocalTime - start_).count());
    // Past an end the clock stops exactly there, and the comparison below then reports false.
    offsetSeconds_ = std::clamp(wanted, earliest, latest);
    return offsetSeconds_ == wanted;
}

std::string formatLocalTime(LocalTime t) {
    return date::format("%Y-%m-%d %H:%M:%S", date::floor<std::chrono::seconds>(t));
}

std::optional<LocalSeconds> parseLocalTime(std::string_view text) {
    std::istringstream in{std::string(text)};
    LocalSeconds t{};
    in >> date::parse("%Y-%m-%d %H:%M:%S", t);
    if (in.fail()) return std::nullopt;
    in >> std::ws;
    // Only white space may follow the seconds; any other trailing text leaves the stream short of
    // its end and the whole text is refused.
    if (!in.eof() || t < kEarliestLocalTime || t > kLatestLocalTime) return std::nullopt;  // e.g. a negative year
    return t;
}

}  // namespace platform
