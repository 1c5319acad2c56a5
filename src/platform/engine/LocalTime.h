#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fs {

class Scene;

// A local calendar date and time of day, to the second, in the device's own time zone.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to the length of the month
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// True when every field lies in its range (the day within its month, years 1 to 9999).
bool IsValid(const LocalDateTime& t);
// Seconds since 1970-01-01 00:00:00 of the same (local) calendar; exact for every valid date.
std::int64_t ToSeconds(const LocalDateTime& t);
LocalDateTime FromSeconds(std::int64_t seconds);
inline LocalDateTime AddSeconds(const LocalDateTime& t, std::int64_t seconds) {
    return FromSeconds(ToSeconds(t) + seconds);
}
inline LocalDateTime AddDays(const LocalDateTime& t, std::int64_t days) {
    return AddSeconds(t, days * 86400);
}
// Day of the year, 1 to 366.
int DayOfYear(const LocalDateTime& t);

// The components of a span of seconds, each truncated toward zero as a time span reads them:
// -3700 s is 0 days, -1 h, -1 min, -40 s.
struct SpanParts {
    std::int64_t days;
    int hours;
    int minutes;
    int seconds;
};
SpanParts PartsOf(std::int64_t seconds);

// The culture-independent form "2024-05-01T13:45:10", and its strict reading (nothing else
// around it, every field in range).
std::string FormatIso(const LocalDateTime& t);
std::optional<LocalDateTime> ParseIso(std::string_view text);

// A source of the local date and time.
class LocalClock {
  public:
    virtual ~LocalClock() = default;
    virtual LocalDateTime Now() const = 0;
};

// The machine's local clock.
class SystemLocalClock : public LocalClock {
  public:
    LocalDateTime Now() const override;
};

// A clock that tests and headless runs set: it shows the set time and runs on with the real-time
// clock of a scene (virtual time under the headless driver), in whole seconds.
class SceneLocalClock : public LocalClock {
  public:
    SceneLocalClock(const Scene& scene, LocalDateTime start);
    // From now on the clock shows `t`, running on from there.
    void Set(LocalDateTime t);
    // Moves the clock by `seconds` (forward or back).
    void Advance(std::int64_t seconds);
    LocalDateTime Now() const override;

  private:
    const Scene& m_scene;
    std::int64_t m_base;
    double m_anchor;
};

}  // namespace fs
