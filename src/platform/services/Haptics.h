#pragma once

#include <vector>

namespace fs {

enum class ImpactStrength { Light, Medium, Heavy };

// Haptic feedback of the device: where it has none, the calls do nothing.
class Haptics {
  public:
    virtual ~Haptics() = default;
    // A short tick, as for a selection change or a button.
    virtual void Selection() = 0;
    // An impact of the given strength.
    virtual void Impact(ImpactStrength strength) = 0;
    // A notification of success.
    virtual void Success() = 0;
};

// Keeps what was asked for, for tests and headless runs.
class RecordingHaptics : public Haptics {
  public:
    enum class Kind { Selection, Light, Medium, Heavy, Success };
    void Selection() override { m_events.push_back(Kind::Selection); }
    void Impact(ImpactStrength s) override {
        m_events.push_back(s == ImpactStrength::Light    ? Kind::Light
                           : s == ImpactStrength::Medium ? Kind::Medium
                                                         : Kind::Heavy);
    }
    void Success() override { m_events.push_back(Kind::Success); }
    const std::vector<Kind>& events() const { return m_events; }

  private:
    std::vector<Kind> m_events;
};

}  // namespace fs
