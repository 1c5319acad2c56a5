#pragma once

#include <string>

#include "platform/services/Device.h"

namespace fs {

// This machine as the game's device: the culture from the locale environment (LC_ALL,
// LC_MESSAGES, LANG), the user from USER or the password database, the date and time from the
// local clock or a clock set by a test or a headless run.
class SystemDevice : public Device {
  public:
    std::string CultureEnglishName() const override;
    std::string UserName() const override;
    int LocalDayOfYear() const override;
    // The machine's local clock, or the clock handed to SetClock.
    LocalDateTime Now() const override;
    // Reads the date and time from `clock` from now on (nullptr: the machine's clock again);
    // the clock outlives its use here.
    void SetClock(const LocalClock* clock) { m_clock = clock; }

    // The English name of a locale name such as "de_AT.UTF-8": "German (Austria)". Codes
    // without a known name stand as they are; "C", "POSIX" or "" give the invariant culture.
    static std::string CultureNameOf(const std::string& locale);

  private:
    const LocalClock* m_clock = nullptr;
};

}  // namespace fs
