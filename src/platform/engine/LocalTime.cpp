/*
 * Converts between calendar fields and a count of seconds, and builds the clocks and the ISO text
 * form on that. Both directions count years from March, which puts the leap day at the end of a
 * year and keeps the month arithmetic regular. The conversions do not check their input; IsValid
 * does, and ParseIso calls it before returning a date.
 */
#include "platform/engine/LocalTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/engine/Scene.h"

namespace fs {

namespace {
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // January and February count as months 10 and 11 of the year before, with March as 0.
    y -= m <= 2;
    // Rounds down for negative years too, so that the year within the 400-year era stays in 0 to
    // 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and the last term moves day 0 to 1970-01-01. That date gives era 4,
    // year 369 and day 306 of it, so doe is 135080 and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Plain division truncates toward zero, which would put times before 1970 on the wrong day. For -1
// s this gives day -1, leaving 86399 s, which is 23:59:59 on 1969-12-31.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Reads exactly `width` digits at `pos`.
bool Digits(std::string_view s, size_t pos, size_t width, int& out) {
    if (pos + width > s.size())
        return false;
    // Checked by hand because from_chars would accept a minus sign or stop early at a non-digit.
    for (size_t i = pos; i < pos + width; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return std::from_chars(s.data() + pos, s.data() + pos + width, out).ec == std::errc();
}
}  // namespace

bool IsValid(const LocalDateTime& t) {
    // The month is tested before DaysInMonth uses it as an array index.
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
           t.minute < 60 && t.second >= 0 && t.second < 60;
}

std::int64_t ToSeconds(const LocalDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalDateTime FromSeconds(std::int64_t seconds) {
    std::int64_t days = FloorDiv(seconds, 86400);
    std::int64_t rest = seconds - days * 86400;
    // Civil date of a day count.
    std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing, so the last day of a leap year stays in its year:
    // doe 1460 gives 1459 / 365 = 3, not 4.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    LocalDateTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

int DayOfYear(const LocalDateTime& t) {
    return static_cast<int>(DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(t.year, 1, 1)) +
           1;
}

SpanParts PartsOf(std::int64_t seconds) {
    SpanParts p;
    p.days = seconds / 86400;
    p.hours = static_cast<int>(seconds / 3600 % 24);
    p.minutes = static_cast<int>(seconds / 60 % 60);
    p.seconds = static_cast<int>(seconds % 60);
    return p;
}

std::string FormatIso(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::optional<LocalDateTime> ParseIso(std::string_view s) {
    LocalDateTime t;
    // The length is tested first, which keeps the fixed indexes within the text.
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':') {
        return std::nullopt;
    }
    if (!Digits(s, 0, 4, t.year) || !Digits(s, 5, 2, t.month) || !Digits(s, 8, 2, t.day) ||
        !Digits(s, 11, 2, t.hour) || !Digits(s, 14, 2, t.minute) || !Digits(s, 17, 2, t.second)) {
        return std::nullopt;
    }
    if (!IsValid(t))
        return std::nullopt;
    return t;
}

LocalDateTime SystemLocalClock::Now() const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
    return t;
}

SceneLocalClock::SceneLocalClock(const Scene& scene, LocalDateTime start)
    : m_scene(scene), m_base(ToSeconds(start)), m_anchor(scene.time().realtime) {}

void SceneLocalClock::Set(LocalDateTime t) {
    m_base = ToSeconds(t);
    m_anchor = m_scene.time().realtime;
}

// Only the base moves; the anchor stays, so the part of a second already elapsed is kept.
void SceneLocalClock::Advance(std::int64_t seconds) {
    m_base += seconds;
}

LocalDateTime SceneLocalClock::Now() const {
    // A hair of slack so that a wait of exactly one second never reads as 0.999... s.
    double elapsed = std::floor(m_scene.time().realtime - m_anchor + 1e-6);
    return FromSeconds(m_base + static_cast<std::int64_t>(elapsed));
}

}  // namespace fs
