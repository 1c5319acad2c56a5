/*
 * Locks or unlocks the menu's reward button by comparing the device's clock with the stored time
 * of the last grant. Start and Reward both end in CheckReward, which either unlocks at once or
 * starts a coroutine that counts down once a second and unlocks when the day is over. The time of
 * the grant is kept in the local settings, so Reward has to write it before it calls CheckReward,
 * which reads it back.
 */
#include "profile/DailyRewardManager.h"

#include <cstdio>

#include "platform/engine/CultureDate.h"
#include "platform/engine/LocalSettings.h"
#include "platform/engine/Log.h"
#include "platform/services/Device.h"
#include "profile/CloudService.h"
#include "profile/NotificationService.h"
#include "profile/ProfileHooks.h"

namespace fs {

DailyRewardManager* DailyRewardManager::m_instance = nullptr;

namespace {
constexpr std::int64_t kDay = 86400;

ProfileView* Ui() {
    return ProfileView::Current();
}
}  // namespace

void DailyRewardManager::Awake() {
    m_instance = this;
}

void DailyRewardManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void DailyRewardManager::Start() {
    CheckReward();
}

std::string DailyRewardManager::CountdownText(std::int64_t elapsed) {
    // Each field is padded to two digits: 83100 s is 23 h 5 min 0 s and gives "00:54:59". The text
    // reaches "00:00:00" at 86399 s, the last second before the day is full.
    const SpanParts p = PartsOf(elapsed);
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(23 - p.hours),
                  static_cast<int>(59 - p.minutes), static_cast<int>(59 - p.seconds));
    return text;
}

std::optional<LocalDateTime> DailyRewardManager::LastReward() const {
    LocalSettings& s = LocalSettings::Current();
    if (s.HasKey(kLastRewardStampKey)) {
        // A stamp that is present but does not parse falls through to the culture's text below.
        if (auto t = ParseIso(s.GetString(kLastRewardStampKey)))
            return t;
    }
    if (!s.HasKey(kLastRewardKey))
        return std::nullopt;
    const std::string text = s.GetString(kLastRewardKey);
    const std::string culture = m_device ? m_device->CultureEnglishName() : std::string();
    if (auto t = ParseGeneralDate(text, culture))
        return t;
    Log::Error("DailyReward: unreadable LASTREWARD '", text, "' for culture ", culture,
               "; the reward is available");
    return std::nullopt;
}

void DailyRewardManager::CheckReward() {
    // Reward can come here while an earlier countdown still runs; stopping it first keeps two
    // coroutines from writing the same timer text.
    if (m_timer)
        StopCoroutine(m_timer);
    m_timer = {};
    if (Ui())
        Ui()->SetRewardButton(false);
    if (std::optional<LocalDateTime> last = LastReward(); last && m_device) {
        // A whole day is 86400 s or more; a stamp in the future stays locked until a day after
        // it.
        const std::int64_t elapsed = ToSeconds(m_device->Now()) - ToSeconds(*last);
        if (PartsOf(elapsed).days <= 0) {
            m_timer = StartCoroutine(IRewardTimer());
            return;
        }
    }
    Unlock();
}

void DailyRewardManager::Unlock() {
    if (!Ui())
        return;
    Ui()->SetRewardButton(true);
    Ui()->SetRewardTimer("");
}

Routine DailyRewardManager::IRewardTimer() {
    const std::optional<LocalDateTime> parsed = LastReward();
    if (!parsed || !m_device)
        co_return;
    const std::int64_t last = ToSeconds(*parsed);
    std::int64_t elapsed = ToSeconds(m_device->Now()) - last;
    while (true) {
        if (!enabled())
            co_return;
        if (PartsOf(elapsed).days >= 1) {
            // The day is over while the menu is open: unlock now, as the next start would.
            m_timer = {};
            Unlock();
            co_return;
        }
        co_await WaitForSeconds(1);
        // Measured from the clock again on each turn, not by adding one, so late wake-ups do not
        // add up to an error.
        elapsed = ToSeconds(m_device->Now()) - last;
        if (Ui())
            Ui()->SetRewardTimer(CountdownText(elapsed));
    }
}

void DailyRewardManager::Reward() {
    if (CloudService::m_instance)
        CloudService::m_instance->SetCoin(CloudService::m_coin + kReward);
    if (Ui())
        Ui()->NewNotification(kReward);
    if (m_device) {
        // One reading of the clock serves both keys, so they describe the same moment.
        const LocalDateTime now = m_device->Now();
        LocalSettings& s = LocalSettings::Current();
        s.SetString(kLastRewardKey, FormatGeneralDate(now, m_device->CultureEnglishName()));
        s.SetString(kLastRewardStampKey, FormatIso(now));
    }
    if (NotificationService* n = NotificationService::m_instance) {
        // The cancel has to come first: creating a reminder overwrites the stored identifier by
        // which the old one is found.
        n->CancelDailyNotification();
        n->CreateDailyNotification();
    }
    CheckReward();
}

}  // namespace fs
