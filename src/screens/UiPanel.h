#pragma once

#include "screens/Panel.h"

namespace fs {

class UIManager;

// A panel of the game's screens: what its buttons and Escape do goes through the screen
// controller's operations.
class UiPanel : public Panel {
  public:
    explicit UiPanel(UIManager& manager) : ui(manager) {}

  protected:
    UIManager& ui;
};

}  // namespace fs
