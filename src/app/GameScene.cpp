/*
 * Wires the platform backends into a scene while it is being built. The table comes first, because
 * its audio and UI managers are the ones that take the haptics, shell and photo picker; the advert
 * panel, online manager, profile and rewards follow.
 */
#include "app/GameScene.h"

#include <memory>

#include "app/AdvertPanel.h"
#include "app/ProfileScene.h"
#include "app/RewardsScene.h"
#include "app/TableScene.h"
#include "online/NetManager.h"
#include "platform/engine/Scene.h"
#include "platform/local/HouseAdNetwork.h"
#include "profile/CloudService.h"
#include "screens/AudioManager.h"
#include "screens/UIManager.h"
#include "seats/AvatarNick.h"

namespace fs {

void BuildGameScene(Scene& scene, const GamePlatform& platform) {
    AvatarNick::m_profileAvatarSource = [] { return CloudService::m_avatar; };
    TableScene table = TableScene::Build(scene, platform.audio);
    table.audioManager->m_haptics = platform.haptics;
    table.uiManager->m_platform = platform.shell;
    table.uiManager->m_photoPicker = platform.picker;
    // The panel takes the house network's own type, so with another ad backend, or none, the cast
    // gives null and no panel is added.
    if (auto* ads = dynamic_cast<HouseAdNetwork*>(platform.ads))
        table.uiManager->panels().AddFloating(std::make_unique<AdvertPanel>(*ads));
    if (platform.multiplayer) {
        scene.CreateObject("NetManager")->AddComponentWith<NetManager>([&](NetManager& net) {
            net.m_service = platform.multiplayer;
            net.m_settings = platform.multiplayerSettings;
            net.m_files = platform.onlineFiles;
        });
    }
    // Store, games and device are dereferenced here, so they must be set.
    ProfileScene::Build(scene, *platform.store, *platform.games, *platform.device);
    BuildRewardsScene(scene, {platform.device, platform.notifications, platform.ads, platform.share,
                              platform.capture});
}

}  // namespace fs
