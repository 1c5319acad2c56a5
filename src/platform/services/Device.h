#pragma once

#include <string>

namespace fs {

// Facts of the device the game asks for: the culture, the user and the local date.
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
};

}  // namespace fs
