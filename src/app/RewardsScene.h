#pragma once

namespace fs {

class AdNetwork;
class Device;
class LocalNotifications;
class Scene;
class ScreenCapture;
class ShareSheet;

// The platform of the free-coin and presentation services.
struct RewardsPlatform {
    Device* device = nullptr;
    LocalNotifications* notifications = nullptr;
    AdNetwork* ads = nullptr;
    ShareSheet* share = nullptr;
    ScreenCapture* capture = nullptr;
};

// Adds the daily reward, the reminders and sharing to the scene's managers, and AdService on a
// top-level object of its own that survives reloads (a reload's copy destroys itself). Built at
// every scene load after the shell.
void BuildRewardsScene(Scene& scene, const RewardsPlatform& platform);

}  // namespace fs
