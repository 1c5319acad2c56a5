#pragma once

#include <deque>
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

// Keeps the last few feedbacks asked for, for tests and headless runs; its memory stays
// bounded however long the run.
class RecordingHaptics : public Haptics {
  public:
    enum class Kind { Selection, Light, Medium, Heavy, Success };
    static constexpr size_t kKept = 64;

    void Selection() override { Keep(Kind::Selection); }
    void Impact(ImpactStrength s) override {
        Keep(s == ImpactStrength::Light    ? Kind::Light
             : s == ImpactStrength::Medium ? Kind::Medium
                                           : Kind::Heavy);
    }
    void Success() override { Keep(Kind::Success); }
    // The most recent feedbacks, oldest first.
    const std::deque<Kind>& events() const { return m_events; }
    long long count() const { return m_count; }

  private:
    void Keep(Kind k) {
        if (m_events.size() == kKept)
            m_events.pop_front();
        m_events.push_back(k);
        ++m_count;
    }
    std::deque<Kind> m_events;
    long long m_count = 0;
};

}  // namespace fs
