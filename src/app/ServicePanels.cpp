#include "app/ServicePanels.h"

#include <algorithm>
#include <set>

#include "app/Layout.h"
#include "app/Widgets.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "profile/AchievementManager.h"

namespace fs {

namespace {
constexpr Color kRow{0.12f, 0.2f, 0.3f, 1};
constexpr Color kMarked{0.85f, 0.65f, 0.1f, 1};
}  // namespace

SceneObject* ServicePanels::OpenPanel(const std::string& name, const std::string& title) {
    // A panel of an earlier scene went with it.
    if (m_panel && m_panelReloads != m_scene.reloadCount())
        m_panel = nullptr;
    if (m_panel)
        Close();
    m_panelReloads = m_scene.reloadCount();
    m_panel = &MakeBox(m_scene, nullptr, name, {}, layout::kWidth, layout::kHeight,
                       {0.05f, 0.1f, 0.18f, 1})
                   ->object();
    SetFont(MakeText(m_scene, m_panel, "Title", {0, 470, 0}, title), 64, true);
    return m_panel;
}

void ServicePanels::Close() {
    if (m_panel && m_panelReloads == m_scene.reloadCount())
        m_scene.Destroy(m_panel);
    m_panel = nullptr;
    if (!m_closed)
        return;
    Closed closed = std::move(m_closed);
    m_closed = nullptr;
    m_scene.Post([closed = std::move(closed)] { closed(std::nullopt); });
}

void ServicePanels::ShowAchievements(Closed closed) {
    SceneObject* panel = OpenPanel("AchievementsPanel", "Achievements");
    m_closed = std::move(closed);
    std::set<std::string> unlocked;
    for (const auto& u : m_services.UnlockedAchievements())
        unlocked.insert(u.id);
    std::vector<std::string> ids;
    for (const auto& check : AchievementManager::Checks()) {
        if (std::find(ids.begin(), ids.end(), check.achievementId) == ids.end()) {
            ids.push_back(check.achievementId);
        }
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        const float x = -720.0f + 480.0f * static_cast<float>(i % 4);
        const float y = 360.0f - 62.0f * static_cast<float>(i / 4);
        const bool done = unlocked.count(ids[i]) > 0;
        Image* row = MakeBox(m_scene, panel, "Achievement" + std::to_string(i), {x, y, 0}, 460, 54,
                             done ? kMarked : kRow);
        Text* label = MakeText(m_scene, &row->object(), "Label", {}, (done ? "* " : "") + ids[i]);
        SetFont(label, 26, done);
    }
    MakeButton(m_scene, panel, "CloseButton", {800, -460, 0}, "Close", [this] { Close(); });
}

void ServicePanels::ShowLeaderboard(const std::string& leaderboardId,
                                    LeaderboardTimeScope /*scope*/, Closed closed) {
    SceneObject* panel = OpenPanel("LeaderboardPanel", "Leaderboard");
    m_closed = std::move(closed);
    const auto ranking = m_services.Ranking(leaderboardId);
    for (size_t i = 0; i < ranking.size() && i < 12; ++i) {
        const bool mine = ranking[i].account == m_account;
        Image* row = MakeBox(m_scene, panel, "Rank" + std::to_string(i + 1),
                             {0, 360.0f - 70.0f * static_cast<float>(i), 0}, 1000, 60,
                             mine ? kMarked : kRow);
        Text* label = MakeText(m_scene, &row->object(), "Label", {},
                               std::to_string(i + 1) + ".  " + ranking[i].alias + "   " +
                                   std::to_string(ranking[i].score));
        SetFont(label, 32, mine);
    }
    if (ranking.empty())
        MakeText(m_scene, panel, "Empty", {}, "No scores yet.");
    MakeButton(m_scene, panel, "CloseButton", {800, -460, 0}, "Close", [this] { Close(); });
}

}  // namespace fs
