#pragma once

#include <functional>
#include <string>

#include "platform/engine/Component.h"

namespace fs {

class Scene;

// A top-level object that survives scene reloads, on which a local backend shows its own screen
// over the game (the house ad, a reminder notice) and runs its timed sequences. While raised it
// stays the last top-level object, so it is drawn over everything built after it.
class OverlayLayer : public Behaviour {
  public:
    // Creates the layer on a new top-level object `name` of `scene`.
    static OverlayLayer* Create(Scene& scene, const std::string& name);

    // Keeps the layer drawn over the rest of the scene, or lets it stay where it is.
    void SetRaised(bool raised);
    // Runs when the layer's object is destroyed (the scene goes away).
    std::function<void()> onDestroyed;

  protected:
    void Update(float dt) override;
    void OnDestroy() override;

  private:
    void Raise();
    bool m_raised = false;
};

}  // namespace fs
