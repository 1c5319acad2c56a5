#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Picture.h"
#include "screens/UiPanel.h"

namespace fs {

// The bonus spinner over the main menu: three reels of `symbols` (the strip of each, in order),
// the spin button, the fee and the prize in one place, the result in words and the balance
// beside `coinIcon`. Escape closes it, as its close button does.
class SpinnerOverlay : public UiPanel {
  public:
    SpinnerOverlay(UIManager& manager, Sprite coinIcon, std::vector<Sprite> symbols)
        : UiPanel(manager), m_coinIcon(std::move(coinIcon)), m_symbols(std::move(symbols)) {}
    std::string Name() const override { return "SpinnerPanel"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

  private:
    Sprite m_coinIcon;
    std::vector<Sprite> m_symbols;
};

}  // namespace fs
