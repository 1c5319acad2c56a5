// The table screen's operations of UIManager.
#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cmath>

#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "online/NetManager.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "rules/SetValue.h"
#include "screens/AdService.h"
#include "screens/AudioManager.h"
#include "screens/PileView.h"
#include "screens/TableOverlays.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

namespace {
// Accepts null, so callers can pass optional widgets of the layout without checking them first.
void Show(SceneObject* o, bool shown) {
    if (o)
        o->SetActive(shown);
}
void ShowButton(Button* b, bool shown) {
    if (b)
        b->object().SetActive(shown);
}
// Reads the object's own flag and ignores its parents; null counts as hidden. IAutoReady adds
// activeInHierarchy where the parents matter.
bool Shown(const SceneObject* o) {
    return o && o->activeSelf();
}

CardManager* Cards() {
    return CardManager::m_instance;
}
GameManager* Game() {
    return GameManager::m_instance;
}
}  // namespace

// Callers use the reference unchecked, so the table panel has to be registered before any
// operation here that touches the table.
TablePanel& UIManager::Table() const {
    TablePanel* table = Screen<TablePanel>();
    assert(table && "the table panel is registered before the table is used");
    return *table;
}

SceneObject* UIManager::CoinPile() const {
    return Table().m_coinInTable;
}

// True when a turn can be played by hand: the button must be enabled and also visible through all
// its parents. AutoPlayButton uses this to detect a waiting turn.
bool UIManager::playButtonActive() const {
    return Table().m_playButton && Table().m_playButton->interactable &&
           Table().m_playButton->object().activeInHierarchy();
}

// Carries names and pictures from the widgets to the seats, the reverse of SetPlayerInfo. A
// missing widget leaves the seat's own value as it was. Unlike SetPlayerInfo it needs the card
// manager to exist.
void UIManager::CopySeatInfoFromWidgets() {
    CardManager& cm = *CardManager::m_instance;
    const auto copy = [](Player* seat, const Text* name, const Image* avatar) {
        if (name)
            seat->m_playerNickname = name->text;
        if (avatar)
            seat->m_playerAvatar = avatar->sprite;
    };
    for (Seat seat : kPlayOrder)
        copy(cm.SeatAt(seat), Table().Profile(seat).nickname, Table().Profile(seat).avatar);
}

// Pushes the seats' names and pictures to the table and the scoreboard, then opens the game panel.
// A seat with an empty nickname has its whole profile group hidden.
void UIManager::SetPlayerInfo() {
    CardManager* cm = Cards();
    if (!cm)
        return;
    for (Seat seat : kPlayOrder) {
        const Player* player = cm->SeatAt(seat);
        const TablePanel::SeatProfile& profile = Table().Profile(seat);
        Show(profile.group, !player->m_playerNickname.empty());
        if (profile.nickname)
            profile.nickname->text = player->m_playerNickname;
        if (profile.avatar)
            profile.avatar->sprite = player->m_playerAvatar;
        if (auto* scores = Screen<ScoreboardOverlay>())
            scores->SetSeat(seat, player->m_playerNickname, player->m_playerAvatar);
    }
    GamePanel();
}

// Brings the table to its state before a hand is arranged: the other panels are closed and the
// hand's controls hidden, then the game panel is shown last. EnableReadyGamePanel brings the
// controls back.
void UIManager::GamePanel() {
    DeActivatePanels();
    Show(Table().m_readyGamePanel, false);
    ShowButton(Table().m_autoPlayButton, false);
    Show(Table().m_winnedArrowNextPanel, false);
    Show(Table().m_autoSortButton, false);
    Show(Table().m_hintButton, false);
    ShowButton(Table().m_playButton, false);
    ShowOverlay<ExitQuestionOverlay>(false);
    if (Table().m_trickText)
        Table().m_trickText->object().SetActive(false);
    ShowPanel(m_gamePanel);
}

void UIManager::StartCoinAnimation() {
    GameManager* gm = Game();
    CardManager* cm = Cards();
    if (!gm || !cm)
        return;
    // One fee from each of the four seats: a fee of 500 shows 2000. The LL factor makes the
    // product 64-bit, so a large fee does not overflow int.
    if (Table().m_coinInTableText)
        Table().m_coinInTableText->text = PlainNumber(4LL * gm->m_entenceFee);
    // The stakes go onto the table once, before the match's first hand closes.
    if (!gm->m_sheetsOpen || gm->ShownModel().HandsPlayed() != 0)
        return;
    // The routine is started on the player and not on this object, so it belongs to that player's
    // component.
    for (Seat s : kPlayOrder) {
        Player* p = cm->SeatAt(s);
        p->StartCoroutine(p->CoinAnimation());
    }
}

// Opens the arranging phase of a hand. Play stays hidden until CloseReadyPanel, because nothing
// can be played before the hand is readied.
void UIManager::EnableReadyGamePanel() {
    GameManager* gm = Game();
    if (gm && gm->m_gameMode == GameMode::Online)
        Show(Table().m_room.emojiButton, true);
    ShowButton(Table().m_autoPlayButton, true);
    ShowAutoPlay();
    Show(Table().m_autoSortButton, true);
    Show(Table().m_hintButton, true);
    ShowButton(Table().m_playButton, false);
    Show(Table().m_readyGamePanel, true);
    // Auto play goes on through the match: it arranges and readies this hand too.
    if (Game() && Game()->m_autoMode)
        StartCoroutine(IAutoReady(true));
}

void UIManager::ShowAutoPlay() {
    const bool on = Game() && Game()->m_autoMode;
    // This icon is also read back as state: CloseReadyPanel decides by it whether Play is shown,
    // so it has to be refreshed after each change of the mode, as AutoPlayButton does.
    Show(Table().m_autoPlayIcon, on);
    if (!Table().m_autoPlayButton)
        return;
    SceneObject& button = Table().m_autoPlayButton->object();
    // Relies on the naming used by MakeButton, which calls the label child the button's name plus
    // "Label". Renaming either one would leave the caption unchanged without an error.
    if (SceneObject* label = button.Find(button.name() + "Label")) {
        if (Text* text = label->GetComponent<Text>())
            text->text = on ? "Auto: on" : "Auto: off";
    }
    // On, it glows like the mark it sets on the player's profile.
    if (Image* face = button.GetComponent<Image>())
        face->color = on ? Color{0.55f, 0.8f, 1, 1} : Color{0.96f, 0.78f, 0.25f, 1};
}

// Readies the local hand for auto play. With arrange true the cards are sorted first; with false
// the player's current arrangement is kept, as when auto play is switched on halfway through
// arranging.
Routine UIManager::IAutoReady(bool arrange) {
    // A frame later, so that whoever showed the ready panel has finished, and a player who
    // readies by hand in the same frame is not readied twice.
    co_await NextFrame();
    // The state is tested again after the wait, since auto play may have been switched off or the
    // panel closed in that frame. Shown also covers null, so the call after it has an object.
    if (Game() && Game()->m_autoMode && Shown(Table().m_readyGamePanel) &&
        Table().m_readyGamePanel->activeInHierarchy()) {
        if (arrange)
            AutoSortButton();
        ReadyButton();
    }
}

// Finds the winner by comparing the arrow's angle with that of each seat, then names the set from
// the cards lying at that seat. Without managers or a matching seat the text is empty; when the
// cards form no known set, only the taker is named.
std::string UIManager::TrickResultText(int winnedArrowAngle) const {
    CardManager* cm = Cards();
    GameManager* gm = Game();
    if (!cm || !gm)
        return {};
    for (Seat at : kPlayOrder) {
        Player* p = cm->SeatAt(at);
        if (gm->ArrowAngleFor(p) != winnedArrowAngle)
            continue;
        std::vector<const Card*> set;
        // A seat without a table position gives no cards, and children that carry no CardDisplay
        // are passed over, so the set holds cards only.
        for (int i = 0; p->m_tablePosition && i < p->m_tablePosition->childCount(); ++i) {
            if (auto* d = p->m_tablePosition->GetChild(i)->GetComponent<CardDisplay>())
                set.push_back(d->m_card);
        }
        const auto kind = SetKindOf(set);
        std::string who = p == cm->m_player ? "You take it" : p->m_playerNickname + " takes it";
        if (!kind)
            return who;
        std::string name = SetKindName(*kind);
        // std::tolower is undefined for negative values other than EOF, and plain char may be
        // signed, hence the step through unsigned char.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return who + (*kind == SetKind::Indi ? " with an " : " with a ") + name;
    }
    return {};
}

// The text is rebuilt only on activation, while the winner's cards are read from the table, so the
// call has to come while they still lie there. On hiding, the old text stays in the hidden widget.
void UIManager::ArrowActive(int winnedArrowAngle, bool activate) {
    if (Table().m_trickText) {
        Table().m_trickText->object().SetActive(activate);
        if (activate)
            Table().m_trickText->text = TrickResultText(winnedArrowAngle);
    }
    if (!Table().m_winnedArrowNextPanel)
        return;
    Table().m_winnedArrowNextPanel->SetActive(activate);
    Table().m_winnedArrowNextPanel->SetLocalEulerAngles(
        {0, 0, static_cast<float>(winnedArrowAngle)});
}

// Shows the scores without a way to close them, in contrast to ScoreboardButton. The overlay is
// filled before it is shown, so it does not open with old figures; NextRoundButton takes it away.
void UIManager::ScoreboardActive() {
    Show(Table().m_scoreboardButton, true);
    if (auto* scores = Screen<ScoreboardOverlay>()) {
        scores->Fill();
        scores->SetClosable(false);
    }
    ShowOverlay<ScoreboardOverlay>(true);
}

void UIManager::ScoreboardButton() {
    Show(Table().m_scoreboardButton, true);
    if (auto* scores = Screen<ScoreboardOverlay>()) {
        scores->Fill();
        scores->SetClosable(true);
    }
    ShowOverlay<ScoreboardOverlay>(true);
}

void UIManager::CloseScoreboardButton() {
    ShowOverlay<ScoreboardOverlay>(false);
}

// The piles are told of the new hand before the game manager starts it, so their reset cannot fall
// into the new hand. The controls are hidden afterwards and return with EnableReadyGamePanel.
void UIManager::NextRoundButton() {
    if (CardManager* cm = Cards()) {
        for (Seat at : kPlayOrder) {
            Player* p = cm->SeatAt(at);
            if (auto* pile =
                    p->m_handPosition ? p->m_handPosition->GetComponent<PileView>() : nullptr)
                pile->StartNewHand();
        }
    }
    GameManager* gm = Game();
    if (gm && gm->m_gameMode == GameMode::Offline)
        gm->StartOffline();
    else if (gm && gm->m_gameMode == GameMode::Online)
        gm->NextOnlineHand();
    ShowOverlay<ScoreboardOverlay>(false);
    ShowButton(Table().m_autoPlayButton, false);
    Show(Table().m_autoSortButton, false);
    Show(Table().m_hintButton, false);
    ShowButton(Table().m_playButton, false);
}

// The hand is readied first and the panel closed after, also when there is no card manager.
void UIManager::ReadyButton() {
    CardManager* cm = Cards();
    if (cm)
        cm->m_player->Ready();
    CloseReadyPanel();
}

void UIManager::CloseReadyPanel() {
    Show(Table().m_readyGamePanel, false);
    Show(Table().m_autoSortButton, false);
    Show(Table().m_hintButton, false);
    // With auto play on, Play stays hidden. Otherwise it appears but is disabled below, until
    // ActivePlayButton enables it for the player's turn.
    ShowButton(Table().m_playButton, !Shown(Table().m_autoPlayIcon));
    if (Table().m_playButton)
        Table().m_playButton->interactable = false;
}

void UIManager::PlayButton() {
    if (Game())
        Game()->PlayPlayer();
    // Disabled right after the play, so a second press does not play again in the same turn.
    if (Table().m_playButton)
        Table().m_playButton->interactable = false;
}

void UIManager::ClosePlayButton() {
    if (Table().m_playButton)
        Table().m_playButton->interactable = false;
    SetTurnTimerFill(0);
}

void UIManager::AutoPlayButton() {
    if (!Game())
        return;
    // Read before the mode changes, because the change and the calls after it may alter the button
    // whose state is asked for here.
    const bool turnWaits = playButtonActive();
    const bool on = Game()->ChangeAutoMode();
    ShowAutoPlay();
    const bool arranging = Shown(Table().m_readyGamePanel);
    // The auto button is hidden outside a hand, by GamePanel and NextRoundButton. With the ready
    // panel closed as well, its being visible means that cards are being played.
    const bool playing =
        !arranging && Table().m_autoPlayButton && Shown(&Table().m_autoPlayButton->object());
    if (on) {
        // It plays for the player from now on: the hand being arranged is readied as the
        // player left it, a turn that waits is played.
        if (arranging)
            StartCoroutine(IAutoReady(false));
        else if (turnWaits)
            PlayButton();
        // Hidden after PlayButton has run, so a waiting turn is played first and the button then
        // disappears.
        ShowButton(Table().m_playButton, false);
    } else if (playing) {
        // Off during the play: the player plays the next turn with Play.
        ShowButton(Table().m_playButton, true);
    }
}

void UIManager::AutoSortButton() {
    if (Cards())
        Cards()->m_player->AutoSortCards();
    if (AudioManager::m_instance)
        AudioManager::m_instance->StartSortAudio();
}

void UIManager::HintButton() {
    if (Cards())
        Cards()->m_player->HintSortCards();
    if (AudioManager::m_instance)
        AudioManager::m_instance->StartSortAudio();
}

void UIManager::ActivePlayButton() {
    if (Table().m_playButton)
        Table().m_playButton->interactable = true;
}

// Leaves without calling LeaveMatch, unlike ExitGameButton. The reload is requested last, after
// the network and the ad service have been called.
void UIManager::HomeButton() {
    if (NetManager::m_instance)
        NetManager::m_instance->LeaveBeforeExit();
    if (AdService::m_instance)
        AdService::m_instance->ShowInterstitial();
    scene().RequestReload();
}

void UIManager::ExitQuestion() {
    auto* exit = Screen<ExitQuestionOverlay>();
    if (!exit)
        return;
    GameManager* gm = Game();
    // Without a game manager the stake is shown as 0.
    const int stake = gm ? gm->m_entenceFee : 0;
    NetManager* net = NetManager::m_instance;
    // The fee comes back only in an online room whose match has not started. An offline match, or
    // an online one already running, falls to the other text: with a fee of 500, "You lose your
    // stake of 500 coins."
    if (net && net->InRoom() && !net->MatchStarted())
        exit->SetCost("Nothing was dealt yet: your fee of " + PlainNumber(stake) +
                      " coins comes back.");
    else
        exit->SetCost("You lose your stake of " + PlainNumber(stake) + " coins.");
    ShowOverlay<ExitQuestionOverlay>(true);
}

void UIManager::StayButton() {
    ShowOverlay<ExitQuestionOverlay>(false);
}

void UIManager::ExitGameButton() {
    // The match is left before the connection, and both before the reload is requested.
    if (Game())
        Game()->LeaveMatch();
    if (NetManager::m_instance)
        NetManager::m_instance->LeaveBeforeExit();
    if (AdService::m_instance)
        AdService::m_instance->ShowInterstitial();
    scene().RequestReload();
}

// Only fills the overlay; ShowFinishPanel makes it visible, so the fill should come first.
void UIManager::SetFinishPanel(const std::vector<Player*>& players, const Settlement& settlement) {
    if (auto* finish = Screen<FinishOverlay>())
        finish->Fill(players, settlement.pay);
}

void UIManager::ShowFinishPanel() {
    FinishGamePanel();
    if (AudioManager::m_instance)
        AudioManager::m_instance->StartFinishAudio();
}

void UIManager::FinishGamePanel() {
    if (auto* finish = Screen<FinishOverlay>())
        finish->ShowRanking();
    // Over the table, in place of whatever else lay over it.
    ShowOverlay<ScoreboardOverlay>(false);
    ShowOverlay<ExitQuestionOverlay>(false);
    ShowOverlay<FinishOverlay>(true);
}

// Tests the overlay root's own flag, so a finish panel under a hidden parent still counts as
// shown. No root means not shown.
bool UIManager::FinishShown() const {
    const SceneObject* root = RootOf<FinishOverlay>();
    return root && root->activeSelf();
}

// Passes the value on without limiting it; ClosePlayButton uses 0 to empty the timer.
void UIManager::SetTurnTimerFill(float fill) {
    if (Table().m_profileTimerImageGame)
        Table().m_profileTimerImageGame->fillAmount = fill;
}

}  // namespace fs
