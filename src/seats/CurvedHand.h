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
    // Extra room between the sets of a hand that still holds them (the gaps after cards 3, 6
    // and 9), in local units; 0 lays the fan out evenly.
    int m_setGap = 0;

    void SlowMode() { m_speed = 5; }
    void FastMode() { m_speed = 10; }

    struct Slot {
        float x, y, tilt;  // local position and tilt about the screen axis, degrees
    };
    // Where child `index` of `count` children aims (before the container's own tilt is added).
    static Slot SlotFor(int index, int count, int position, int rotation);
    // The horizontal shift of child `index` that opens the gaps between sets, the fan staying
    // centred; 0 unless `count` is 7, 10 or 13.
    static float SetGapOffset(int index, int count, int gap);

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
    // The container's own tilt, worked out again only when its rotation changes.
    Quat m_tiltOf{0, 0, 0, 0};
    float m_ownTilt = 0;
    // The container's children revision at which every child was found in its place.
    std::uint32_t m_settledRevision = 0;
    bool m_settled = false;
    int m_targetsPosition = 0;
    int m_targetsRotation = 0;
    int m_targetsGap = 0;
    float m_targetsTilt = 0;
};

}  // namespace fs
