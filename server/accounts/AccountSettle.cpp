// The settlement of a server-run match for one account: one transaction, applied once per match.
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/local/SqliteStatement.h"
#include "protocol/ProfileKeys.h"
#include "server/accounts/SqliteAccountStore.h"

namespace fs::server::accounts {

namespace p = protocol;

namespace {

// Both forms of `Settle` report to this board, so its name is kept in one place.
constexpr const char* kExperienceBoard = "ExperienceLeaderboard";

}  // namespace

// The once-per-match mark lives beside the devices' numbered writes, under a name no device id
// can have (those have at most 32 bytes).
std::string SettledMatchDevice(const std::string& matchId) {
    return "server-run match " + matchId;
}

// Runs the settlement as three writes numbered 1 to 3 under the match's device name, so `Write`
// itself decides what was applied before. A call cut short after step 1 can be made again: step 1
// comes back as repeated and the work goes on with step 2.
AccountStore::SettleResult AccountStore::Settle(std::int64_t account, const std::string& matchId,
                                                const MatchPayout& payout) {
    SettleResult result;
    const std::string device = SettledMatchDevice(matchId);
    // The position in this list is the write's number, so a retry has to meet the same keys in the
    // same order; a key put in front would take the number of one already applied.
    const std::pair<std::string, double> steps[] = {
        {std::string(p::kCoinKey), payout.pay},
        {"EXPERIENCE", payout.experience},
        {payout.won ? "WON" : "LOST", 1.0},
    };
    std::int64_t op = 0;
    bool all = true;
    std::optional<double> experience;
    for (const auto& [key, value] : steps) {
        bool repeated = false;
        std::vector<p::ProfileEntry> changed =
            Write(account, key, true, value, device, ++op, &repeated);
        if (changed.empty())
            return result;  // the database failed; what went before stays applied, once
        // Stays true only if all three steps had been applied earlier; one new step makes the
        // settlement count as new.
        all = all && repeated;
        if (repeated)
            continue;
        // `Write` puts the written key first, so front() holds the new experience total, not the
        // amount added.
        if (key == "EXPERIENCE")
            experience = std::get<double>(changed.front().value);
        result.changed.insert(result.changed.end(), changed.begin(), changed.end());
    }
    if (experience &&
        !ReportScore(kExperienceBoard, account, static_cast<std::int64_t>(*experience)))
        return result;
    result.ok = true;
    result.repeated = all;
    return result;
}

// One row in `applied` stands for the whole match here, so its presence alone means settled,
// whatever its last_op. The mark, the totals, the sequence counter and the leaderboard go in
// together or not at all.
AccountStore::SettleResult SqliteAccountStore::Settle(std::int64_t account,
                                                      const std::string& matchId,
                                                      const MatchPayout& payout) {
    SettleResult result;
    // IMMEDIATE takes SQLite's write lock before the first read, so no other connection can change
    // the totals between reading and writing them.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return result;
    auto rollback = [&] {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    };
    const std::string device = SettledMatchDevice(matchId);
    {
        SqliteStatement seen(m_db, "SELECT 1 FROM applied WHERE account = ? AND device = ?");
        seen.Bind(1, account).Bind(2, device);
        if (seen.Step() == SQLITE_ROW) {
            rollback();
            result.ok = true;
            result.repeated = true;
            return result;
        }
        // The mark becomes durable only with the COMMIT, so a failure further down takes it away
        // too and the match can still be settled later.
        SqliteStatement mark(m_db, "INSERT INTO applied(account, device, last_op) VALUES(?, ?, 1)");
        mark.Bind(1, account).Bind(2, device);
        if (mark.Step() != SQLITE_DONE)
            return rollback();
    }
    SqliteStatement seqRead(m_db, "SELECT seq FROM accounts WHERE id = ?");
    seqRead.Bind(1, account);
    if (seqRead.Step() != SQLITE_ROW)
        return rollback();
    std::int64_t seq = seqRead.ColumnInt(0);
    // A missing key, or one that holds no number, counts as 0.
    auto number = [&](const std::string& key) {
        auto v = Stored(account, key);
        return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : 0.0;
    };
    const std::string coinKey(p::kCoinKey);
    const double coins = number(coinKey) + payout.pay;
    const double experience = number("EXPERIENCE") + payout.experience;
    const std::string counted = payout.won ? "WON" : "LOST";
    // A braced list is evaluated left to right, so the numbers rise in list order: from a seq of
    // 14 the entries get 15, 16 and 17, and a raised peak gets 18.
    std::vector<p::ProfileEntry> changed = {
        {coinKey, coins, ++seq},
        {"EXPERIENCE", experience, ++seq},
        {counted, number(counted) + 1, ++seq},
    };
    auto peak = Stored(account, std::string(p::kPeakCoinKey));
    // With 15000 coins, a pay of 500 and a peak of 30000, the new total of 15500 leaves the peak
    // alone; a total of 30001 would add a fourth entry.
    if (!peak || !std::holds_alternative<double>(*peak) || coins > std::get<double>(*peak))
        changed.push_back({std::string(p::kPeakCoinKey), coins, ++seq});
    for (const p::ProfileEntry& e : changed) {
        if (!Put(account, e.key, e.value, e.seq))
            return rollback();
    }
    // Without this the next write would hand out the same sequence numbers again.
    SqliteStatement seqWrite(m_db, "UPDATE accounts SET seq = ? WHERE id = ?");
    seqWrite.Bind(1, seq).Bind(2, account);
    if (seqWrite.Step() != SQLITE_DONE)
        return rollback();
    // The experience leaderboard follows the experience, in the same transaction.
    if (!ReportScore(kExperienceBoard, account, static_cast<std::int64_t>(experience)))
        return rollback();
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback();
    result.ok = true;
    // Handed over only after the commit, so a failed settlement never reports entries that were
    // rolled back.
    result.changed = std::move(changed);
    return result;
}

}  // namespace fs::server::accounts
