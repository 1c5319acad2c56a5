/*
 * Offers one key press to the layers from the top down and stops at the first that is open, so a
 * single press cannot close two of them.
 */
#include "app/BackKey.h"

#include "app/PhotoPickerPanel.h"
#include "app/ServicePanels.h"
#include "platform/engine/Widgets.h"
#include "platform/local/HouseAdNetwork.h"
#include "screens/UIManager.h"

namespace fs {

void BackKey::Press() {
    if (m_ads && m_ads->showing()) {
        if (Button* close = m_ads->closeButton())
            close->Press();
        // The press is used up even when there is no close button yet; otherwise it would act on a
        // screen beneath the advert.
        return;
    }
    if (m_picker && m_picker->IsOpen()) {
        m_picker->Cancel();
        return;
    }
    if (m_services && m_services->openPanel()) {
        m_services->Close();
        return;
    }
    if (UIManager* ui = UIManager::m_instance)
        ui->BackButton();
}

}  // namespace fs
