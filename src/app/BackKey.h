#pragma once

namespace fs {

class HouseAdNetwork;
class PhotoPickerPanel;
class ServicePanels;

// What Escape (or the system's back key) does in the window: it closes the topmost thing on
// screen. An advert takes it only through its close button, once that is shown; then the
// picture chooser, the game services' screens, and last the screens of the game
// (UIManager::BackButton). Any of the overlays may be absent.
class BackKey {
  public:
    BackKey(HouseAdNetwork* ads, PhotoPickerPanel* picker, ServicePanels* services)
        : m_ads(ads), m_picker(picker), m_services(services) {}

    void Press();

  private:
    HouseAdNetwork* m_ads;
    PhotoPickerPanel* m_picker;
    ServicePanels* m_services;
};

}  // namespace fs
