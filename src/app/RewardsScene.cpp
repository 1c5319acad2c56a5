/*
 * Creates the components for rewards, reminders, sharing and ads and gives each the platform
 * pointers it works with. The pointers are borrowed and passed on unchecked, null ones included,
 * so the platform objects have to outlive the components.
 */
#include "app/RewardsScene.h"

#include "platform/engine/Scene.h"
#include "profile/DailyRewardManager.h"
#include "profile/NotificationService.h"
#include "screens/AdService.h"
#include "screens/ShareService.h"

namespace fs {

void BuildRewardsScene(Scene& scene, const RewardsPlatform& platform) {
    SceneObject* managers = scene.CreateObject("RewardManagers");
    managers->AddComponentWith<NotificationService>([&](NotificationService& n) {
        n.m_notifications = platform.notifications;
        n.m_device = platform.device;
    });
    managers->AddComponentWith<DailyRewardManager>(
        [&](DailyRewardManager& d) { d.m_device = platform.device; });
    managers->AddComponentWith<ShareService>([&](ShareService& s) {
        s.m_shareSheet = platform.share;
        s.m_screenCapture = platform.capture;
    });
    // Kept off the "RewardManagers" object because it has to survive a reload that those managers
    // don't.
    SceneObject* ads = scene.CreateObject("AdService");
    ads->AddComponentWith<AdService>([&](AdService& a) { a.m_network = platform.ads; });
}

}  // namespace fs
