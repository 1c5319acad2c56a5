#pragma once

#include <cmath>

namespace fs {

// Small value types for positions, rotations and colours of scene objects.
struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 Scaled(Vec3 s) const { return {x * s.x, y * s.y, z * s.z}; }
    constexpr bool operator==(const Vec3&) const = default;
};

// Linear interpolation from a to b; t is clamped to [0, 1], and t >= 1 gives exactly b.
Vec3 Lerp(Vec3 a, Vec3 b, float t);

// A unit quaternion. Euler angles are in degrees and are applied about Z, then X, then Y,
// so a rotation of (0, 0, a) is a tilt by a degrees about the screen axis.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    static Quat Identity() { return {}; }
    static Quat Euler(float xDeg, float yDeg, float zDeg);
    static Quat Euler(Vec3 deg) { return Euler(deg.x, deg.y, deg.z); }
    // The rotation by `deg` degrees about the screen axis; the same as Euler(0, 0, deg).
    static Quat AboutZ(float deg);
    constexpr bool operator==(const Quat&) const = default;

    // The Euler angles (degrees, each in [0, 360)) that give this rotation.
    Vec3 EulerAngles() const;
    Quat Inverse() const { return {-x, -y, -z, w}; }
    Quat operator*(Quat o) const;
    Vec3 Rotate(Vec3 v) const;
    float Dot(Quat o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};

// Spherical interpolation along the shorter arc; t is clamped to [0, 1], and the ends give
// exactly a and b.
Quat Slerp(Quat a, Quat b, float t);

// Angle between two rotations in degrees.
float AngleBetween(Quat a, Quat b);

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
};

}  // namespace fs
