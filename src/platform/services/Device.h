#pragma once

#include <string>

#include "platform/engine/LocalTime.h"

namespace fs {

// Facts of the device the game asks for: the culture, the user, the local date and time.
class Device {
  public:
    virtual ~Device() = default;
    // The English display name of the current culture, language and region:
    // "English (United States)".
    virtual std::string CultureEnglishName() const = 0;
    // The operating system's name of the user.
    virtual std::string UserName() const = 0;
    // Day of the year of the local date, 1 to 366.
    virtual int LocalDayOfYear() const = 0;
    // The local date and time now.
    virtual LocalDateTime Now() const = 0;
};

}  // namespace fs
