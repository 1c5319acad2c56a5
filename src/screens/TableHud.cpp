/*
 * Refreshes the table's markers: the mark, glow and points of each seat, the pulse behind the play
 * button and the names over the local player's sets. Update asks SeatToPlay once and compares each
 * seat with the answer, then calls UpdateSetLabels. That method reads the card order from the
 * scene objects, so the labels follow a drag while it is still going on. State is read afresh on
 * each call; only the pulse's clock is carried over.
 */
#include "screens/TableHud.h"

#include <cmath>
#include <string>
#include <vector>

#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "rules/SetValue.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "seats/Draggable.h"
#include "seats/Player.h"

namespace fs {

namespace {
// Three cards of which the two of one rank are the lower two (A 5 5, 9 7 7).
bool PairBelow(const std::vector<const Card*>& set) {
    if (set.size() != 3 || !set[0] || !set[1] || !set[2])
        return false;
    // Takes each card in turn as the odd one. For 9 7 7 the first pass finds the two sevens and 9
    // > 7, so true; 7 7 4 fails because 4 is lower. Three equal ranks fail the strict comparison.
    for (int odd = 0; odd < 3; ++odd) {
        const Card* a = set[static_cast<size_t>((odd + 1) % 3)];
        const Card* b = set[static_cast<size_t>((odd + 2) % 3)];
        if (a->Rank() == b->Rank() && set[static_cast<size_t>(odd)]->Rank() > a->Rank())
            return true;
    }
    return false;
}
}  // namespace

namespace {
constexpr Color kWaiting{0.75f, 0.78f, 0.8f, 1};
constexpr Color kReady{0.3f, 0.9f, 0.4f, 1};
constexpr Color kPlaying{1, 0.82f, 0.2f, 1};

// Slots follow Index(seat), as m_seats does. Without a card manager every slot is null, so callers
// test each entry.
std::array<Player*, kSeatCount> Seats() {
    CardManager* cm = CardManager::m_instance;
    if (!cm)
        return {};
    std::array<Player*, kSeatCount> seats{};
    for (Seat s : kPlayOrder)
        seats[Index(s)] = cm->SeatAt(s);
    return seats;
}

bool FaceUp(const SceneObject& card) {
    const auto* display = card.GetComponent<CardDisplay>();
    const Image* image = display ? display->image() : nullptr;
    // The sprite's name is what tells a back from a face, so the back's sprite has to keep this
    // exact name.
    return display && display->m_card && image && image->sprite &&
           image->sprite->name != "card back";
}
}  // namespace

Player* TableHud::SeatToPlay() {
    GameManager* gm = GameManager::m_instance;
    UIManager* ui = UIManager::m_instance;
    if (!gm)
        return nullptr;
    // The match knows whose set is due on every device (a device that does not run the loop
    // keeps no order of play).
    if (gm->Model().Phase() != MatchPhase::Play)
        return nullptr;
    if (ui && ui->Table().m_winnedArrowNextPanel &&
        ui->Table().m_winnedArrowNextPanel->activeSelf())
        return nullptr;  // the trick is being shown; the next one has not begun
    // One missing or unready seat means nobody is due yet.
    for (Player* p : Seats()) {
        if (!p || !p->GetReady())
            return nullptr;
    }
    return gm->PlayerAt(gm->Model().ToPlay());
}

void TableHud::Update(float deltaTime) {
    m_clock += deltaTime;
    const GameManager* gm = GameManager::m_instance;
    const std::array<Player*, kSeatCount> seats = Seats();
    const Player* toPlay = SeatToPlay();
    for (Seat seat : kPlayOrder) {
        const SeatView& v = m_seats[Index(seat)];
        const Player* p = seats[Index(seat)];
        if (!p)
            continue;
        // p is not null here, so a null toPlay matches no seat.
        const bool playing = p == toPlay;
        if (v.mark) {
            // Playing is tested first: a seat is due only once all are ready, so the ready mark
            // would otherwise win.
            v.mark->sprite = playing ? m_playingMark : p->GetReady() ? m_readyMark : m_waitingMark;
            v.mark->color = playing ? kPlaying : p->GetReady() ? kReady : kWaiting;
        }
        if (v.glow)
            v.glow->enabled = playing;
        if (v.points) {
            std::string text = "This hand: " + std::to_string(gm ? gm->PointsThisHandOf(p) : 0);
            if (v.points->text != text)
                v.points->text = std::move(text);
        }
    }
    if (m_playGlow) {
        UIManager* ui = UIManager::m_instance;
        m_playGlow->enabled = ui && ui->playButtonActive();
        // Alpha swings between 0.10 and 1.0, one pulse in about 1.26 seconds (2 pi / 5).
        m_playGlow->color.a = 0.55f + 0.45f * std::sin(m_clock * 5.0f);
    }
    UpdateSetLabels();
}

void TableHud::UpdateSetLabels() {
    Player* local = Seats()[0];
    SceneObject* hand = local ? local->m_cardPosition : nullptr;
    std::vector<SceneObject*> cards;
    if (hand) {
        // The card being dragged counts where its placeholder holds its place.
        SceneObject* dragged = nullptr;
        // A dragged card hangs beside the hand, under the same parent, and is recognised by its
        // placeholder still lying in the hand.
        if (SceneObject* parent = hand->parent()) {
            for (int i = 0; i < parent->childCount() && !dragged; ++i) {
                auto* d = parent->GetChild(i)->GetComponent<Draggable>();
                if (d && d->placeholder && d->placeholder->parent() == hand)
                    dragged = parent->GetChild(i);
            }
        }
        for (int i = 0; i < hand->childCount(); ++i) {
            SceneObject* child = hand->GetChild(i);
            if (child->GetComponent<CardDisplay>()) {
                cards.push_back(child);
            } else if (dragged) {
                // A child without a CardDisplay is taken for the placeholder: card, card,
                // placeholder, card yields the dragged card third.
                cards.push_back(dragged);
            }
        }
    }
    const int n = static_cast<int>(cards.size());
    // Accepts 4, 7, 10 or 13 cards, which make 1 to 4 sets; any other count hides all the labels.
    bool shown = n >= 4 && (n - 1) % 3 == 0;
    // One face-down card hides every label. Passing this test also guarantees the CardDisplay and
    // card that the grouping below dereferences.
    for (SceneObject* c : cards)
        shown = shown && FaceUp(*c);
    const int sets = shown ? (n - 1) / 3 : 0;
    for (int set = 0; set < 4; ++set) {
        Text* label = m_setLabels[static_cast<size_t>(set)];
        if (!label)
            continue;
        SceneObject& obj = label->object();
        if (set >= sets) {
            obj.SetActive(false);
            continue;
        }
        const int from = 3 * set;
        // The last set takes the leftover card: 13 cards split into 0-2, 3-5, 6-8 and 9-12.
        const int to = set == sets - 1 ? n : from + 3;
        std::vector<const Card*> group;
        float x = 0;
        for (int i = from; i < to; ++i) {
            group.push_back(cards[static_cast<size_t>(i)]->GetComponent<CardDisplay>()->m_card);
            // Where the card is going in the fan (the dragged one: where its place is).
            SceneObject* slot = cards[static_cast<size_t>(i)];
            if (slot->parent() != hand) {
                auto* d = slot->GetComponent<Draggable>();
                slot = d && d->placeholder ? d->placeholder : slot;
            }
            x += slot->position().x;
        }
        // The label is centred on the mean x of its cards; a group holds three or four, so the
        // divisor is never zero.
        x /= static_cast<float>(to - from);
        const auto kind = SetKindOf(group);
        std::string text = kind ? SetKindName(*kind) : "";
        // A pair under the third card makes no pair: say why the set is only an indi.
        if (kind == SetKind::Indi && PairBelow(group))
            text += ": pair below";
        if (label->text != text)
            label->text = std::move(text);
        obj.SetActive(true);
        // Turns the centre into an offset from the label's parent: x 120 under a parent at 20
        // becomes 100. This holds while the parent is neither scaled nor rotated.
        Vec3 at = obj.parent() ? obj.parent()->position() : Vec3{};
        obj.localPosition = {x - at.x, m_setLabelY - at.y, 0};
    }
}

}  // namespace fs
