/*
 * Turns each game service call into a request to the account client, and turns the reply into a
 * success flag, data or an error text for the caller. Every request callback holds a weak
 * reference to m_alive, so a reply that arrives after this object is gone is dropped without
 * touching it. Replies fill m_unlocked and m_best, and the two report methods consult these first
 * to answer without a request. The Show methods are built on the Fetch methods: they log what was
 * fetched and then close.
 */
#include "platform/remote/RemoteGameServices.h"

#include "platform/engine/Log.h"

namespace fs {

namespace p = protocol;

namespace {

// Runs `done` with the outcome of an answer: success for `Expected`, else the refusal's text.
template <typename Expected>
AccountClient::Answer Outcome(std::weak_ptr<int> alive, GameServices::Done done) {
    return [alive, done = std::move(done)](const p::AccountReply& reply) {
        // An empty `done` is accepted: the reply is then ignored.
        if (!alive.lock() || !done)
            return;
        if (std::holds_alternative<Expected>(reply))
            return done(true, std::nullopt);
        // A reply that is neither `Expected` nor a refusal still completes, as a failure with a
        // fixed text, so the caller is not left waiting.
        const auto* refused = std::get_if<p::AccountRefused>(&reply);
        done(false, refused ? refused->message : std::string("unexpected answer"));
    };
}

}  // namespace

void RemoteGameServices::Authenticate(Done done) {
    // Answered on a later frame, like every completion: at the client's next Poll. A player
    // who stays signed in is so without the network too.
    m_client.Later([this, alive = std::weak_ptr<int>(m_alive), done = std::move(done)] {
        // Must come before m_account is read, since `this` may be gone by the time the callback
        // runs. The account is read here and not at the call, so a sign-in that happens in between
        // counts as success.
        if (!alive.lock())
            return;
        if (!m_account.empty())
            return done(true, std::nullopt);
        done(false, std::string("not signed in to the server (foursets account signin)"));
    });
}

void RemoteGameServices::LoadFriends(FriendsDone done) {
    // The reply's content is ignored and serves only as the moment to complete: a refusal also
    // gives an empty list without an error.
    m_client.Request(p::GetAchievements{}, [alive = std::weak_ptr<int>(m_alive),
                                            done = std::move(done)](const p::AccountReply&) {
        if (alive.lock())
            done(std::vector<GameFriend>{}, std::nullopt);
    });
}

void RemoteGameServices::ReportProgress(const std::string& achievementId, double percent,
                                        Done done) {
    // At 99.5, for example, nothing is unlocked: the list request only checks that the server
    // answers, and its entries are not added to m_unlocked here.
    if (percent < 100) {
        // The server keeps unlocked achievements only; partial progress is not kept.
        m_client.Request(p::GetAchievements{},
                         Outcome<p::AchievementList>(m_alive, std::move(done)));
        return;
    }
    // Already known to be unlocked, so no request is sent. The completion still goes through
    // Later, which keeps it from running inside this call; it captures no `this` and so needs no
    // m_alive check.
    if (m_unlocked.count(achievementId)) {
        m_client.Later([done = std::move(done)] {
            if (done)
                done(true, std::nullopt);
        });
        return;
    }
    Done inner = std::move(done);
    m_client.Request(p::UnlockAchievement{0, achievementId},
                     [this, alive = std::weak_ptr<int>(m_alive),
                      outcome = Outcome<p::AchievementUnlocked>(m_alive, std::move(inner))](
                         const p::AccountReply& r) {
                         if (!alive.lock())
                             return;
                         // The id is taken from the reply, and stored before `outcome` runs, so a
                         // `done` that reports the same achievement again already finds it here.
                         if (const auto* u = std::get_if<p::AchievementUnlocked>(&r))
                             m_unlocked.insert(u->achievement.id);
                         outcome(r);
                     });
}

void RemoteGameServices::ReportScore(const std::string& leaderboardId, std::int64_t score,
                                     Done done) {
    // Only a score above the known best is sent: with 500 stored, 300 and 500 succeed without a
    // request and 501 goes out. A leaderboard with no entry yet is always asked.
    if (auto it = m_best.find(leaderboardId); it != m_best.end() && it->second >= score) {
        m_client.Later([done = std::move(done)] {
            if (done)
                done(true, std::nullopt);
        });
        return;
    }
    m_client.Request(
        p::ReportScore{0, leaderboardId, score},
        [this, alive = std::weak_ptr<int>(m_alive),
         outcome = Outcome<p::ScoreReported>(m_alive, std::move(done))](const p::AccountReply& r) {
            if (!alive.lock())
                return;
            // Keeps the best the server names, not the score just sent: if 300 is sent and the
            // reply says 500, a later 400 needs no request.
            if (const auto* s = std::get_if<p::ScoreReported>(&r))
                m_best[s->leaderboard] = s->best;
            outcome(r);
        });
}

void RemoteGameServices::FetchAchievements(AchievementsDone done) {
    m_client.Request(p::GetAchievements{}, [this, alive = std::weak_ptr<int>(m_alive),
                                            done = std::move(done)](const p::AccountReply& r) {
        if (!alive.lock())
            return;
        // Entries are merged into m_unlocked and none are removed; SetSignedOut is what empties
        // the set.
        if (const auto* list = std::get_if<p::AchievementList>(&r)) {
            for (const p::AchievementEntry& a : list->achievements)
                m_unlocked.insert(a.id);
            return done(list->achievements, std::nullopt);
        }
        const auto* refused = std::get_if<p::AccountRefused>(&r);
        done(std::nullopt, refused ? refused->message : std::string("unexpected answer"));
    });
}

void RemoteGameServices::FetchLeaderboard(const std::string& leaderboardId,
                                          LeaderboardTimeScope scope, int count,
                                          LeaderboardDone done) {
    // Any scope other than Today and Week becomes AllTime.
    p::LeaderboardScope s = scope == LeaderboardTimeScope::Today  ? p::LeaderboardScope::Today
                            : scope == LeaderboardTimeScope::Week ? p::LeaderboardScope::Week
                                                                  : p::LeaderboardScope::AllTime;
    m_client.Request(
        p::GetLeaderboard{0, leaderboardId, s, count},
        [alive = std::weak_ptr<int>(m_alive), done = std::move(done)](const p::AccountReply& r) {
            if (!alive.lock())
                return;
            if (const auto* page = std::get_if<p::LeaderboardPage>(&r))
                return done(*page, std::nullopt);
            const auto* refused = std::get_if<p::AccountRefused>(&r);
            done(std::nullopt, refused ? refused->message : std::string("unexpected answer"));
        });
}

// `closed` runs on failure too, with the error; after a successful fetch the error is absent. It
// is called untested, so it must hold a function.
void RemoteGameServices::ShowAchievements(Closed closed) {
    FetchAchievements([closed = std::move(closed)](const auto& list, const ErrorText& error) {
        if (list) {
            for (const p::AchievementEntry& a : *list)
                Log::Debug("Achievement ", a.id, " unlocked at ", a.unlockedAt);
        }
        closed(error);
    });
}

void RemoteGameServices::ShowLeaderboard(const std::string& leaderboardId,
                                         LeaderboardTimeScope scope, Closed closed) {
    // Asks for the top 10 rows.
    FetchLeaderboard(leaderboardId, scope, 10,
                     [closed = std::move(closed)](const auto& page, const ErrorText& error) {
                         if (page) {
                             for (const p::LeaderboardRow& row : page->rows)
                                 Log::Debug(row.rank, ". ", row.account, " ", row.score);
                         }
                         closed(error);
                     });
}

}  // namespace fs
