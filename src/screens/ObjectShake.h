#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Random.h"

namespace fs {

// Makes its object tremble without end: from an origin, random offsets that die down over 150
// frames, then again from wherever the object was left. Disabled, it puts the object back
// where it started. Its randomness is its own, so a shake never changes the game's draws.
class ObjectShake : public Behaviour {
  public:
    Vec3 originPosition{};
    Quat originRotation{};
    float shake_decay = 0.002f;
    float shake_intensity = 0.3f;
    float temp_shake_intensity = 0;

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update(float deltaTime) override;

  private:
    void Restart();
    Random m_random{0x5EED5EEDull};
    bool m_hasOrigin = false;
};

// Turns its object about the screen axis at 100 degrees a second (a loading spinner).
class LoadingAnimation : public Behaviour {
  protected:
    void Update(float deltaTime) override;
};

}  // namespace fs
