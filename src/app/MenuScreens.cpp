#include "app/MenuScreens.h"

#include "app/Content.h"
#include "app/RoomScreens.h"
#include "app/content/RewardContent.h"
#include "app/content/TableContent.h"
#include "screens/InfoPanels.h"
#include "screens/MainMenuScreen.h"
#include "screens/MenuPanels.h"
#include "screens/PanelStack.h"
#include "screens/SpinnerOverlay.h"
#include "screens/TableLayout.h"
#include "screens/UIManager.h"

namespace fs {

void BuildMenuScreens(Scene& scene, SceneObject* root, UIManager& ui) {
    PanelStack& panels = ui.panels();
    panels.Add<LoginScreen>(scene, root, ui);
    SceneObject* main = panels.Add<MainMenuScreen>(scene, root, ui, content::CoinIcon()).root();
    panels.Add<ProfileScreen>(scene, root, ui);
    panels.Add<HowToScreen>(scene, root, ui, content::HowToPlayText());
    panels.Add<SettingsScreen>(scene, root, ui, kFourColourSuitsKey, layout::kSpeedMin,
                               layout::kSpeedMax);
    panels.Add<PrivacyOverlay>(scene, root, ui, content::PrivacyPolicyText());
    panels.Add<NotEnoughScreen>(scene, root, ui);
    BuildRoomScreens(scene, root, ui);
    // The spinner lies over the main menu: it comes after everything the menu holds, the room
    // screens' buttons included, so that it is drawn over them and takes their clicks.
    panels.Add<SpinnerOverlay>(scene, main, ui, content::CoinIcon(), content::SlotSymbols());
    panels.Add<DailyRewardOverlay>(scene, main, ui, content::CoinIcon());
}

}  // namespace fs
