/*
 * Shows the server's achievements and leaderboard in two steps: a waiting notice goes up at once,
 * and the answer's callback replaces it with the data or with the reason there is none. Each
 * request remembers the value m_shown had when it was made, and its answer is dropped if that
 * number has moved on or no panel is open. The caller's completion travels along: it is stored
 * with the notice, taken out before the panel is replaced and handed to the next screen.
 */
#include "app/ServerServicePanels.h"

#include <set>
#include <vector>

#include "profile/CloudService.h"

namespace fs {

namespace p = protocol;

namespace {

const char* ScopeTitle(LeaderboardTimeScope scope) {
    switch (scope) {
        case LeaderboardTimeScope::Today:
            return "Leaderboard: today";
        case LeaderboardTimeScope::Week:
            return "Leaderboard: this week";
        case LeaderboardTimeScope::AllTime:
            // Leaves the switch for the return below, which also gives a title to a value outside
            // the listed ones.
            break;
    }
    return "Leaderboard: all time";
}

// A missing error and an empty one both give the plain sentence, so no colon is left hanging.
std::string Unavailable(const ErrorText& error) {
    return error && !error->empty() ? "The server cannot answer now: " + *error
                                    : "The server cannot answer now.";
}

}  // namespace

void ServerServicePanels::ShowAchievements(Closed closed) {
    const int shown = ++m_shown;
    m_panels.ShowNotice("AchievementsPanel", "Achievements", "Asking the server...",
                        std::move(closed));
    m_services.FetchAchievements([this, shown](const auto& list, const ErrorText& error) {
        // The player closed the waiting screen or opened another one meanwhile.
        if (shown != m_shown || !m_panels.openPanel())
            return;
        // Taken before either screen below opens, because opening a panel closes the current one,
        // and Close would run a completion still stored there.
        Closed closed = m_panels.TakeClosed();
        if (!list)
            return m_panels.ShowNotice("AchievementsPanel", "Achievements", Unavailable(error),
                                       std::move(closed));
        std::set<std::string> unlocked;
        for (const p::AchievementEntry& a : *list)
            unlocked.insert(a.id);
        m_panels.ShowAchievementList(unlocked, std::move(closed));
    });
}

void ServerServicePanels::ShowLeaderboard(const std::string& leaderboardId,
                                          LeaderboardTimeScope scope, Closed closed) {
    const int shown = ++m_shown;
    m_panels.ShowNotice("LeaderboardPanel", ScopeTitle(scope), "Asking the server...",
                        std::move(closed));
    // Copied into the callback, so the rows are matched against the account that asked.
    const std::string me = m_services.LocalPlayerAlias();
    m_services.FetchLeaderboard(
        leaderboardId, scope, kTopRows,
        [this, shown, leaderboardId, scope, me](const auto& page, const ErrorText& error) {
            if (shown != m_shown || !m_panels.openPanel())
                return;
            Closed closed = m_panels.TakeClosed();
            auto row = [&me](const p::LeaderboardRow& r) {
                const bool mine = r.account == me;
                // The player's own row shows the nickname as this device knows it now.
                std::string name = mine && !CloudService::m_nickname.empty()
                                       ? CloudService::m_nickname
                                       : (r.nickname.empty() ? r.account : r.nickname);
                return ServicePanels::RankRow{r.rank, std::move(name), r.score, mine};
            };
            // Both branches leave a panel open, so the range buttons below are added after a
            // failure too and the player can try another range.
            if (!page) {
                m_panels.ShowNotice("LeaderboardPanel", ScopeTitle(scope), Unavailable(error),
                                    std::move(closed));
            } else {
                std::vector<ServicePanels::RankRow> rows;
                for (const p::LeaderboardRow& r : page->rows)
                    rows.push_back(row(r));
                std::optional<ServicePanels::RankRow> own;
                if (page->own)
                    own = row(*page->own);
                m_panels.ShowRanking(ScopeTitle(scope), rows, own, std::move(closed),
                                     "You have no score here yet.");
            }
            // The three time ranges the server keeps, as buttons over the rows.
            struct Tab {
                LeaderboardTimeScope scope;
                const char* name;
                const char* label;
            };
            const Tab tabs[] = {{LeaderboardTimeScope::Today, "ScopeToday", "Today"},
                                {LeaderboardTimeScope::Week, "ScopeWeek", "This week"},
                                {LeaderboardTimeScope::AllTime, "ScopeAllTime", "All time"}};
            // x advances only for a button that is drawn, so skipping the current range leaves no
            // gap: on the week's screen, today stands at -780 and all time at -450.
            float x = -780;
            for (const Tab& tab : tabs) {
                if (tab.scope == scope)
                    continue;
                m_panels.AddPanelButton(
                    tab.name, x, tab.label, [this, leaderboardId, s = tab.scope] {
                        // The completion moves to the next range's screen, so switching ranges
                        // does not count as closing.
                        ShowLeaderboard(leaderboardId, s, m_panels.TakeClosed());
                    });
                x += 330;
            }
        });
}

}  // namespace fs
