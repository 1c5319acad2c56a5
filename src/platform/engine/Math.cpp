/*
 * Builds, combines, blends and measures rotations held as unit quaternions. Euler and AboutZ turn
 * degrees into half-angle sines and cosines, and the product chains rotations so that the
 * right-hand operand acts first. Rotate relies on Inverse being a plain conjugate, which holds
 * only at unit length, so Slerp normalises its blended result.
 */
#include "platform/engine/Math.h"

#include <algorithm>
#include <numbers>

namespace fs {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

Quat AxisAngle(float ax, float ay, float az, float deg) {
    float half = deg * kDegToRad * 0.5f;
    float s = std::sin(half);
    return {ax * s, ay * s, az * s, std::cos(half)};
}

float Wrap360(float deg) {
    // fmod keeps the sign of its input: -30 stays -30 here and becomes 330 below.
    float r = std::fmod(deg, 360.0f);
    if (r < 0)
        r += 360.0f;
    // Adding 360 to a tiny negative can round to 360 itself; snapping to 0 keeps the result below
    // 360 and hides rounding noise, so -0.0001 gives 0.
    if (r >= 359.9995f)
        r = 0;
    return r;
}
}  // namespace

Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    if (t >= 1.0f)
        return b;  // exactly there, so that settled objects can be recognised
    t = std::max(t, 0.0f);
    return a + (b - a) * t;
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // Z first, then X, then Y: q = qy * qx * qz.
    return AxisAngle(0, 1, 0, yDeg) * AxisAngle(1, 0, 0, xDeg) * AxisAngle(0, 0, 1, zDeg);
}

Quat Quat::operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::Rotate(Vec3 v) const {
    Quat p{v.x, v.y, v.z, 0};
    Quat r = (*this) * p * Inverse();
    return {r.x, r.y, r.z};
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler() for the Z-X-Y order.
    float sinX = 2.0f * (w * x - y * z);
    sinX = std::clamp(sinX, -1.0f, 1.0f);
    float ex, ey, ez;
    if (std::fabs(sinX) > 0.9999f) {
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * kRadToDeg;
        ez = 0;
    } else {
        ex = std::asin(sinX) * kRadToDeg;
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * kRadToDeg;
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * kRadToDeg;
    }
    return {Wrap360(ex), Wrap360(ey), Wrap360(ez)};
}

Quat Quat::AboutZ(float deg) {
    float half = deg * kDegToRad * 0.5f;
    return {0, 0, std::sin(half), std::cos(half)};
}

Quat Slerp(Quat a, Quat b, float t) {
    if (t >= 1.0f)
        return b;
    if (t <= 0.0f)
        return a;
    float d = a.Dot(b);
    // q and -q are the same rotation; negating b when the dot product is negative takes the
    // shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    // Near-equal inputs make sin(theta) almost zero, so the division below would lose precision or
    // give NaN; linear weights serve instead.
    if (d > 0.9995f) {
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(d);
        float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Quat r{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    float n = std::sqrt(r.Dot(r));
    return {r.x / n, r.y / n, r.z / n, r.w / n};
}

float AngleBetween(Quat a, Quat b) {
    // atan2 of the relative rotation stays precise for tiny angles, where acos does not.
    Quat r = a.Inverse() * b;
    double s = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    // fabs makes q and -q measure alike, keeping the result within 0 to 180.
    return static_cast<float>(2.0 * std::atan2(s, std::fabs(double(r.w))) * kRadToDeg);
}

}  // namespace fs
