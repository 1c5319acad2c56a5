/*
 * Draws the achievements list, the ranking and the plain notice as panels of the full layout size,
 * one at a time and built anew at each showing. A Show method that draws first calls OpenPanel,
 * which closes what was open, then stores the new completion, fills the panel and adds the Close
 * button. Storing the completion before OpenPanel would make Close run it at once. The local
 * screens collect their data first and then use the same drawing methods that other callers feed.
 */
#include "app/ServicePanels.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "profile/AchievementManager.h"
#include "profile/CloudService.h"
#include "screens/TableLayout.h"
#include "screens/Widgets.h"

namespace fs {

namespace {
constexpr Color kRow{0.12f, 0.2f, 0.3f, 1};
// Marks an unlocked achievement as well as the player's own ranking row.
constexpr Color kMarked{0.85f, 0.65f, 0.1f, 1};
}  // namespace

// Leaves one panel open, the new one. A panel still showing is closed together with its
// completion, unless the caller removed that with TakeClosed first. The reload count is stored
// with the panel, because the pointer alone cannot tell whether its scene still exists.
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
    m_overlay.Open(m_panel);
    return m_panel;
}

// Destroys the panel only when it belongs to the current scene; after a reload the pointer is just
// cleared, as the object is already gone.
void ServicePanels::Close() {
    m_overlay.Close();
    if (m_panel && m_panelReloads == m_scene.reloadCount())
        m_scene.Destroy(m_panel);
    m_panel = nullptr;
    if (!m_closed)
        return;
    // Moving does not promise to leave the source empty, so m_closed is cleared by hand; otherwise
    // a second Close could find it set and run it again.
    Closed closed = std::move(m_closed);
    m_closed = nullptr;
    // The completion gets nullopt whether the player pressed Close or another panel took this
    // one's place. The lambda holds only the completion, not `this`.
    m_scene.Post([closed = std::move(closed)] { closed(std::nullopt); });
}

namespace {
std::string AchievementTitle(const std::string& id) {
    // "FirstMultiplayerWin" reads "First Multiplayer Win".
    std::string out;
    for (char c : id) {
        // The cast matters because isupper is undefined for negative char values. The test on
        // `out` keeps a space from the front; neighbouring capitals are split, so "ABTest" reads
        // "A B Test".
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty())
            out += ' ';
        out += c;
    }
    return out;
}

// Builds the sentence for reaching `n` on a counter. With "ONLINEWINCONS", 1 gives "Win 1 online
// match in a row" and 3 gives "Win 3 online matches in a row".
std::string AchievementGoal(const std::string& counter, int n) {
    const std::string times = std::to_string(n);
    const std::string matches = n == 1 ? " match" : " matches";
    if (counter == "OFFLINECOUNT")
        return "Play " + times + " offline" + matches;
    if (counter == "ONLINECOUNT")
        return "Play " + times + " online" + matches;
    if (counter == "OFFLINEWIN")
        return "Win " + times + " offline" + matches;
    if (counter == "ONLINEWIN")
        return "Win " + times + " online" + matches;
    if (counter == "COINSROOM")
        return "Put " + times + " coins at stake in rooms";
    if (counter == "COINSROOMWIN")
        return "Win " + times + " coins in rooms";
    if (counter == "COINCOUNT")
        return "Hold " + times + " coins";
    if (counter == AchievementManager::kDayCounter)
        return "Win " + times + matches + " in one day";
    if (counter == AchievementManager::kWeekCounter)
        return "Win " + times + matches + " in one week";
    if (counter == "ONLINEWINCONS")
        return "Win " + times + " online" + matches + " in a row";
    if (counter == "OFFLINEWINCONS")
        return "Win " + times + " offline" + matches + " in a row";
    // A counter without a sentence above shows its raw key and the number, so a new counter needs
    // a case here to read well.
    return counter + " " + times;
}

}  // namespace

void ServicePanels::ShowAchievements(Closed closed) {
    std::set<std::string> unlocked;
    for (const auto& u : m_services.UnlockedAchievements())
        unlocked.insert(u.id);
    ShowAchievementList(unlocked, std::move(closed));
}

// The rows come from the game's own table of checks; `unlocked` only decides how they are marked,
// so an id without a check gets no row.
void ServicePanels::ShowAchievementList(const std::set<std::string>& unlocked, Closed closed) {
    SceneObject* panel = OpenPanel("AchievementsPanel", "Achievements");
    m_closed = std::move(closed);
    // Each achievement once, with the goal of its first check.
    std::vector<const AchievementManager::Check*> checks;
    // The pointers gathered here are read again in the drawing loop, so Checks() has to return a
    // lasting table.
    for (const auto& check : AchievementManager::Checks()) {
        if (std::none_of(checks.begin(), checks.end(), [&](const auto* c) {
                return std::string(c->achievementId) == check.achievementId;
            }))
            checks.push_back(&check);
    }
    // Divides by three columns, rounding up: 20 achievements give 22 / 3 = 7 per column. An empty
    // list gives 0, but then the loop that divides by it does not run.
    const int perColumn = static_cast<int>((checks.size() + 2) / 3);
    // Up to 13 lines keep the full step of 62; beyond that the rows shrink to fit, as with 14
    // lines, where 830 / 14 is about 59.3.
    const float rowStep = std::min(62.0f, 830.0f / static_cast<float>(perColumn));
    for (size_t i = 0; i < checks.size(); ++i) {
        const int col = static_cast<int>(i) / perColumn, line = static_cast<int>(i) % perColumn;
        const float x = -620.0f + 620.0f * static_cast<float>(col);
        const float y = 400.0f - rowStep * static_cast<float>(line);
        const std::string id = checks[i]->achievementId;
        const bool done = unlocked.count(id) > 0;
        Image* row = MakeBox(m_scene, panel, "Achievement" + std::to_string(i), {x, y, 0}, 600,
                             rowStep - 4, done ? kMarked : kRow);
        Text* title = MakeText(m_scene, &row->object(), "Title", {-40, 10, 0},
                               (done ? "* " : "") + AchievementTitle(id));
        SetSize(&title->object(), 500, 28);
        SetFont(title, 24, true);
        title->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        Text* goal = MakeText(m_scene, &row->object(), "Goal", {-40, -14, 0},
                              AchievementGoal(checks[i]->counter, checks[i]->threshold));
        SetSize(&goal->object(), 500, 24);
        SetFont(goal, 19, false);
        goal->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        goal->color = done ? Color{1, 1, 1, 1} : Color{0.75f, 0.8f, 0.85f, 1};
        Text* state =
            MakeText(m_scene, &row->object(), "State", {240, 0, 0}, done ? "Unlocked" : "Locked");
        SetSize(&state->object(), 110, 28);
        SetFont(state, 19, done);
        state->color = done ? Color{1, 1, 1, 1} : Color{0.6f, 0.65f, 0.7f, 1};
    }
    AddCloseButton(-470);
}

// The scope is ignored and the title names no time range. Ranks are positions in the order Ranking
// gives, so equal scores still get different numbers.
void ServicePanels::ShowLeaderboard(const std::string& leaderboardId,
                                    LeaderboardTimeScope /*scope*/, Closed closed) {
    std::vector<RankRow> rows;
    const auto ranking = m_services.Ranking(leaderboardId);
    for (size_t i = 0; i < ranking.size(); ++i) {
        const bool mine = ranking[i].account == m_account;
        // The player's row shows the nickname the player chose.
        rows.push_back({static_cast<int>(i) + 1,
                        mine && !CloudService::m_nickname.empty() ? CloudService::m_nickname
                                                                  : ranking[i].alias,
                        ranking[i].score, mine});
    }
    ShowRanking("Leaderboard", rows, std::nullopt, std::move(closed));
}

void ServicePanels::ShowRanking(const std::string& title, const std::vector<RankRow>& rows,
                                const std::optional<RankRow>& own, Closed closed,
                                const std::string& noOwn) {
    SceneObject* panel = OpenPanel("LeaderboardPanel", title);
    m_closed = std::move(closed);
    constexpr size_t kShown = 11;
    auto addRow = [&](const RankRow& r, const std::string& name, float y) {
        Image* row = MakeBox(m_scene, panel, name, {0, y, 0}, 1000, 60, r.mine ? kMarked : kRow);
        Text* label =
            MakeText(m_scene, &row->object(), "Label", {},
                     std::to_string(r.rank) + ".  " + r.name + "   " + std::to_string(r.score));
        SetFont(label, 32, r.mine);
    };
    // Outlives the loop as the number of rows drawn, which bounds the search for the player's row
    // below. A row of the player's past that point counts as not shown.
    size_t i = 0;
    for (; i < rows.size() && i < kShown; ++i)
        addRow(rows[i], "Rank" + std::to_string(i + 1), 360.0f - 70.0f * static_cast<float>(i));
    const bool ownShown = std::any_of(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(i),
                                      [](const RankRow& r) { return r.mine; });
    // Below a full list: the eleventh row is at 360 - 700 = -340 and this one at 360 - 770 - 20 =
    // -430, the extra 20 setting it apart.
    const float ownY = 360.0f - 70.0f * static_cast<float>(kShown) - 20.0f;
    if (own && !ownShown)
        addRow(*own, "OwnRank", ownY);
    else if (!own && !ownShown && !noOwn.empty() && !rows.empty())
        MakeText(m_scene, panel, "NoOwnRank", {0, ownY, 0}, noOwn);
    if (rows.empty())
        MakeText(m_scene, panel, "Empty", {}, "No scores yet.");
    AddCloseButton(-460);
}

// `name` becomes the panel object's name; a waiting notice can use the name of the screen that
// will replace it.
void ServicePanels::ShowNotice(const std::string& name, const std::string& title,
                               const std::string& message, Closed closed) {
    SceneObject* panel = OpenPanel(name, title);
    m_closed = std::move(closed);
    Text* text = MakeText(m_scene, panel, "Notice", {}, message);
    SetSize(&text->object(), 1500, 60);
    AddCloseButton(-460);
}

// Does nothing when no panel is open. The button belongs to the current panel, so it has to be
// added again after each replacement.
void ServicePanels::AddPanelButton(const std::string& name, float x, const std::string& label,
                                   std::function<void()> pressed) {
    if (m_panel)
        MakeButton(m_scene, m_panel, name, {x, -460, 0}, label, std::move(pressed));
}

// Needs m_panel to be set, so it comes after OpenPanel. The button keeps `this`, which must
// therefore outlive the panel.
void ServicePanels::AddCloseButton(float y) {
    MakeButton(m_scene, m_panel, "CloseButton", {800, y, 0}, "Close", [this] { Close(); });
}

}  // namespace fs
