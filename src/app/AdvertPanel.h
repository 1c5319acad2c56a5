#pragma once

#include "screens/Panel.h"

namespace fs {

class HouseAdNetwork;

// The advert over everything, while the ad network shows one: Escape takes it only through its
// close button, once that is shown.
class AdvertPanel : public Panel {
  public:
    explicit AdvertPanel(HouseAdNetwork& ads) : m_ads(ads) {}
    std::string Name() const override { return "Advert"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene&, SceneObject*) override { return nullptr; }
    bool Showing() const override;
    void Back() override;

  private:
    HouseAdNetwork& m_ads;
};

}  // namespace fs
