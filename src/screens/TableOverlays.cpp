/*
 * Builds and updates the three panels that open over the table: the exit question, the scoreboard
 * and the match's final ranking. Each Build makes its widgets under one group and keeps pointers
 * to those that change later. The setters and both Fill methods write through these pointers after
 * a null check, so a call made before Build changes nothing. Buttons and Back pass the player's
 * choice to the UIManager, while the scores are read from the manager singletons at the moment of
 * Fill. A panel therefore shows the match as it stood at its last Fill, and needs another one to
 * show newer results.
 */
#include "screens/TableOverlays.h"

#include <algorithm>
#include <cmath>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/PanelAnimation.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "screens/ScoreDisplay.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"
#include "seats/Player.h"

namespace fs {

// --- the exit question ---

SceneObject* ExitQuestionOverlay::Build(Scene& scene, SceneObject* parent) {
    // The click handlers capture the manager's address by value, not this overlay, so the manager
    // has to outlive the buttons.
    UIManager* u = &ui;
    SceneObject* p = MakeGroup(scene, parent, Name());
    SetSize(p, kScreenWidth, kScreenHeight);
    p->AddComponent<Image>()->color = {0, 0, 0, 0.55f};  // dims the table
    MakeBox(scene, p, "ExitDialog", {}, 900, 440, {0.06f, 0.14f, 0.24f, 1});
    BoxedText(scene, p, "ExitQuestion", {0, 130, 0}, 820, 70, 52, true, "Leave the match?");
    m_cost = BoxedText(scene, p, "ExitCost", {0, 30, 0}, 820, 60, 34, false);
    m_cost->color = {1, 0.85f, 0.5f, 1};
    MakeButton(scene, p, "ExitYes", {-190, -110, 0}, "Leave", [u] { u->ExitGameButton(); });
    MakeButton(scene, p, "ExitNo", {190, -110, 0}, "Stay", [u] { u->StayButton(); });
    return p;
}

// Takes the same path as the Stay button, so leaving needs a click on Leave.
void ExitQuestionOverlay::Back() {
    ui.StayButton();
}

void ExitQuestionOverlay::SetCost(const std::string& cost) {
    if (m_cost)
        m_cost->text = cost;
}

// --- the scoreboard ---

SceneObject* ScoreboardOverlay::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* panel = MakeGroup(scene, parent, Name());
    SetSize(panel, 1400, 1000);
    panel->AddComponent<Image>()->color = {0.05f, 0.1f, 0.2f, 1};
    BoxedText(scene, panel, "Title", {0, 450, 0}, 600, 70, 52, true, "Scores");
    // A column per seat, left to right in the play cycle from this device's own seat.
    constexpr std::array<const char*, kSeatCount> kColumnNames{"Local", "Right", "Up", "Left"};
    for (Seat seat : kPlayOrder) {
        const std::size_t i = Index(seat);
        // The index gives both name and place, so the columns stand at x -480, -160, 160 and 480,
        // evenly about the panel's centre, whatever order the loop visits the seats in.
        SceneObject* col = MakeGroup(scene, panel, std::string("Scoreboard") + kColumnNames[i],
                                     {-480.0f + 320.0f * static_cast<float>(i), 0, 0});
        Column& c = m_columns[i];
        c.avatar = MakeImage(scene, col, "Avatar", {0, 355, 0});
        SetSize(&c.avatar->object(), 90, 90);
        c.nickname = BoxedText(scene, col, "Nickname", {0, 285, 0}, 300, 40, 30, true);
        SceneObject* head = MakeGroup(scene, col, "Header", {0, 245, 0});
        BoxedText(scene, head, "Hand", {-70, 0, 0}, 140, 30, 22, false, "Hand")->color = {
            0.7f, 0.75f, 0.8f, 1};
        BoxedText(scene, head, "Points", {70, 0, 0}, 140, 30, 22, false, "Points")->color = {
            0.7f, 0.75f, 0.8f, 1};
        // Rows hang down from y 225. With kRowsHeight at 520 they end at -295, which keeps them
        // clear of the rule at -318; moving either one means checking this sum again.
        c.rows = MakeGroup(scene, col, "Rows", {0, 225, 0});
        MakeBox(scene, col, "TotalRule", {0, -318, 0}, 280, 3, {0.96f, 0.78f, 0.25f, 1});
        c.total = BoxedText(scene, col, "Total", {0, -350, 0}, 300, 50, 40, true, "0");
        c.total->color = {1, 0.85f, 0.3f, 1};
    }
    // The object is kept because its active flag is also the record of whether the player may
    // close the panel.
    m_close = &MakeButton(scene, panel, "CloseScoreboard", {0, -440, 0}, "Close", [u] {
                   u->CloseScoreboardButton();
               })->object();
    // The pattern that Fill clones for each seat and hand. It stays inactive itself, and its two
    // texts use the same x offsets as the headings, -70 and 70, so that full-size numbers stand
    // under them.
    m_rowTemplate = MakeGroup(scene, panel, "ScoreRow");
    auto* d = m_rowTemplate->AddComponent<ScoreDisplay>();
    d->m_handText = BoxedText(scene, m_rowTemplate, "Hand", {-70, 0, 0}, 140, kRowMax, 30, false);
    d->m_scoreText = BoxedText(scene, m_rowTemplate, "Score", {70, 0, 0}, 140, kRowMax, 30, true);
    m_rowTemplate->SetActive(false);
    return panel;
}

// Ignored while the close button is hidden, so Escape cannot dismiss a scoreboard that the player
// did not open.
void ScoreboardOverlay::Back() {
    if (closable())
        ui.CloseScoreboardButton();
}

void ScoreboardOverlay::SetSeat(Seat seat, const std::string& nickname, const Sprite& avatar) {
    Column& col = m_columns[Index(seat)];
    if (col.nickname)
        col.nickname->text = nickname;
    if (col.avatar)
        col.avatar->sprite = avatar;
}

void ScoreboardOverlay::SetClosable(bool closable) {
    if (m_close)
        m_close->SetActive(closable);
}

// Reads the button's own flag, so it tells nothing about whether the panel is open. It is false
// before Build.
bool ScoreboardOverlay::closable() const {
    return m_close && m_close->activeSelf();
}

// With 5 hands, 520 / 5 = 104 is capped at 44 and every row fits. With 20 hands the step is 26 and
// the scale 26 / 44. With 30 hands, floor(17.3) = 17 is raised to 21, 24 rows fit, and first
// becomes 7, so hands 1 to 6 are hidden and hand 7 takes the top line. The max with 1 prevents a
// division by zero when there are no hands.
void ScoreboardOverlay::PlaceRow(SceneObject& row, int hand, int hands) const {
    // One line per hand from the top of the column down; with many hands the lines shrink
    // down to a readable minimum, and past that the earliest hands give way to the latest. A
    // line is a whole number of units high, so that neighbours never share a pixel row.
    const float step = std::clamp(std::floor(kRowsHeight / static_cast<float>(std::max(hands, 1))),
                                  kRowMin, kRowMax);
    const int fitting = static_cast<int>(kRowsHeight / step);
    const int first = std::max(1, hands - fitting + 1);
    // Also switches on the clone, which was copied from an inactive template.
    row.SetActive(hand >= first);
    const float scale = step / kRowMax;
    row.localScale = {scale, scale, 1};
    // The position is the row's middle, hence the extra half step: the first visible row is
    // centred at -step / 2 and its top edge meets the column's origin.
    row.localPosition = {0, -step * static_cast<float>(hand - first) - step / 2, 0};
}

// Rebuilds every column from nothing, so it can be called repeatedly without doubling rows. If a
// manager or the panel's root is absent it returns before touching the old rows.
void ScoreboardOverlay::Fill() {
    CardManager* cm = CardManager::m_instance;
    GameManager* gm = GameManager::m_instance;
    if (!cm || !gm || !root())
        return;
    Scene& scene = root()->scene();
    for (const Column& col : m_columns) {
        if (!col.rows)
            continue;
        // The index counts up while children are being destroyed, so this relies on Destroy
        // leaving the child list as it is until later; immediate removal would make the loop skip
        // every second row.
        for (int i = 0; i < col.rows->childCount(); ++i)
            scene.Destroy(col.rows->GetChild(i));
    }
    // The columns in the play cycle: this device's own seat, then its right, top and left.
    const int hands = gm->ShownModel().HandsPlayed();
    // Hands are numbered from 1, both in the row's text and in the points lookup. With no hands
    // played, no rows are made but the totals below are still written.
    for (int k = 1; k <= hands; ++k) {
        for (Seat s : kPlayOrder) {
            const Column& col = m_columns[Index(s)];
            if (!col.rows || !m_rowTemplate)
                continue;
            SceneObject* row = scene.Instantiate(*m_rowTemplate, col.rows);
            PlaceRow(*row, k, hands);
            if (auto* d = row->GetComponent<ScoreDisplay>())
                d->SetValues(k, gm->HandPointsOf(cm->SeatAt(s), k));
        }
    }
    // Totals are asked of the match and not added up from the rows, so the early hands that
    // PlaceRow hides make no difference to them.
    for (Seat s : kPlayOrder) {
        if (Text* total = m_columns[Index(s)].total)
            total->text = PlainNumber(gm->TotalOf(cm->SeatAt(s)));
    }
}

// --- the finish panel ---

SceneObject* FinishOverlay::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* panel = MakeGroup(scene, parent, Name());
    SetSize(panel, kScreenWidth, kScreenHeight);
    panel->AddComponent<Image>()->color = {0.04f, 0.18f, 0.3f, 1};
    // Opaque from its first frame: the table's cards never show through it.
    auto* show = panel->AddComponent<PanelAnimation>();
    // Without a fade, and with the scale starting at its full value, the panel covers the screen
    // at once.
    show->fade = false;
    show->startScale = 1;
    SetFont(MakeText(scene, panel, "Title", {0, 450, 0}, "Match over"), 64, true);
    // The ranking and the share view are sibling groups, so each can be switched as a whole. The
    // title belongs to the panel and stays visible in both.
    m_ranking = MakeGroup(scene, panel, "Ranking");
    for (int i = 0; i < 4; ++i) {
        // Places are 130 units apart, at y 290, 160, 30 and -100. The bands are 116 high, which
        // leaves a gap of 14 between them.
        SceneObject* place = MakeGroup(scene, m_ranking, "Place" + std::to_string(i + 1),
                                       {0, 290.0f - 130.0f * static_cast<float>(i), 0});
        MakeBox(scene, place, "Band", {}, 1000, 116,
                i == 0 ? Color{0.55f, 0.42f, 0.08f, 1} : Color{0.08f, 0.26f, 0.4f, 1});
        BoxedText(scene, place, "Place", {-430, 0, 0}, 100, 60, 48, true,
                  std::to_string(i + 1) + ".");
        m_avatars[i] = MakeImage(scene, place, "Avatar", {-310, 0, 0});
        SetSize(&m_avatars[i]->object(), 100, 100);
        m_nicknames[i] = BoxedText(scene, place, "Nickname", {-20, 0, 0}, 420, 56, 40, false);
        m_nicknames[i]->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        m_totals[i] = BoxedText(scene, place, "Total", {370, 0, 0}, 220, 56, 40, true);
        m_totals[i]->object().GetComponent<TextStyle>()->align = TextAlign::Right;
    }
    BoxedText(scene, m_ranking, "WinCoinLabel", {-330, -250, 0}, 300, 56, 40, false, "Coins won")
        ->object()
        .GetComponent<TextStyle>()
        ->align = TextAlign::Right;
    PictureBox(scene, m_ranking, "WinCoinIcon", {-140, -250, 0}, 64, 64, m_coinIcon);
    m_coinsWon = BoxedText(scene, m_ranking, "WinCoin", {40, -250, 0}, 300, 70, 56, true);
    m_coinsWon->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    MakeButton(scene, m_ranking, "HomeButton", {-360, -400, 0}, "Home", [u] { u->HomeButton(); });
    MakeButton(scene, m_ranking, "ShareButton", {0, -400, 0}, "Share",
               [u] { u->ShareScreenButton(); });
    // The amount in this label is literal text, so a change to the reward elsewhere does not reach
    // it.
    MakeButton(scene, m_ranking, "DoubleRewardButton", {360, -400, 0}, "Watch: +3000",
               [u] { u->DoubleRewardButton(); });
    m_shareResult = BoxedText(scene, m_ranking, "ShareResult", {0, -480, 0}, 1700, 44, 28, false);
    m_shareResult->color = {0.8f, 0.9f, 1, 1};
    m_shareView = MakeGroup(scene, panel, "ShareView");
    m_shareView->SetActive(false);
    m_shareSummary = MakeText(scene, m_shareView, "ShareSummary", {0, 80, 0});
    SetSize(&m_shareSummary->object(), 1200, 600);
    SetFont(m_shareSummary, 48, true);
    // This widget's text is also what ShareText returns, so the message shown and the message
    // shared have one source.
    m_shareText = MakeText(scene, m_shareView, "ShareText", {0, -380, 0},
                           "I just finished a match of foursets! Play with me: ");
    return panel;
}

void FinishOverlay::Back() {
    ui.HomeButton();
}

// Writes the ranking and the share summary in one pass, so both list the same names and totals.
// The caller supplies the order and non-null players; entries after the fourth are ignored, and
// with fewer than four the remaining places keep their previous text. For one player Ann with 120
// points and a pay of 50, the summary has the lines "foursets", "1. Ann  120" and "+50 coins",
// given plain digits from PlainNumber.
void FinishOverlay::Fill(const std::vector<Player*>& ranking, int pay) {
    GameManager* gm = GameManager::m_instance;
    if (!gm)
        return;
    std::string summary = "foursets\n";
    for (size_t i = 0; i < 4 && i < ranking.size(); ++i) {
        const std::string total = PlainNumber(gm->TotalOf(ranking[i]));
        if (m_nicknames[i])
            m_nicknames[i]->text = ranking[i]->m_playerNickname;
        if (m_avatars[i])
            m_avatars[i]->sprite = ranking[i]->m_playerAvatar;
        if (m_totals[i])
            m_totals[i]->text = total;
        summary +=
            std::to_string(i + 1) + ". " + ranking[i]->m_playerNickname + "  " + total + "\n";
    }
    // Clears the message left by an earlier share, which would otherwise stand under the new
    // result.
    if (m_shareResult)
        m_shareResult->text.clear();
    SetCoinsWon(pay);
    if (m_shareSummary)
        m_shareSummary->text = summary + "+" + PlainNumber(pay) + " coins";
}

void FinishOverlay::SetCoinsWon(int pay) {
    if (m_coinsWon)
        m_coinsWon->text = PlainNumber(pay);
}

// Together with ShowShareView this keeps exactly one of the two groups active once both are built.
void FinishOverlay::ShowRanking() {
    if (m_ranking)
        m_ranking->SetActive(true);
    if (m_shareView)
        m_shareView->SetActive(false);
}

void FinishOverlay::ShowShareView() {
    if (m_ranking)
        m_ranking->SetActive(false);
    if (m_shareView)
        m_shareView->SetActive(true);
}

std::string FinishOverlay::ShareText() const {
    return m_shareText ? m_shareText->text : std::string();
}

// An empty path selects the message without a file. Both messages say that the text is on the
// clipboard, so the copy has to be made before this is called.
void FinishOverlay::SetShareResult(const std::string& savedTo) {
    if (!m_shareResult)
        return;
    m_shareResult->text = savedTo.empty()
                              ? "Shared: the message is on the clipboard."
                              : "Saved to " + savedTo + " - the message is on the clipboard.";
}

}  // namespace fs
