/*
 * Builds the profile, settings and not-enough-coins screens and carries values between their
 * widgets and the player's data. Each Build lays out the widgets, keeps pointers to those that
 * change later, and sends button presses and most slider moves to the UIManager. Filling copies
 * CloudService's static values into the widgets without running change handlers; the edit methods
 * take a widget's value back to the CloudService instance. The four-colour and strong-bots
 * switches pass by both, loading and storing their settings directly. Null checks let the fill and
 * edit methods run before Build without effect on the widgets.
 */
#include "screens/MenuPanels.h"

#include <cmath>

#include "platform/engine/LocalSettings.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "rules/BotLevel.h"
#include "screens/AudioManager.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace {

void Write(Text* text, const std::string& value) {
    if (text)
        text->text = value;
}

// Cuts the fraction off instead of rounding: 1250.9 is printed from 1250. The value must fit a
// long long, as converting a larger double is undefined.
std::string Number(double value) {
    return PlainNumber(static_cast<long long>(value));
}

// Display only: positioning from code never reaches the change handlers.
void PlaceSlider(Slider* slider, float value) {
    if (slider)
        slider->SetValueWithoutNotify(value);
}

}  // namespace

// --- profile ---

SceneObject* ProfileScreen::Build(Scene& scene, SceneObject* parent) {
    // The handlers below hold the manager and not this panel, so the manager has to outlive the
    // widgets.
    UIManager* u = &ui;
    SceneObject* profile = MenuBackdrop(scene, parent, Name(), "Profile");
    SceneObject* field =
        &MakeBox(scene, profile, "NicknameInput", {150, 300, 0}, 600, 80, {1, 1, 1, 1})->object();
    m_nickname = field->AddComponent<InputField>();
    m_nickname->characterLimit = 24;
    // The text handed over is ignored, because NicknameEdited reads the field itself.
    m_nickname->onEndEdit = [u](const std::string&) { u->NicknameInputFieldOnEditEnd(); };
    m_avatar = MakeImage(scene, profile, "AvatarProfile", {-600, 300, 0});
    SetSize(&m_avatar->object(), 200, 200);
    MakeButton(scene, profile, "ChangeAvatarButton", {-600, 150, 0}, "Change picture",
               [u] { u->ChangeAvatarButton(); });
    // `field` points at the member to fill, so that the loop can store each new value text in its
    // own member for Fill to find.
    struct Row {
        Text** field;
        const char* name;
        const char* label;
    };
    const Row rows[] = {{&m_level, "Level", "Level"},
                        {&m_coins, "Coins", "Coins"},
                        {&m_won, "Won", "Won"},
                        {&m_lost, "Lost", "Lost"},
                        {&m_successRate, "SuccessRate", "Success rate"},
                        {&m_peakCoin, "PeakCoin", "Peak coins"},
                        {&m_peakHand, "PeakHand", "Peak hand"},
                        {&m_country, "Country", "Country"}};
    // Labels right-aligned before the middle, values left-aligned after it, each in a box that
    // cuts what does not fit.
    float y = 180;
    // The eight rows start at 180 and step down by 70, so the last one, the country, lies at 180 -
    // 7 * 70 = -310. A ninth would go to -380.
    for (const Row& r : rows) {
        Text* label =
            MakeText(scene, profile, std::string(r.name) + "Label", {-240, y, 0}, r.label);
        // Measured from its centre at -240, a 420 wide label box ends at -30; the 760 wide value
        // box centred on 420 begins at 40. Widening either one eats into the 70 between them.
        SetSize(&label->object(), 420, 56);
        SetFont(label, 40, false);
        label->object().GetComponent<TextStyle>()->align = TextAlign::Right;
        label->color = {0.8f, 0.88f, 0.82f, 1};
        *r.field = MakeText(scene, profile, std::string(r.name) + "Profile", {420, y, 0});
        SetSize(&(*r.field)->object(), 760, 56);
        SetFont(*r.field, 40, true);
        (*r.field)->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        y -= 70;
    }
    MakeButton(scene, profile, "CloseProfileButton", {800, 450, 0}, "Back",
               [u] { u->CloseProfileButton(); });
    return profile;
}

// Makes the same call as the Back button, so Escape and a click leave the screen by one path.
void ProfileScreen::Back() {
    ui.CloseProfileButton();
}

// Reads the static cache and needs no CloudService instance; only storing an edit does. The
// nickname is set without notifying, so that filling the screen does not count as the player
// editing it.
void ProfileScreen::Fill() {
    if (m_nickname)
        m_nickname->SetTextWithoutNotify(CloudService::m_nickname);
    Write(m_won, Number(CloudService::m_won));
    Write(m_lost, Number(CloudService::m_lost));
    // The rate is worked out from the two counts on each Fill, as the level is from the
    // experience, so both follow the cached figures they come from.
    Write(m_successRate, SuccessRateText(CloudService::m_won, CloudService::m_lost));
    Write(m_peakHand, CloudService::m_peakHand);
    Write(m_country, CountryText(CloudService::m_country));
    Write(m_level, PlainNumber(LevelOf(CloudService::m_experience)));
    RefreshCoins();
}

void ProfileScreen::RefreshCoins() {
    Write(m_coins, Number(CloudService::m_coin));
    Write(m_peakCoin, Number(CloudService::m_peakCoin));
}

void ProfileScreen::SetAvatar(const Sprite& picture) {
    if (m_avatar)
        m_avatar->sprite = picture;
}

// Without a CloudService instance the typed nickname stays in the field and is not stored.
void ProfileScreen::NicknameEdited() {
    if (CloudService::m_instance && m_nickname)
        CloudService::m_instance->SetNickname(m_nickname->text());
}

// --- settings ---

SceneObject* SettingsScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* settings = MenuBackdrop(scene, parent, Name(), "Settings");
    m_sound = MakeSlider(scene, settings, "SoundSlider", {0, 300, 0}, "Music", 0, 1, true,
                         [u](float) { u->SoundSliderOnValueChanged(); });
    m_audio = MakeSlider(scene, settings, "AudioSlider", {0, 200, 0}, "Effects", 0, 1, true,
                         [u](float) { u->AudioSliderOnValueChanged(); });
    m_vibrate = MakeSlider(scene, settings, "VibrateSlider", {0, 100, 0}, "Vibration", 0, 1, true,
                           [u](float) { u->VibrateSliderOnValueChanged(); });
    m_gameInvite = MakeSlider(scene, settings, "GameInviteSlider", {0, 0, 0}, "Invitations", 0, 1,
                              true, [u](float) { u->GameInviteSliderOnValueChanged(); });
    // Unlike the switches, which run from 0 to 1, this slider takes its range from the limits
    // given to the constructor.
    m_speed = MakeSlider(
        scene, settings, "SpeedSlider", {0, -100, 0}, "Pause between turns", m_speedMin, m_speedMax,
        false, [u](float) { u->SpeedSliderOnValueChanged(); }, " s");
    // A display setting of this device: the window draws the suits in four colours.
    const std::string key = m_fourColourKey;
    // The handler captures a copy of the key, so it does not depend on this panel's member when it
    // runs.
    Slider* colours =
        MakeSlider(scene, settings, "FourColourSlider", {0, -200, 0}, "Four-colour suits", 0, 1,
                   true, [key](float v) { LocalSettings::Current().SetInt(key, v != 0); });
    // Set after the handler is attached, hence without notifying: loading the setting must not
    // write it straight back. The comparison turns a stored non-zero number into 1, the switch's
    // on position.
    colours->SetValueWithoutNotify(LocalSettings::Current().GetInt(key) != 0);
    // The bots of offline matches: classic, or strong when on.
    Slider* strongBots =
        MakeSlider(scene, settings, "BotLevelSlider", {0, -300, 0}, "Strong bots", 0, 1, true,
                   [](float v) { StoreBotLevel(v != 0 ? BotLevel::Strong : BotLevel::Classic); });
    strongBots->SetValueWithoutNotify(StoredBotLevel() == BotLevel::Strong);
    MakeButton(scene, settings, "PrivacyPolicyButton", {-200, -420, 0}, "Privacy policy",
               [u] { u->PrivacyPolicyButton(); });
    MakeButton(scene, settings, "RateUsButton", {200, -420, 0}, "Rate us",
               [u] { u->RateUsButton(); });
    MakeButton(scene, settings, "CloseSettingsButton", {800, 450, 0}, "Back",
               [u] { u->CloseSettingsButton(); });
    return settings;
}

void SettingsScreen::Back() {
    ui.CloseSettingsButton();
}

// Moves the widgets only. As no handler runs, the cached values are neither stored again nor
// changed by being shown.
void SettingsScreen::Position(bool soundOnly) {
    PlaceSlider(m_sound, CloudService::m_sound);
    PlaceSlider(m_audio, CloudService::m_audio);
    PlaceSlider(m_vibrate, CloudService::m_vibrate);
    if (soundOnly)
        return;
    PlaceSlider(m_gameInvite, CloudService::m_gameInvite);
    // Shows whole seconds only: a cached pause of 2.7 puts the slider at 2, while the cache keeps
    // 2.7 until the player moves the slider.
    PlaceSlider(m_speed, static_cast<float>(std::trunc(CloudService::m_gameSpeed)));
}

// The choice is stored first and the music call follows, whether the switch went on or off.
// Without a CloudService instance neither happens.
void SettingsScreen::SoundChanged() {
    if (!CloudService::m_instance || !m_sound)
        return;
    CloudService::m_instance->SetSound(m_sound->value() != 0);
    if (AudioManager::m_instance)
        AudioManager::m_instance->StartBackgroundMusic();
}

void SettingsScreen::AudioChanged() {
    if (CloudService::m_instance && m_audio)
        CloudService::m_instance->SetAudio(m_audio->value() != 0);
}

void SettingsScreen::VibrateChanged() {
    if (CloudService::m_instance && m_vibrate)
        CloudService::m_instance->SetVibrate(m_vibrate->value() != 0);
}

void SettingsScreen::GameInviteChanged() {
    if (CloudService::m_instance && m_gameInvite)
        CloudService::m_instance->SetGameInvite(m_gameInvite->value() != 0);
}

// Passes the slider's value on as it is, where the switches are reduced to on or off by comparing
// with 0.
void SettingsScreen::SpeedChanged() {
    if (CloudService::m_instance && m_speed)
        CloudService::m_instance->SetGameSpeed(m_speed->value());
}

// --- not enough coins ---

SceneObject* NotEnoughScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* notEnough = MenuBackdrop(scene, parent, Name(), "Not enough coins");
    // The four reward buttons are kept so that OnShow can enable or disable each one; the Back
    // button needs no such pointer.
    m_instagram = MakeButton(scene, notEnough, "InstagramButton", {-450, 0, 0}, "Follow us +1000",
                             [u] { u->InstagramButton(); });
    m_facebook = MakeButton(scene, notEnough, "FacebookButton", {-150, 0, 0}, "Like us +1000",
                            [u] { u->FacebookButton(); });
    m_youtube = MakeButton(scene, notEnough, "YoutubeButton", {150, 0, 0}, "Subscribe +1000",
                           [u] { u->YoutubeButton(); });
    m_mail = MakeButton(scene, notEnough, "MailButton", {450, 0, 0}, "Mail us +250",
                        [u] { u->MailButton(); });
    MakeButton(scene, notEnough, "CloseNotEnoughButton", {800, 450, 0}, "Back",
               [u] { u->CloseNotEnoughButton(); });
    return notEnough;
}

void NotEnoughScreen::Back() {
    ui.CloseNotEnoughButton();
}

// Runs each time the screen comes up. A flag of 0 leaves its button usable and another value greys
// it out, so a flag that changes while the screen is showing is picked up here at the next show.
void NotEnoughScreen::OnShow() {
    LocalSettings& s = LocalSettings::Current();
    const std::pair<Button*, const char*> flags[] = {{m_instagram, "INSTAGRAM"},
                                                     {m_facebook, "FACEBOOK"},
                                                     {m_mail, "MAIL"},
                                                     {m_youtube, "YOUTUBE"}};
    for (const auto& [button, flag] : flags) {
        if (button)
            button->interactable = s.GetInt(flag) == 0;
    }
}

}  // namespace fs
