/*
 * Signs the player in at launch and passes scores, achievement progress and screen requests on to
 * the platform's game services. Start leads to the profile store by two paths: at once if the
 * player is already authenticated, else from the callback of Authenticate. The other calls are
 * independent of each other, and their results go only to the log. One instance holds the static
 * pointer and survives scene loads; later copies mark themselves and leave.
 */
#include "profile/GameService.h"

#include <cassert>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/services/GameServices.h"
#include "profile/CloudService.h"
#include "profile/ProfileHooks.h"

namespace fs {

GameService* GameService::m_instance = nullptr;

namespace {
// An error text as the log shows it: "NULL" when the platform gave none at all.
std::string ErrorLine(const ErrorText& error) {
    return error ? *error : std::string("NULL");
}

void OpenProfileStore() {
    if (CloudService::m_instance)
        CloudService::m_instance->Initialise();
}
}  // namespace

void GameService::Awake() {
    if (m_instance && m_instance != this) {
        // The flag makes Start return early should it still run on this copy, so a reload neither
        // shows the login panel nor signs in again.
        m_duplicate = true;
        scene().Destroy(&object());
        return;
    }
    // Asserts vanish in builds with NDEBUG, which is why the methods below still test m_services
    // for null.
    assert(m_services && "GameService needs the game services");
    assert(!object().parent() && "GameService lives on a top-level object");
    m_instance = this;
    object().DontDestroyOnLoad();
}

void GameService::OnDestroy() {
    // A copy that is destroyed was never the instance, so its end leaves the surviving object's
    // pointer in place.
    if (m_instance == this)
        m_instance = nullptr;
}

void GameService::Start() {
    if (m_duplicate)
        return;
    Log::Debug("!!! GameService Start");
    // Shown before the availability test, so the panel is requested even when the services are
    // unavailable or sign-in fails later.
    if (ProfileView::Current())
        ProfileView::Current()->LoginPanel();
    if (!m_services || !m_services->IsAvailable()) {
        Log::Debug("!!! GameService NotAvailable");
        return;
    }
    if (m_services->IsAuthenticated()) {
        Log::Debug("!!! GameService Authenticated");
        OpenProfileStore();
        return;
    }
    Log::Debug("!!! GameService NotAuthenticated");
    Authenticate();
}

void GameService::Authenticate() {
    Log::Debug("!!! GameService Authenticate");
    if (!m_services)
        return;
    // The callback captures nothing, so it does not depend on this object when the answer comes.
    // OpenProfileStore looks up the CloudService instance at that moment and does nothing if there
    // is none. A failed sign-in is only logged; nothing here tries again.
    m_services->Authenticate([](bool success, const ErrorText& error) {
        if (success) {
            Log::Debug("!!! GameService Authenticate Succes");
            OpenProfileStore();
        } else {
            Log::Debug("!!! GameService Authenticate Failed ", ErrorLine(error));
        }
    });
}

void GameService::ReportScoreWithGlobalID(std::int64_t score) {
    if (!m_services)
        return;
    m_services->ReportScore(kLeaderboardId, score, [score](bool success, const ErrorText& error) {
        if (success) {
            Log::Debug("New score= ", score, ".");
        } else {
            Log::Debug("Error= ", ErrorLine(error), ".");
        }
    });
}

void GameService::ReportProgressWithGlobalID(const std::string& achievementID,
                                             double reportPercent) {
    if (!m_services)
        return;
    m_services->ReportProgress(
        achievementID, reportPercent,
        [achievementID, reportPercent](bool success, const ErrorText& error) {
            if (success) {
                Log::Debug("Request to report progress of achievement with GID= ", achievementID,
                           " finished successfully.");
                Log::Debug("Percentage completed= ", reportPercent, ".");
            } else {
                Log::Debug("Request to report progress of achievement with GID= ", achievementID,
                           " failed.");
                Log::Debug("Error= ", ErrorLine(error), ".");
            }
        });
}

void GameService::ShowAchievementsUI() {
    if (!m_services)
        return;
    m_services->ShowAchievements([](const ErrorText& error) {
        Log::Debug("Achievements view dismissed.");
        if (error)
            Log::Debug("Error= ", *error, ".");
    });
}

void GameService::ShowLeaderboardUI() {
    if (!m_services)
        return;
    m_services->ShowLeaderboard(kLeaderboardId, LeaderboardTimeScope::AllTime,
                                [](const ErrorText& error) {
                                    Log::Debug("Leaderboard view dismissed.");
                                    // Logged on every dismissal, so closing the screen without an
                                    // error prints "Error= NULL.", whereas the achievements screen
                                    // stays silent in that case.
                                    Log::Debug("Error= ", ErrorLine(error), ".");
                                });
}

void GameService::LoadFriends() {
    if (!m_services)
        return;
    m_services->LoadFriends(
        [](const std::optional<std::vector<GameFriend>>& friends, const ErrorText& error) {
            // Success is judged by the list being present, not by its size: an empty list counts
            // as loaded and prints no names.
            if (friends) {
                Log::Debug("Succesfully loaded user friends.");
                for (const GameFriend& f : *friends) {
                    Log::Debug("Name : ", f.name, ", Id : ", f.id);
                }
            } else {
                Log::Debug("Failed to load user friends with error ", ErrorLine(error));
            }
        });
}

}  // namespace fs
