/*
 * Carries one seat's cards from the deal to the won pile. AddCardsInDeck stores the hand,
 * InstantiateCards makes its card objects, and the deal coroutine parents them to the hand
 * container and starts the person's controller or the bot. The order of m_cardList is the play
 * order, so sorting and readying settle it before PlayCard takes sets from its front. Results go
 * out through the match hooks and, where there is one, the relay; a match that drives the table
 * takes over part of the ready and bot steps.
 */
#include "seats/Player.h"

#include <algorithm>
#include <functional>

#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "rules/CardCode.h"
#include "rules/MatchTimes.h"
#include "rules/StrongArrangement.h"
#include "seats/CurvedHand.h"
#include "seats/Draggable.h"
#include "seats/PlayerAI.h"
#include "seats/PlayerController.h"
#include "seats/SeatHooks.h"

namespace fs {

namespace {
constexpr Color kReadyColor{0, 1, 0, 1};
constexpr Color kResetColor{0, 1, 1, 1};

// Either hook can be null, so callers test it, and it is looked up at each use rather than kept.
SeatSounds* Audio() {
    return SeatSounds::Current();
}
SeatEvents* Match() {
    return SeatEvents::Current();
}
}  // namespace

std::string CardLogText(const Card& card) {
    return CardToCode(card);
}

void SeatPlayers(CardManager& table, Player* local, Player* right, Player* up, Player* left) {
    table.m_player = local;
    table.m_playerRight = right;
    table.m_playerUp = up;
    table.m_playerLeft = left;
    table.m_seats = {local, right, up, left};
}

void Player::Awake() {
    if (m_handPosition) {
        if (auto* fan = m_handPosition->GetComponent<CurvedHand>())
            fan->SlowMode();
    }
    // The hand's fan stays off until DistributeCardAnimation enables it.
    if (m_cardPosition) {
        m_curvedHand = m_cardPosition->GetComponent<CurvedHand>();
        if (m_curvedHand)
            m_curvedHand->SetEnabled(false);
    }
    if (m_tablePosition) {
        if (auto* fan = m_tablePosition->GetComponent<CurvedHand>())
            fan->SlowMode();
    }
    if (m_emojiImage)
        m_emojiImage->enabled = false;
}

void Player::AddCardsInDeck(const CardList& cards) {
    m_dealt = cards;
    if (m_dealt.size() > 13)
        Log::Debug("DECK ERRRO");
}

void Player::InstantiateCards(SceneObject* cardTemplate, SceneObject* startContainer) {
    m_cardList.clear();
    for (const Card* card : m_dealt) {
        SceneObject* obj = scene().Instantiate(*cardTemplate, startContainer);
        obj->SetActive(true);
        if (auto* display = obj->GetComponent<CardDisplay>())
            display->m_card = card;
        m_cardList.push_back(obj);
    }
    // The dealt hand is used up here: calling this again without a new deal leaves m_cardList
    // empty.
    m_dealt.clear();
}

Routine Player::DistributeCardAnimation() {
    if (m_curvedHand)
        m_curvedHand->SetEnabled(true);
    // A copy: the driver that starts at the end may change the list.
    std::vector<SceneObject*> cards = m_cardList;
    // A card is due every 0.25 s from the start. A sequence resumes at most once a frame, so
    // when a frame is longer than that (a slow machine, a high time scale) every card already
    // due enters in that frame: the hand is whole when its driver starts, as on time.
    const Time& clock = scene().time();
    double due = clock.time;
    for (SceneObject* card : cards) {
        // Due times add up from the start, not from the last resume. If the first wait ends at 0.6
        // s, the cards due at 0.25 and 0.5 enter together and the third, due at 0.75, waits again.
        due += 0.25;
        if (clock.time < due)
            co_await WaitForSeconds(0.25);
        card->SetParent(m_cardPosition);
        if (Audio())
            Audio()->StartShuffleAudio();
    }
    // The pause counts from the last card's due time, so a late frame shortens or skips it.
    due += 0.5;
    if (clock.time < due)
        co_await WaitForSeconds(0.5);
    // A controller takes precedence over a bot, and the bot sorts its own hand only when no match
    // drives the table.
    if (auto* controller = GetComponent<PlayerController>()) {
        controller->StartController();
    } else if (auto* ai = GetComponent<PlayerAI>(); ai && !(Match() && Match()->DrivesTable())) {
        ai->StartCoroutine(ai->ISortCards());
    }
}

void Player::StartDealAnimation() {
    StartCoroutine(DistributeCardAnimation());
}

void Player::SetEmoji(Sprite image) {
    if (!m_emojiImage)
        return;
    m_emojiImage->sprite = std::move(image);
    m_emojiImage->enabled = true;
}

void Player::AutoSortCards() {
    if (!CardManager::m_instance)
        return;
    SortedDeck(CardManager::m_instance->GetSortedCards(CardsInPlayOrder()));
}

void Player::HintSortCards() {
    // In pack order, so that the hint depends on the cards alone, not on how they lie.
    CardList hand = CardsInPlayOrder();
    if (hand.size() != 13)
        return;
    // This compares the addresses of the card records, not suit or rank; std::less guarantees a
    // total order for pointers.
    std::sort(hand.begin(), hand.end(), std::less<const Card*>());
    SortedDeck(StrongArrangement(hand, 0, kHintSeed).Best());
}

void Player::SortedDeck(const CardList& sorted) {
    // With a controller the card objects themselves change places and m_cardList is read back from
    // the hand. Other seats keep their objects in place and only change which card each one shows.
    if (GetComponent<PlayerController>()) {
        for (size_t k = 0; k < sorted.size(); ++k) {
            for (SceneObject* obj : m_cardList) {
                auto* display = obj->GetComponent<CardDisplay>();
                if (display && display->m_card == sorted[k]) {
                    // Indices are filled in rising order, so a placed card isn't disturbed by
                    // later ones. Sorting C, A, B gives A, C, B after the first pass and A, B, C
                    // after the second.
                    obj->SetSiblingIndex(static_cast<int>(k));
                    break;
                }
            }
        }
        m_cardList.clear();
        for (int i = 0; i < m_cardPosition->childCount(); ++i) {
            m_cardList.push_back(m_cardPosition->GetChild(i));
        }
    } else {
        for (size_t k = 0; k < m_cardList.size() && k < sorted.size(); ++k) {
            if (auto* display = m_cardList[k]->GetComponent<CardDisplay>()) {
                display->m_card = sorted[k];
            }
        }
    }
}

void Player::OpenCards() {
    for (SceneObject* obj : m_cardList) {
        if (auto* display = obj->GetComponent<CardDisplay>())
            display->ShowCard();
    }
}

void Player::TakeHandOrder() {
    m_cardList.clear();
    for (int i = 0; i < m_cardPosition->childCount(); ++i) {
        m_cardList.push_back(m_cardPosition->GetChild(i));
    }
}

void Player::Ready() {
    // Dragging changes only the order of the hand's children, so m_cardList must be refreshed
    // before the order is reported.
    TakeHandOrder();
    if (Match() && Match()->DrivesTable())
        return Match()->OnArranged(this, CardsInPlayOrder());
    if (Match())
        Match()->OnArranged(this, CardsInPlayOrder());
    if (m_readyImage)
        m_readyImage->color = kReadyColor;
    if (m_relay)
        m_relay->Ready();
    m_ready = true;
    // Here the manager is told only in an offline match; SetReady tells it when `master` is set.
    if (Match() && Match()->IsOfflineMatch() && CardManager::m_instance) {
        CardManager::m_instance->Ready();
    }
}

// A seat that is already ready keeps the order it declared, which is why m_ready is tested before
// it is set. The match gets the order in either case.
void Player::SetReady(bool master) {
    // The local seat readied for the player by the room (its ready time ran out at the master):
    // its hand is played as the player left it, as Ready takes it.
    if (!m_ready && GetComponent<PlayerController>())
        TakeHandOrder();
    if (m_readyImage)
        m_readyImage->color = kReadyColor;
    m_ready = true;
    if (Match())
        Match()->OnArranged(this, CardsInPlayOrder());
    if (master && CardManager::m_instance)
        CardManager::m_instance->Ready();
}

// Unlike Ready and SetReady this reports nothing back to the match or the manager.
void Player::MarkReady() {
    if (m_readyImage)
        m_readyImage->color = kReadyColor;
    m_ready = true;
}

void Player::SetDraggablesEnabled(bool enabled) {
    // This reaches only cards under the hand container at this moment; a disabled Draggable
    // ignores OnBeginDrag.
    for (Draggable* d : m_cardPosition->GetComponentsInChildren<Draggable>()) {
        d->SetEnabled(enabled);
    }
}

void Player::ActivateCards() {
    SetDraggablesEnabled(true);
}

void Player::DeactivateCards() {
    SetDraggablesEnabled(false);
}

void Player::ActivatePlay() {
    Log::Debug("player ActivatePlay");
    // With a relay the turn goes to it first; without one the seat acts on the turn directly.
    if (auto* relay = GetComponent<SeatRelay>()) {
        relay->ActivatePlay();
    } else {
        SetActivatePlay();
    }
}

void Player::ShowTurn(bool personPlays) {
    Log::Debug("player ActivatePlay");
    auto* controller = GetComponent<PlayerController>();
    if (controller && personPlays)
        controller->ActivatePlay();
}

void Player::SetActivatePlay() {
    if (GetComponent<PlayerAI>()) {
        StartCoroutine(IPlayCard());
    } else if (auto* controller = GetComponent<PlayerController>()) {
        controller->ActivatePlay();
    }
}

Routine Player::IPlayCard() {
    // The wait is a random 1 to 3 seconds for a seat with a relay and kBotPlaySeconds otherwise.
    // The match is looked up only afterwards, since it can change while the coroutine is
    // suspended.
    if (GetComponent<SeatRelay>()) {
        co_await WaitForSeconds(Random::Default().Range(1.0f, 3.0f));
    } else {
        co_await WaitForSeconds(kBotPlaySeconds);
    }
    if (Match())
        Match()->PlayCard(this);
}

void Player::MoveToTable(SceneObject* cardObject) {
    if (auto* display = cardObject->GetComponent<CardDisplay>())
        display->ShowCard();
    cardObject->SetParent(m_tablePosition);
}

void Player::PlayCard() {
    // A hand of 13 goes out as 3, 3, 3 and 4: it shrinks to 10, 7 and then 4, where all are taken.
    // With fewer than three cards left, those are played.
    const size_t count = m_cardList.size() == 4 ? 4 : std::min<size_t>(3, m_cardList.size());
    std::vector<SceneObject*> set(m_cardList.begin(), m_cardList.begin() + count);
    m_cardList.erase(m_cardList.begin(), m_cardList.begin() + count);
    CardList played;
    for (SceneObject* obj : set) {
        auto* display = obj->GetComponent<CardDisplay>();
        if (display)
            played.push_back(display->m_card);
        MoveToTable(obj);
    }
    // By now the set has left m_cardList and lies on the table, so the match sees the hand without
    // it.
    if (Match())
        Match()->OnPlayed(this, played);
    if (Audio())
        Audio()->StartSlideAudio();
    if (m_relay)
        m_relay->PlayCard(played);
}

void Player::SetPlayCard(const std::vector<Card>& cards) {
    CardManager* cm = CardManager::m_instance;
    std::vector<SceneObject*> found;
    for (const Card& card : cards) {
        SceneObject* match = nullptr;
        for (SceneObject* obj : m_cardList) {
            auto* display = obj->GetComponent<CardDisplay>();
            if (display && display->m_card && display->m_card->SameFace(card)) {
                match = obj;
                Log::Debug("buldu kart ", CardLogText(card));
            }
        }
        if (!match) {
            // A face-down card of a seat played elsewhere: the call reveals what it is.
            const Card* real = cm ? CardManager::FindRealCard(cm->m_cards, card) : nullptr;
            for (SceneObject* obj : m_cardList) {
                auto* display = obj->GetComponent<CardDisplay>();
                // A null m_card marks a card whose face is unknown here. The first such object
                // takes the real record, so MoveToTable can show the right face.
                if (real && display && !display->m_card &&
                    std::find(found.begin(), found.end(), obj) == found.end()) {
                    display->m_card = real;
                    match = obj;
                    break;
                }
            }
        }
        if (match)
            found.push_back(match);
    }
    // A mismatch is only logged; the cards that were found still move. Moving waits until the
    // search is over, because it removes entries from the list being searched.
    if (found.size() != cards.size()) {
        Log::Debug("SetPlayCard HATA ", cards.size(), " ", found.size());
    } else {
        Log::Debug("SetPlayCard OK");
    }
    for (SceneObject* obj : found) {
        MoveToTable(obj);
        std::erase(m_cardList, obj);
    }
}

void Player::ShowPlayed(std::span<const Card* const> cards) {
    for (const Card* card : cards) {
        // Cards are matched by record address, not by suit and rank as in SetPlayCard, so the
        // caller must pass the same records the card objects hold.
        auto at = std::find_if(m_cardList.begin(), m_cardList.end(), [card](SceneObject* obj) {
            const auto* display = obj->GetComponent<CardDisplay>();
            return display && display->m_card == card;
        });
        if (at == m_cardList.end())
            continue;
        // The object is copied out first because the erase invalidates the iterator.
        SceneObject* obj = *at;
        m_cardList.erase(at);
        MoveToTable(obj);
    }
    if (Audio())
        Audio()->StartSlideAudio();
}

void Player::WinCards(const std::vector<CardDisplay*>& cards) {
    Log::Debug("wincards ", cards.size());
    // The objects are only noted here and stay where they are until Winned moves them.
    m_myWinHand.insert(m_myWinHand.end(), cards.begin(), cards.end());
}

void Player::Winned() {
    Log::Debug("winned ");
    for (CardDisplay* display : m_myWinHand) {
        // Winned doesn't empty the list, so cards of earlier tricks come round again; those
        // already on the pile are passed over.
        if (display->object().parent() != m_handPosition)
            display->object().SetParent(m_handPosition);
    }
}

void Player::ResetDeck() {
    Log::Debug("REST DECK");
    // Only the ready mark and flag are reset; the card lists stay as they are.
    if (m_readyImage)
        m_readyImage->color = kResetColor;
    m_ready = false;
}

bool Player::IsFinish() const {
    // This counts objects under the hand container, not m_cardList, so it is also true before the
    // deal animation brings in the first card.
    return m_cardPosition->childCount() == 0;
}

void Player::SetPlayerInfo(const std::string& nickname, Sprite avatar) {
    m_playerNickname = nickname;
    m_playerAvatar = std::move(avatar);
    Log::Debug("Player SetPlayerInfo ", nickname);
    // The fields are set before this call, which passes no data of its own.
    if (SeatView* view = SeatView::Current())
        view->SetPlayerInfo();
}

Routine Player::CoinAnimation() {
    SeatView* view = SeatView::Current();
    SceneObject* pile = view ? view->CoinPile() : nullptr;
    if (!pile || pile->childCount() == 0 || !m_emojiImage)
        co_return;
    if (auto* fan = pile->GetComponent<CurvedHand>())
        fan->SlowMode();
    // The pile's first child serves as the template, hence the early return on an empty pile. Each
    // of the three coins appears at the emoji image and joins the pile 0.1 s later, so the whole
    // run takes at least 0.6 s.
    SceneObject* coinTemplate = pile->GetChild(0);
    for (int i = 0; i < 3; ++i) {
        SceneObject* coin = scene().Instantiate(*coinTemplate, &m_emojiImage->object());
        if (auto* img = coin->GetComponent<Image>())
            img->enabled = true;
        co_await WaitForSeconds(0.1);
        coin->SetParent(pile);
        co_await WaitForSeconds(0.1);
    }
}

CardList Player::CardsInPlayOrder() const {
    CardList out;
    for (SceneObject* obj : m_cardList) {
        // A face-down card with no known record adds a null pointer, so callers can receive nulls;
        // an object without a CardDisplay is left out.
        if (auto* display = obj->GetComponent<CardDisplay>())
            out.push_back(display->m_card);
    }
    return out;
}

}  // namespace fs
