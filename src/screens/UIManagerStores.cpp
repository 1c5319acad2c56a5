// What the login panel says about stores that could not be read.
#include <filesystem>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/StoreNotices.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/MainMenuScreen.h"
#include "screens/UIManager.h"

namespace fs {

// Handles both outcomes of a failed read: an empty keptAs means no copy was set aside, so the
// login panel gets the message without the flag that goes with "Start afresh".
void UIManager::ShowProfileDamaged(const std::string& keptAs) {
    if (keptAs.empty()) {
        m_profileDamage =
            "Your profile could not be read. It was left as it is; nothing replaced it.";
    } else {
        // Just the last path component is shown, so "saves/old/profile.bad" reads as
        // "profile.bad".
        m_profileDamage = "Your profile could not be read. It was kept as " +
                          std::filesystem::path(keptAs).filename().string() +
                          " and nothing replaced it. Press \"Start afresh\" for a new profile.";
    }
    Log::Error(m_profileDamage);
    if (auto* login = Screen<LoginScreen>())
        login->Say(StoreMessage(), !keptAs.empty());
    LoginPanel();
}

void UIManager::ShowProfileBusy(bool busy) {
    if (busy) {
        m_profileDamage =
            "Another copy of the game has your profile open. It opens here as soon "
            "as that copy lets it go.";
        Log::Error(m_profileDamage);
    } else {
        // The damage and busy messages share this one field, so the end of the busy state empties
        // it whichever of them it held.
        m_profileDamage.clear();
    }
    if (auto* login = Screen<LoginScreen>())
        login->Say(StoreMessage(), false);
    if (busy)
        LoginPanel();
}

void UIManager::FreshStartButton() {
    // Cleared before StartAfresh runs, so a message set during that call is not wiped afterwards.
    m_profileDamage.clear();
    if (auto* login = Screen<LoginScreen>())
        login->Say(StoreMessage(), false);
    if (CloudService::m_instance)
        CloudService::m_instance->StartAfresh();
}

// Puts the profile message first and the store notices after it, one per line. The newline goes in
// only when text precedes it, so two notices without a profile message give two lines and no blank
// one.
std::string UIManager::StoreMessage() const {
    std::string message = m_profileDamage;
    for (const std::string& line : StoreNotices::All()) {
        if (!message.empty())
            message += "\n";
        message += line;
    }
    return message;
}

}  // namespace fs
