#pragma once

#include <string>
#include <utility>

#include "platform/engine/Picture.h"
#include "screens/UiPanel.h"

namespace fs {

class SceneObject;
class Text;

// How to play: the rules (`rules`, handed in by the program) and a set of each kind. Escape
// goes back to the menu.
class HowToScreen : public UiPanel {
  public:
    HowToScreen(UIManager& manager, std::string rules)
        : UiPanel(manager), m_rules(std::move(rules)) {}
    std::string Name() const override { return "HowToPanel"; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

  private:
    std::string m_rules;
};

// The privacy policy (`policy`) over the settings, shown from its top each time. Escape closes
// it, as its button does.
class PrivacyOverlay : public UiPanel {
  public:
    PrivacyOverlay(UIManager& manager, std::string policy)
        : UiPanel(manager), m_policy(std::move(policy)) {}
    std::string Name() const override { return "PrivacyPolicyPanel"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;
    void OnShow() override;

  private:
    std::string m_policy;
    SceneObject* m_text = nullptr;  // the movable block of the text
};

// The daily reward taken: what it paid, over the main menu. Escape closes it, as its button
// does. `coinIcon` stands beside the amount.
class DailyRewardOverlay : public UiPanel {
  public:
    DailyRewardOverlay(UIManager& manager, Sprite coinIcon)
        : UiPanel(manager), m_coinIcon(std::move(coinIcon)) {}
    std::string Name() const override { return "DailyRewardPanel"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // The amount paid ("+4500 coins").
    void SetAmount(const std::string& amount);
    Text* amount() const { return m_amount; }

  private:
    Sprite m_coinIcon;
    Text* m_amount = nullptr;
};

}  // namespace fs
