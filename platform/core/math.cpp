/*
 * Converts between quaternions and Euler angles in degrees; both directions rely on the same
 * rotation order, so they can only be changed together.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <numbers>

namespace platform {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.f;
constexpr float kRadToDeg = 180.f / std::numbers::pi_v<float>;
}  // namespace

Quat Quat::fromEulerDegrees(Vec3 e) {
    const Quat qx = axisAngle({1, 0, 0}, e.x * kDegToRad);
    const Quat qy = axisAngle({0, 1, 0}, e.y * kDegToRad);
    const Quat qz = axisAngle({0, 0, 1}, e.z * kDegToRad);
    return qy * qx * qz;
}

Vec3 Quat::toEulerDegrees() const {
    // Inverse of Ry * Rx * Rz; angles wrapped to 0..360 like an editor shows them.
    const float sinX = std::clamp(2.f * (w * x - y * z), -1.f, 1.f);
    float ex, ey, ez;
    // With x close to 90 or -90, y and z turn about the same axis and only their combination can
    // be recovered. z is set to 0 and y takes it all: (90, 30, 10) comes back as about (90, 20,
    // 0).
    if (std::abs(sinX) > 0.9999f) {
        ex = std::copysign(90.f, sinX);
        ey = std::atan2(-2.f * (x * z - w * y), 1.f - 2.f * (y * y + z * z)) * kRadToDeg;
        ez = 0;
    } else {
        ex = std::asin(sinX) * kRadToDeg;
        ey = std::atan2(2.f * (x * z + w * y), 1.f - 2.f * (x * x + y * y)) * kRadToDeg;
        ez = std::atan2(2.f * (x * y + w * z), 1.f - 2.f * (x * x + z * z)) * kRadToDeg;
    }
    // One added turn is enough, since asin and atan2 stay within -180..180: -90 becomes 270.
    auto wrap = [](float a) { return a < 0 ? a + 360.f : a; };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

}  // namespace platform
