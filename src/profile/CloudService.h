#pragma once

#include <string>
#include <vector>

#include "match/MatchHooks.h"
#include "platform/engine/Component.h"
#include "platform/services/CloudKeyValueStore.h"

namespace fs {

class Device;
class GameServices;

// The player's profile and settings in the cloud key-value store of the account, and the
// process-wide cache of every value that the rest of the game reads. Every change goes through a
// setter, which writes the store and the cache together. The store is opened once per launch,
// after sign-in; until it has loaded, the cache holds its built-in values. A match reaches the
// profile through MatchLedger.
class CloudService : public Behaviour, public MatchLedger {
  public:
    static CloudService* m_instance;

    // Handed in by the scene builder before Awake.
    CloudKeyValueStore* m_store = nullptr;
    GameServices* m_gameServices = nullptr;  // the signed-in player's alias at registration
    Device* m_device = nullptr;              // the culture's name at registration

    const std::string m_registeredKey = "REGISTER";
    const std::string m_avatarKey = "AVATAR";
    const std::string m_nicknameKey = "NICKNAME";
    const std::string m_experienceKey = "EXPERIENCE";
    const std::string m_coinKey = "COIN";
    const std::string m_wonKey = "WON";
    const std::string m_lostKey = "LOST";
    const std::string m_peakCoinKey = "PEAKCOIN";
    const std::string m_peakHandKey = "PEAKHAND";
    const std::string m_countryKey = "COUNTRY";
    const std::string m_soundKey = "SOUND";
    const std::string m_audioKey = "AUDIO";
    const std::string m_vibrateKey = "VIBRATE";
    const std::string m_gameInviteKey = "GAMEINVITE";
    const std::string m_gameSpeedKey = "SPEED";
    // The match journal: the number of the last match whose fee was taken and of the last one
    // settled, and the coins taken in fees and paid by settlements over the account's life.
    const std::string m_matchFeeKey = "MATCHFEE";
    const std::string m_matchSettledKey = "MATCHSETTLED";
    const std::string m_feesPaidKey = "FEESPAID";
    const std::string m_paidOutKey = "PAIDOUT";

    // The store has loaded in this process (the cache holds the account's values).
    static bool m_loaded;
    // The profile was made on this start (its nickname is the system's user name until the
    // player confirms one); the menu asks for a nickname while it is set.
    static bool m_newProfile;

    // The profile cache: lives for the whole process, across scene reloads.
    static std::string m_avatar;
    static std::string m_nickname;
    static double m_experience;
    static double m_coin;
    static double m_won;
    static double m_lost;
    static double m_peakCoin;
    static std::string m_peakHand;
    static std::string m_country;
    static bool m_sound;
    static bool m_audio;
    static bool m_vibrate;
    static bool m_gameInvite;
    static double m_gameSpeed;

    // Puts the built-in values back into the cache, as at process start (a new launch in tests).
    static void ResetCache();

    // Opens the profile store (once the player is signed in); loading follows its answer.
    void Initialise();
    // The store's initialised notification: loads the profile, registering a new account first.
    // A store that set damaged values aside, or found them held by another copy of the game, puts
    // its message on the login panel instead.
    void OnKeyValueStoreInitialised(bool _success);
    // The player's choice after damage: a new profile in place of the one set aside.
    void StartAfresh();
    // The store's changed-elsewhere notification: takes the store's values of the changed
    // profile keys into the cache, then refreshes the menus.
    void OnKeyValueStoreChanged(CloudChangeReason _reason,
                                const CloudKeyValueStore::ChangedKeys& _changedKeys);

    // Setters: write the store under the value's key, then the cache.
    void SetAvatar(const std::string& avatar);
    void SetNickname(const std::string& nickname);
    void SetExperience(double experience);
    // Also raises the peak coin when exceeded and tells the achievement rules.
    void SetCoin(double coin);
    void SetWon(double won);
    void SetLost(double lost);
    void SetPeakCoin(double peakCoin);
    void SetPeakHand(const std::string& peakHand);
    void SetCountry(const std::string& country);
    void SetSound(bool sound);
    void SetAudio(bool audio);
    void SetVibrate(bool vibrate);
    void SetGameInvite(bool gameInvite);
    void SetGameSpeed(double speed);

    // The fee of a new match with its entry in the match journal, kept together: the coins go
    // down by `fee`, "FEESPAID" up, and "MATCHFEE" counts the match. Once kept, the match is
    // pending: this process may settle it, once.
    void TakeMatchFee(double fee);
    // The local seat's settlement, kept all together: `pay` coins, a win or a loss, `experience`
    // more; with `journalled` also "PAIDOUT" and "MATCHSETTLED". A journalled settlement needs
    // the pending match (its fee kept) and ends it, so a match settles at most once and never
    // without its fee; a mode without a journalled fee settles as it comes. False when nothing
    // was settled (refused, or the store did not keep it).
    bool SettleMatch(double pay, bool won, double experience, bool journalled);

    // MatchLedger: TakeMatchFee, and the cached game speed.
    void TakeEntranceFee(int entranceFee) override { TakeMatchFee(entranceFee); }
    double GameSpeed() const override { return m_gameSpeed; }
    // MatchLedger: RecordSettlement.
    bool Settle(const Settlement& settlement, GameMode mode, int entranceFee) override;

    // Getters: the cached values; none touches the store.
    static const std::string& GetAvatar() { return m_avatar; }
    static const std::string& GetNickname() { return m_nickname; }
    static double GetExperience() { return m_experience; }
    static double GetCoin() { return m_coin; }
    static double GetWon() { return m_won; }
    static double GetLost() { return m_lost; }
    static double GetPeakCoin() { return m_peakCoin; }
    static const std::string& GetPeakHand() { return m_peakHand; }
    static const std::string& GetCountry() { return m_country; }
    static bool GetSound() { return m_sound; }
    static bool GetAudio() { return m_audio; }
    static bool GetVibrate() { return m_vibrate; }
    static bool GetGameInvite() { return m_gameInvite; }
    static double GetGameSpeed() { return m_gameSpeed; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void Register();
    // Reads the store's value of one profile key into its cached field; false for any other key.
    bool AdoptStoredValue(const std::string& key);
    // After a group of writes the store did not keep: the cached counters take the store's
    // values again, so that nothing shows what was not stored.
    void RereadCounters();

    // The match whose fee this process took and has not settled (0: none).
    static double m_pendingMatch;

    int m_initialisedSubscription = 0;
    int m_changedSubscription = 0;
    bool m_storeWasBusy = false;  // the login panel says another copy holds the profile
};

}  // namespace fs
