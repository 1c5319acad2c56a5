#pragma once

#include <string>
#include <vector>

namespace fs {

// Small services of the device the game asks for: opening a web link in the system's browser
// and whether the screen may dim and lock while the game runs.
class DeviceServices {
  public:
    virtual ~DeviceServices() = default;
    // Asks the system to open `url`; false (and nothing opened) when it cannot.
    virtual bool OpenUrl(const std::string& url) = 0;
    // false keeps the screen on for as long as the game runs.
    virtual void SetScreenSleep(bool allowed) = 0;
};

// Keeps what was asked for, for tests and headless runs.
class RecordingDeviceServices : public DeviceServices {
  public:
    bool OpenUrl(const std::string& url) override {
        m_urls.push_back(url);
        return true;
    }
    void SetScreenSleep(bool allowed) override { m_screenSleep = allowed; }
    const std::vector<std::string>& urls() const { return m_urls; }
    bool screenSleep() const { return m_screenSleep; }

  private:
    std::vector<std::string> m_urls;
    bool m_screenSleep = true;
};

}  // namespace fs
