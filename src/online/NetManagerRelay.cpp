// The room's master tells the room of each step of its match: the step's call, from the seat
// that took it, with the log lines of the senders.
#include <array>
#include <optional>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "online/NetManager.h"
#include "online/PlayerMultiplayer.h"
#include "platform/engine/Log.h"
#include "rules/MatchDriver.h"
#include "rules/RoomCalls.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"
#include "seats/PlayerController.h"

namespace fs {

void NetManager::RelayStep(const MatchEvent& e, bool fromMember) {
    if (!IsMaster() || !CardManager::m_instance || !GameManager::m_instance)
        return;
    CardManager& cm = *CardManager::m_instance;
    std::array<std::string, kSeatCount> ids;
    for (Seat at : kPlayOrder) {
        if (const Player* p = cm.SeatAt(at); p->m_playerMultiplayer)
            ids[Index(at)] = p->m_playerMultiplayer->m_userID;
    }
    std::optional<RoomCall> call = CallOf(e, ids, GameManager::m_instance->Model().IsOver());
    if (!call)
        return;
    const Player& seat = *cm.SeatAt(e.seat);
    const std::string& id = ids[Index(e.seat)];
    // A seat this device does not play stepped here only when its time ran out.
    const bool timedOut =
        !fromMember && !seat.GetComponent<PlayerAI>() && !seat.GetComponent<PlayerController>();
    RpcTarget target = RpcTarget::AllBuffered;
    switch (e.kind) {
        case EventKind::SeatReady:
            if (fromMember)
                return;  // the member's own call told the room
            if (timedOut)
                Log::Error("NetManager ready time over ", id);
            else
                Log::Error("PlayerMultiplayer Ready ", id);
            Log::Error("NetManager SendReady ", id);
            break;
        case EventKind::TurnOf:
            Log::Error("playermultiplayer ActivatePlay ");
            Log::Error("NetManager ActivatePlay ", id);
            break;
        case EventKind::SetPlayed:
            if (fromMember) {
                target = RpcTarget::All;  // the member's set, sent on by the master
                break;
            }
            if (timedOut)
                Log::Error("NetManager turn time over ", id);
            Log::Error("NetManager SendPlayCard ", id);
            break;
        case EventKind::TrickTaken:
            Log::Error("NetManager SendCalculate ");
            target = RpcTarget::Others;
            break;
        case EventKind::MatchOver:
            m_finished = true;
            target = RpcTarget::Others;
            break;
        case EventKind::HandOver:
        case EventKind::Dealt:
            target = RpcTarget::Others;
            break;
    }
    Send(std::move(*call), target);
}

}  // namespace fs
