// The table's steps applied to the match model.
#include <algorithm>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/Log.h"
#include "seats/Player.h"

namespace fs {

Player* GameManager::OwnPlayerAt(Seat seat) {
    const CardManager* cm = CardManager::m_instance;
    if (!cm)
        return nullptr;
    switch (seat) {
        case Seat::Local:
            return cm->m_player;
        case Seat::Right:
            return cm->m_playerRight;
        case Seat::Top:
            return cm->m_playerUp;
        case Seat::Left:
            return cm->m_playerLeft;
    }
    return nullptr;
}

std::optional<Seat> GameManager::OwnSeatOf(const Player* player) {
    for (Seat seat : kPlayOrder) {
        if (player && OwnPlayerAt(seat) == player)
            return seat;
    }
    return std::nullopt;
}

Player* GameManager::PlayerAt(Seat seat) const {
    if (Player* master = MasterViewAt(seat))
        return master;
    return OwnPlayerAt(seat);
}

std::optional<Seat> GameManager::SeatOf(const Player* player) const {
    for (Seat seat : kPlayOrder) {
        if (player && PlayerAt(seat) == player)
            return seat;
    }
    return std::nullopt;
}

SceneObject* GameManager::TablePlace(Seat seat) const {
    switch (OwnSeatOf(PlayerAt(seat)).value_or(seat)) {
        case Seat::Local:
            return m_playerTable;
        case Seat::Right:
            return m_playerRightTable;
        case Seat::Top:
            return m_playerUpTable;
        case Seat::Left:
            return m_playerLeftTable;
    }
    return nullptr;
}

void GameManager::ResetMatch() {
    m_match = MatchState{};
    m_matchInStep = true;
}

void GameManager::Apply(const Result<>& step) {
    if (step.ok() || !m_matchInStep)
        return;
    m_matchInStep = false;
    Log::Error("match model left: ", step.error());
}

void GameManager::OnDeal(const std::vector<CardList>& hands) {
    m_loopStarted = false;
    if (m_match.IsOver())
        ResetMatch();
    if (hands.size() != kSeatCount)
        return Apply(Result<>::Fail("a deal of " + std::to_string(hands.size()) + " hands"));
    // The hands come in this device's seat order; the model holds them in the dealer's.
    std::array<CardList, kSeatCount> dealt;
    bool faceDown = false;
    for (Seat own : kPlayOrder) {
        const std::optional<Seat> seat = SeatOf(OwnPlayerAt(own));
        if (!seat)
            return Apply(Result<>::Fail("a deal to a seat that is not at the table"));
        dealt[Index(*seat)] = hands[Index(own)];
        faceDown =
            faceDown || std::count(hands[Index(own)].begin(), hands[Index(own)].end(), nullptr) > 0;
    }
    Apply(faceDown ? m_match.DealSeen(dealt) : m_match.Deal(dealt));
}

void GameManager::OnArranged(const Player* player, const CardList& order) {
    std::optional<Seat> seat = SeatOf(player);
    // A ready call for a seat whose order is already fixed (the local seat hears its own).
    if (!seat || (m_match.Phase() != MatchPhase::Deal && m_match.Cards(*seat).ready))
        return;
    Apply(m_match.Arrange(*seat, order));
}

void GameManager::OnPlayed(const Player* player, const CardList& cards) {
    std::optional<Seat> seat = SeatOf(player);
    if (!seat)
        return;
    Apply(m_match.PlaySet(*seat, cards));
}

Result<> GameManager::OnRemotePlayed(const Player* player, const CardList& cards) {
    if (!m_matchInStep)
        return {};  // the table is valued from the scene for the rest of the match
    std::optional<Seat> seat = SeatOf(player);
    if (!seat)
        return Result<>::Fail("a set from a seat that is not at the table");
    return m_match.PlaySet(*seat, cards);
}

void GameManager::OnHandClosed() {
    // The first reset of a match opens the score sheets; no hand is closed by it.
    if (m_match.Phase() == MatchPhase::HandOver)
        Apply(m_match.EndHand());
}

}  // namespace fs
