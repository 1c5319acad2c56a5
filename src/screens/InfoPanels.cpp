/*
 * Builds three text panels of the menu and sends their closing buttons and Back to the same
 * UIManager calls, so both ways out behave alike. Build makes the widgets and keeps pointers only
 * to what changes later: the policy's movable block and the reward's amount. Those pointers are
 * null until Build has run, which is why OnShow and SetAmount test them.
 */
#include "screens/InfoPanels.h"

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "rules/CardContent.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace {
// Where the privacy policy's block rests when its text shows from the top.
constexpr float kPolicyTop = -4500;
}  // namespace

// --- how to play ---

SceneObject* HowToScreen::Build(Scene& scene, SceneObject* parent) {
    // The button callbacks capture the manager's address by value and not the panel, so it is the
    // manager that must outlive the buttons.
    UIManager* u = &ui;
    SceneObject* howTo = MenuBackdrop(scene, parent, Name(), "How to play");
    Text* rules = MakeText(scene, howTo, "HowToText", {-330, 0, 0}, m_rules);
    SetSize(&rules->object(), 1150, 820);
    // Small pictures of a set of each kind, strongest first.
    struct Example {
        const char* kind;
        int cards[3][2];  // suit, rank
    };
    // Ranks run from 2 to 14, with the ace as 14, which is why the example run of ace, king and
    // queen is written 14, 13, 12.
    const Example examples[] = {
        {"Troy", {{2, 7}, {0, 7}, {3, 7}}},   {"Color run", {{2, 6}, {2, 5}, {2, 4}}},
        {"Run", {{0, 14}, {3, 13}, {1, 12}}}, {"Color", {{1, 11}, {1, 9}, {1, 2}}},
        {"Pair", {{0, 13}, {2, 13}, {3, 5}}}, {"Indi", {{3, 14}, {1, 9}, {0, 4}}},
    };
    const auto& pack = CardContent::Pack();
    for (int e = 0; e < 6; ++e) {
        // Rows stand 135 apart: the first at 330, the sixth at 330 - 5 * 135 = -345.
        const float y = 330.0f - 135.0f * static_cast<float>(e);
        SetFont(MakeText(scene, howTo, std::string("Example") + examples[e].kind, {430, y, 0},
                         examples[e].kind),
                30, true);
        for (int c = 0; c < 3; ++c) {
            const auto [suit, rank] = examples[e].cards[c];
            Image* card = MakeImage(scene, howTo, "ExampleCard", {600.0f + 75.0f * c, y, 0});
            // The index counts 13 records to a suit, starting at rank 2: suit 2, rank 7 gives 2 *
            // 13 + 7 - 2 = 31, and suit 3, rank 14 gives 51, the last of 52. A rank of 1 would
            // land in the suit before.
            card->sprite = pack[suit * 13 + rank - 2].m_sprite;
            SetSize(&card->object(), 84, 119);
        }
    }
    SetFont(rules, 30, false);
    rules->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    MakeButton(scene, howTo, "CloseHowToButton", {800, 450, 0}, "Back",
               [u] { u->CloseHowToButton(); });
    return howTo;
}

void HowToScreen::Back() {
    ui.CloseHowToButton();
}

// --- the privacy policy ---

SceneObject* PrivacyOverlay::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* privacy = MenuBackdrop(scene, parent, Name(), "Privacy policy");
    m_text = MakeGroup(scene, privacy, "PrivacyPolicyText", {0, kPolicyTop, 0});
    // The offset cancels the block's own: -4500 + 4500 = 0 puts the text at the middle of the
    // panel while the block rests at kPolicyTop. Both must use the same constant, or the text
    // would start out of place.
    Text* policy = MakeText(scene, m_text, "PolicyText", {0, -kPolicyTop, 0}, m_policy);
    SetSize(&policy->object(), 1500, 700);
    SetFont(policy, 32, false);
    MakeButton(scene, privacy, "ClosePrivacyButton", {800, 450, 0}, "Close",
               [u] { u->ClosePrivacyPolicyButton(); });
    return privacy;
}

void PrivacyOverlay::Back() {
    ui.ClosePrivacyPolicyButton();
}

void PrivacyOverlay::OnShow() {
    // The block keeps its position while the panel is hidden, so without this reset a text that
    // had been moved would reopen where it was left.
    if (m_text)
        m_text->localPosition = {0, kPolicyTop, 0};
}

// --- the daily reward ---

SceneObject* DailyRewardOverlay::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* p = MakeGroup(scene, parent, Name());
    SetSize(p, kScreenWidth, kScreenHeight);
    p->AddComponent<Image>()->color = {0, 0, 0, 0.55f};  // dims the menu, takes its clicks
    MakeBox(scene, p, "DailyRewardDialog", {}, 800, 420, {0.06f, 0.3f, 0.18f, 1});
    SetFont(MakeText(scene, p, "DailyRewardTitle", {0, 130, 0}, "Daily reward"), 52, true);
    Image* coin = MakeImage(scene, p, "DailyRewardCoin", {-230, 20, 0});
    SetSize(&coin->object(), 64, 64);
    coin->sprite = m_coinIcon;
    // Stays empty until SetAmount is called.
    m_amount = MakeText(scene, p, "DailyRewardAmount", {50, 20, 0});
    SetSize(&m_amount->object(), 480, 70);
    SetFont(m_amount, 52, true);
    m_amount->color = {1, 0.85f, 0.3f, 1};
    m_amount->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    MakeButton(scene, p, "CloseDailyRewardButton", {0, -120, 0}, "Collect",
               [u] { u->CloseDailyRewardButton(); });
    return p;
}

void DailyRewardOverlay::Back() {
    ui.CloseDailyRewardButton();
}

void DailyRewardOverlay::SetAmount(const std::string& amount) {
    // An amount given before Build is dropped, not kept for later.
    if (m_amount)
        m_amount->text = amount;
}

}  // namespace fs
