/*
 * Keeps the player's profile in static fields that mirror a key-value store, and books the
 * entrance fee and the result of a match. Initialise starts the store; its initialised signal then
 * registers a new player if needed, fills the fields and refreshes the menus. Setters write the
 * store and the field together, while changes made on another device are copied into the fields
 * only. For a journalled match TakeMatchFee must succeed before SettleMatch, and m_pendingMatch
 * links the two. The store must be set before Awake, and OnEnable must subscribe before the store
 * signals.
 */
#include "profile/CloudService.h"

#include <cassert>
#include <cmath>
#include <limits>

#include "platform/engine/KillPoint.h"
#include "platform/engine/Log.h"
#include "platform/services/Device.h"
#include "platform/services/GameServices.h"
#include "profile/AchievementManager.h"
#include "profile/GameService.h"
#include "profile/MatchRecord.h"
#include "profile/ProfileHooks.h"

namespace fs {

CloudService* CloudService::m_instance = nullptr;

// Becomes true once a successful initialisation has filled the fields; a failed one leaves it as
// it was.
bool CloudService::m_loaded = false;
std::string CloudService::m_avatar;
std::string CloudService::m_nickname;
double CloudService::m_experience = 0;
double CloudService::m_coin = 0;
double CloudService::m_won = 0;
double CloudService::m_lost = 0;
double CloudService::m_peakCoin = 0;
std::string CloudService::m_peakHand;
std::string CloudService::m_country;
bool CloudService::m_newProfile = false;
bool CloudService::m_sound = true;
bool CloudService::m_audio = true;
bool CloudService::m_vibrate = true;
bool CloudService::m_gameInvite = true;
double CloudService::m_gameSpeed = 2;
// Number of the match whose fee was stored and which is not yet settled; 0 means none, and a
// journalled settlement is then refused.
double CloudService::m_pendingMatch = 0;

namespace {
// Coins as a whole number, the fraction dropped toward zero; balances beyond the range of an int
// are held at its ends.
int WholeCoins(double coin) {
    // Checked first because fmax drops a NaN operand: the clamp would otherwise turn NaN into the
    // lowest int.
    if (std::isnan(coin))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Clamped before the cast, since converting a double outside the range of int is undefined. So
    // 1999.9 gives 1999 and 3000000000 gives 2147483647.
    return static_cast<int>(std::trunc(std::fmin(std::fmax(coin, lo), hi)));
}

void RefreshMenus() {
    if (ProfileView::Current())
        ProfileView::Current()->Initialize();
}

// Whether the table is on screen: a refresh of the menus then would take the player off it.
bool AtTheTable() {
    // Without a view this answers false, and RefreshMenus then does nothing either.
    const ProfileView* ui = ProfileView::Current();
    return ui && ui->AtTheTable();
}
}  // namespace

// Puts the fields back to the initial values of their definitions above, so the two lists must
// agree. The store is not touched.
void CloudService::ResetCache() {
    m_loaded = false;
    m_newProfile = false;
    m_avatar.clear();
    m_nickname.clear();
    m_experience = 0;
    m_coin = 0;
    m_won = 0;
    m_lost = 0;
    m_peakCoin = 0;
    m_peakHand.clear();
    m_country.clear();
    m_sound = true;
    m_audio = true;
    m_vibrate = true;
    m_gameInvite = true;
    m_gameSpeed = 2;
    m_pendingMatch = 0;
}

void CloudService::Awake() {
    assert(m_store && "CloudService needs its store");
    m_instance = this;
    MatchLedger::Register(this);
}

void CloudService::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
    // Undoes the registration made in Awake, so that the ledger does not keep a pointer to a
    // destroyed object.
    MatchLedger::Unregister(this);
}

void CloudService::OnEnable() {
    if (!m_store)
        return;
    // Both handlers capture this, so OnDisable has to remove them before the object goes away.
    m_initialisedSubscription = m_store->initialised.Subscribe(
        [this](bool success) { OnKeyValueStoreInitialised(success); });
    m_changedSubscription = m_store->changedElsewhere.Subscribe(
        [this](CloudChangeReason reason, const CloudKeyValueStore::ChangedKeys& keys) {
            OnKeyValueStoreChanged(reason, keys);
        });
}

void CloudService::OnDisable() {
    if (!m_store)
        return;
    m_store->initialised.Unsubscribe(m_initialisedSubscription);
    m_store->changedElsewhere.Unsubscribe(m_changedSubscription);
    m_initialisedSubscription = 0;
    m_changedSubscription = 0;
}

void CloudService::Initialise() {
    Log::Debug("!!! CloudService Initialise");
    if (m_store)
        m_store->Initialise();
}

void CloudService::OnKeyValueStoreInitialised(bool _success) {
    Log::Debug("!!! OnKeyValueStoreInitialised ", _success);
    // Leaving here keeps a store that could not be opened from being taken for an unregistered
    // player, whose registration would write a starting profile. The cached fields stay unchanged.
    if (!_success) {
        CloudStoreDamage damage = m_store->Damage();
        ProfileView* view = ProfileView::Current();
        // Busy takes precedence over damaged. The flag is remembered so that the next successful
        // initialisation takes the busy notice down again.
        if (damage.busy && view) {
            m_storeWasBusy = true;
            view->ShowProfileBusy(true);
        } else if (damage.damaged && view) {
            view->ShowProfileDamaged(damage.keptAs);
        }
        return;
    }
    if (m_storeWasBusy && ProfileView::Current())
        ProfileView::Current()->ShowProfileBusy(false);
    m_storeWasBusy = false;

    if (!m_store->GetBool(m_registeredKey)) {
        Log::Debug("!!! CloudService NotRegistered");
        if (GameService::m_instance)
            GameService::m_instance->ReportScoreWithGlobalID(0);
        Register();
    }

    Log::Debug("!!! CloudService Initialize Start");
    // A player registered just above is read back through the same path as a returning one.
    m_avatar = m_store->GetString(m_avatarKey);
    m_nickname = m_store->GetString(m_nicknameKey);
    m_experience = m_store->GetDouble(m_experienceKey);
    m_coin = m_store->GetDouble(m_coinKey);
    m_won = m_store->GetDouble(m_wonKey);
    m_lost = m_store->GetDouble(m_lostKey);
    m_peakCoin = m_store->GetDouble(m_peakCoinKey);
    m_peakHand = m_store->GetString(m_peakHandKey);
    m_country = m_store->GetString(m_countryKey);
    m_sound = m_store->GetBool(m_soundKey);
    m_audio = m_store->GetBool(m_audioKey);
    m_vibrate = m_store->GetBool(m_vibrateKey);
    m_gameInvite = m_store->GetBool(m_gameInviteKey);
    m_gameSpeed = m_store->GetDouble(m_gameSpeedKey);
    Log::Debug("!!! CloudService Initialize Succes");
    // Set before the refresh, so that the menus already find the profile marked as loaded.
    m_loaded = true;
    RefreshMenus();
}

void CloudService::StartAfresh() {
    Log::Debug("the player starts a fresh profile");
    m_store->InitialiseAfresh();
}

void CloudService::Register() {
    // One transaction: a registration cut short leaves no half profile behind.
    m_store->BeginWrites();
    SetAvatar("");
    SetNickname(m_gameServices ? m_gameServices->LocalPlayerAlias() : std::string());
    SetExperience(0);
    SetCoin(15000);
    SetWon(0);
    SetLost(0);
    // Replaces the peak that SetCoin has just raised to 15000. From here the peak moves only when
    // the balance passes 30000: 29000 leaves it, 31000 raises it.
    SetPeakCoin(30000);
    SetPeakHand("Not Found");
    SetCountry(m_device ? m_device->CultureEnglishName() : std::string());
    SetSound(true);
    SetAudio(true);
    SetVibrate(true);
    SetGameInvite(true);
    SetGameSpeed(2);
    // Written in the same transaction as the values, so the flag is never kept without them.
    m_store->SetBool(m_registeredKey, true);
    m_store->EndWrites();
    m_newProfile = true;
    Log::Debug("!!! CloudService Registered");
}

// Another device wrote these keys. The store holds the newest value, so the cache takes it:
// keeping the cached value would show stale figures and, at this device's next write of the
// key, overwrite what the other device wrote (coins earned there would be lost).
void CloudService::OnKeyValueStoreChanged(CloudChangeReason _reason,
                                          const CloudKeyValueStore::ChangedKeys& _changedKeys) {
    Log::Debug("Cloud key-value store has been changed.");
    Log::Debug("Reason: ", CloudChangeReasonName(_reason), ".");
    if (_changedKeys) {
        Log::Debug("Total keys changed: ", _changedKeys->size(), ".");
        Log::Debug(
            "Pick a value from old and new and set the value to cloud for resolving conflict.");
        for (const std::string& key : *_changedKeys) {
            // False means only that the key has no cached field here, as with the fee and
            // settlement counters.
            if (!AdoptStoredValue(key))
                Log::Debug("ERORR !!!!");
        }
    }
    // During a match the cache has the new values already; the menus show them when the match
    // ends and the scene reloads.
    if (!AtTheTable())
        RefreshMenus();
}

// Assigns the fields directly instead of calling the setters, which would write the value back to
// the store and, for coins, also raise the peak and run an achievement check.
bool CloudService::AdoptStoredValue(const std::string& key) {
    if (!m_store)
        return false;
    if (key == m_avatarKey) {
        m_avatar = m_store->GetString(key);
    } else if (key == m_nicknameKey) {
        m_nickname = m_store->GetString(key);
    } else if (key == m_experienceKey) {
        m_experience = m_store->GetDouble(key);
    } else if (key == m_coinKey) {
        m_coin = m_store->GetDouble(key);
    } else if (key == m_wonKey) {
        m_won = m_store->GetDouble(key);
    } else if (key == m_lostKey) {
        m_lost = m_store->GetDouble(key);
    } else if (key == m_peakCoinKey) {
        m_peakCoin = m_store->GetDouble(key);
    } else if (key == m_peakHandKey) {
        m_peakHand = m_store->GetString(key);
    } else if (key == m_countryKey) {
        m_country = m_store->GetString(key);
    } else if (key == m_soundKey) {
        m_sound = m_store->GetBool(key);
    } else if (key == m_audioKey) {
        m_audio = m_store->GetBool(key);
    } else if (key == m_vibrateKey) {
        m_vibrate = m_store->GetBool(key);
    } else if (key == m_gameInviteKey) {
        m_gameInvite = m_store->GetBool(key);
    } else if (key == m_gameSpeedKey) {
        m_gameSpeed = m_store->GetDouble(key);
    } else {
        return false;
    }
    return true;
}

// Takes the fee and gives the match the next number, in one transaction. With 7 stored, a fee of
// 500 on 15000 coins leaves 14500 coins and match 8 pending. Clearing the pending number first
// means that a failed write leaves no match to settle.
void CloudService::TakeMatchFee(double fee) {
    m_pendingMatch = 0;
    m_store->BeginWrites();
    const double match = m_store->GetDouble(m_matchFeeKey) + 1;
    SetCoin(m_coin - fee);
    m_store->SetDouble(m_feesPaidKey, m_store->GetDouble(m_feesPaidKey) + fee);
    m_store->SetDouble(m_matchFeeKey, match);
    KillPoint("fee");
    if (m_store->EndWrites())
        m_pendingMatch = match;
    else
        RereadCounters();
}

// The setters change the fields before EndWrites reports its outcome. When the writes are not
// kept, this brings the fields that a fee or a settlement can change back in line with the store.
void CloudService::RereadCounters() {
    m_coin = m_store->GetDouble(m_coinKey);
    m_peakCoin = m_store->GetDouble(m_peakCoinKey);
    m_won = m_store->GetDouble(m_wonKey);
    m_lost = m_store->GetDouble(m_lostKey);
    m_experience = m_store->GetDouble(m_experienceKey);
}

bool CloudService::Settle(const Settlement& settlement, GameMode mode, int entranceFee) {
    bool paid = false;
    // The callback holds a reference to a local variable, so it has to run before RecordSettlement
    // returns; the result stays false if it does not run.
    RecordSettlement(settlement, mode, entranceFee, [&paid](int) { paid = true; });
    return paid;
}

bool CloudService::SettleMatch(double pay, bool won, double experience, bool journalled) {
    if (journalled && m_pendingMatch == 0) {
        Log::Error("a settlement without a pending match fee is refused");
        return false;
    }
    m_store->BeginWrites();
    // Adds to the balance as it is now, so coins adopted from another device during the match are
    // kept.
    SetCoin(m_coin + pay);
    if (won) {
        SetWon(m_won + 1);
    } else {
        SetLost(m_lost + 1);
    }
    SetExperience(m_experience + experience);
    if (journalled) {
        m_store->SetDouble(m_paidOutKey, m_store->GetDouble(m_paidOutKey) + pay);
        // Storing the number of the paid match marks it as settled: fee counter 8 with settled
        // number 7 means that match 8 was paid for but has no settlement.
        m_store->SetDouble(m_matchSettledKey, m_pendingMatch);
    }
    KillPoint("settlement");
    const bool kept = m_store->EndWrites();
    // Cleared whether or not the writes were kept, so a second journalled call for the same match
    // is refused.
    m_pendingMatch = 0;
    if (!kept)
        RereadCounters();
    return kept;
}

// Like the other setters, this uses m_store without a null check, so the store must be set before
// any of them is called.
void CloudService::SetAvatar(const std::string& avatar) {
    m_store->SetString(m_avatarKey, avatar);
    m_avatar = avatar;
}

void CloudService::SetNickname(const std::string& nickname) {
    m_store->SetString(m_nicknameKey, nickname);
    m_nickname = nickname;
}

// Takes the new total, not the gain; SettleMatch does the adding.
void CloudService::SetExperience(double experience) {
    m_store->SetDouble(m_experienceKey, experience);
    m_experience = experience;
}

void CloudService::SetCoin(double coin) {
    m_store->SetDouble(m_coinKey, coin);
    m_coin = coin;
    // The peak follows the balance upward only, so paying a fee never lowers it.
    if (coin > m_peakCoin)
        SetPeakCoin(coin);
    if (AchievementManager::m_instance)
        AchievementManager::m_instance->NewCoin(WholeCoins(coin));
}

void CloudService::SetWon(double won) {
    m_store->SetDouble(m_wonKey, won);
    m_won = won;
}

void CloudService::SetLost(double lost) {
    m_store->SetDouble(m_lostKey, lost);
    m_lost = lost;
}

// Stores the value without comparing it; the rule that a peak only rises is kept by SetCoin.
void CloudService::SetPeakCoin(double peakCoin) {
    m_store->SetDouble(m_peakCoinKey, peakCoin);
    m_peakCoin = peakCoin;
}

// Does not rank the hand against the stored one, so the caller decides whether it is better.
void CloudService::SetPeakHand(const std::string& peakHand) {
    m_store->SetString(m_peakHandKey, peakHand);
    m_peakHand = peakHand;
}

void CloudService::SetCountry(const std::string& country) {
    m_store->SetString(m_countryKey, country);
    m_country = country;
}

void CloudService::SetSound(bool sound) {
    m_store->SetBool(m_soundKey, sound);
    m_sound = sound;
}

void CloudService::SetAudio(bool audio) {
    m_store->SetBool(m_audioKey, audio);
    m_audio = audio;
}

void CloudService::SetVibrate(bool vibrate) {
    m_store->SetBool(m_vibrateKey, vibrate);
    m_vibrate = vibrate;
}

void CloudService::SetGameInvite(bool gameInvite) {
    m_store->SetBool(m_gameInviteKey, gameInvite);
    m_gameInvite = gameInvite;
}

// Stored as given, with no range check; registration starts it at 2, the same as the field's
// initial value.
void CloudService::SetGameSpeed(double speed) {
    m_store->SetDouble(m_gameSpeedKey, speed);
    m_gameSpeed = speed;
}

}  // namespace fs
