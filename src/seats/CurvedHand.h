#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace fs {

// Lays out the children of its container as a fan, every frame: child order is left to right,
// the middle card upright at the centre, the others stepped out by m_position, dropped on an arc
// and tilted by m_rotation per step. Children glide to their places at m_speed.
class CurvedHand : public Behaviour {
  public:
    int m_rotation = 0;
    int m_position = 0;
    float m_speed = 10;

    void SlowMode() { m_speed = 5; }
    void FastMode() { m_speed = 10; }

    struct Slot {
        float x, y, tilt;  // local position and tilt about the screen axis, degrees
    };
    // Where child `index` of `count` children aims (before the container's own tilt is added).
    static Slot SlotFor(int index, int count, int position, int rotation);

  protected:
    void Update(float deltaTime) override;

  private:
    struct Target {
        Vec3 place;
        Quat tilt;
    };
    // The places of the last layout; rebuilt when the count, spacing or tilt change.
    const std::vector<Target>& Targets(int count, float ownTilt);

    std::vector<Target> m_targets;
    // The container's children revision at which every child was found in its place.
    std::uint32_t m_settledRevision = 0;
    bool m_settled = false;
    int m_targetsPosition = 0;
    int m_targetsRotation = 0;
    float m_targetsTilt = 0;
};

}  // namespace fs
