/*
 * Passes visibility and Back through to the ad network; Back does nothing while there is no close
 * button.
 */
#include "app/AdvertPanel.h"

#include "platform/engine/Widgets.h"
#include "platform/local/HouseAdNetwork.h"

namespace fs {

bool AdvertPanel::Showing() const {
    return m_ads.showing();
}

void AdvertPanel::Back() {
    if (Button* close = m_ads.closeButton())
        close->Press();
}

}  // namespace fs
