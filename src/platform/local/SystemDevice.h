#pragma once

#include <string>

#include "platform/services/Device.h"

namespace fs {

// This machine as the game's device: the culture from the locale environment (LC_ALL,
// LC_MESSAGES, LANG), the user from USER or the password database, the date from the local
// clock.
class SystemDevice : public Device {
  public:
    std::string CultureEnglishName() const override;
    std::string UserName() const override;
    int LocalDayOfYear() const override;

    // The English name of a locale name such as "de_AT.UTF-8": "German (Austria)". Codes
    // without a known name stand as they are; "C", "POSIX" or "" give the invariant culture.
    static std::string CultureNameOf(const std::string& locale);
};

}  // namespace fs
