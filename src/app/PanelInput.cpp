#include "app/PanelInput.h"

#include "platform/sdl/PointerInput.h"
#include "screens/AudioManager.h"
#include "screens/UIManager.h"

namespace fs {

void RouteInputToPanels(PointerInput& input) {
    input.onBack = [] {
        if (UIManager* ui = UIManager::m_instance)
            ui->panels().Back();
    };
    input.onEnter = [] {
        if (UIManager* ui = UIManager::m_instance)
            ui->panels().KeyPressed(PanelKey::Enter);
    };
    // Every button and switch answers its click with the button sound and a selection tick.
    input.onClicked = [] {
        if (AudioManager* audio = AudioManager::m_instance)
            audio->ButtonSound();
    };
    input.onPress = [](SceneObject* target) {
        UIManager* ui = UIManager::m_instance;
        return ui && ui->panels().Click(target);
    };
}

}  // namespace fs
