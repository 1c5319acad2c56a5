#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace fs {

class SceneObject;

// Moves a seat's emoji bubble from where it starts toward its finish point at constant speed;
// there it puts the bubble back at the start and hides it, ready for the next emoji.
class CloseEmoji : public Behaviour {
  public:
    float m_speed = 1;  // distance per second
    Vec3 m_finishPosition{};
    SceneObject* m_closedObject = nullptr;  // hidden when the motion ends
    Vec3 m_firstPosition{};                 // recorded when the object first starts

  protected:
    void Start() override;
    void Update(float deltaTime) override;
};

}  // namespace fs
