#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace fs {

// Makes its object tremble without end: from an origin, random offsets that die down over 150
// frames, then again from wherever the object was left.
class ObjectShake : public Behaviour {
  public:
    Vec3 originPosition{};
    Quat originRotation{};
    float shake_decay = 0.002f;
    float shake_intensity = 0.3f;
    float temp_shake_intensity = 0;

  protected:
    void Start() override;
    void Update(float deltaTime) override;

  private:
    void Restart();
};

// Turns its object about the screen axis at 100 degrees a second (a loading spinner).
class LoadingAnimation : public Behaviour {
  protected:
    void Update(float deltaTime) override;
};

}  // namespace fs
