// The parts of a connection that a node of a cluster adds: lists of every node's rooms,
// creates that claim their name across the cluster first, and joins and creates of rooms that
// live on another node, answered with a redirect there.
#include <boost/asio/post.hpp>

#include "server/RoomServer.h"
#include "server/Session.h"

namespace fs::server {

namespace asio = boost::asio;
namespace p = protocol;

namespace {

std::string LobbyUnreachable(const std::string& why) {
    return "the lobby is unreachable: " + why;
}

}  // namespace

// Runs `f` with this session in a later turn, through Post. The queued closure holds a shared_ptr,
// so the session outlives the wait even when its connection ends meanwhile; for that reason `f`
// has to look at m_closing and m_finished itself before it answers.
template <typename F>
void Session::Resume(F&& f) {
    Post([self = shared_from_this(), f = std::forward<F>(f)]() mutable { f(*self); });
}

// Answers a room list in two steps: the cluster is asked for the other nodes' listings, then
// AnswerList merges them in a turn of this session. The request and its filter travel inside the
// closures because this call may have returned when the listings arrive.
void Session::ListInCluster(p::ListRooms m, std::shared_ptr<const p::LobbyFilter> filter) {
    Cluster& cluster = *m_server.cluster();
    if (auto why = cluster.Unreachable(); !why.empty()) {
        m_server.metrics().Refused("list_cluster");
        return SendNow(p::RoomListRefused{LobbyUnreachable(why)});
    }
    cluster.Others([self = shared_from_this(), m = std::move(m), filter = std::move(filter)](
                       std::shared_ptr<const SharedListings> others, std::string error) mutable {
        self->Resume([m = std::move(m), filter = std::move(filter), others = std::move(others),
                      error = std::move(error)](Session& session) {
            if (session.m_closing || session.m_finished)
                return;
            // Null means the listings could not be had and `error` says why. It is counted under
            // the same metric as the refusal above, so both ways of failing add up in one number.
            if (!others) {
                session.m_server.metrics().Refused("list_cluster");
                return session.SendNow(p::RoomListRefused{LobbyUnreachable(error)});
            }
            session.AnswerList(m, *filter, others.get());
        });
    });
}

void Session::CreateInCluster(p::CreateRoom m) {
    Cluster& cluster = *m_server.cluster();
    if (auto why = cluster.Unreachable(); !why.empty())
        return RefuseJoin(true, p::JoinFailure::ServerFull, LobbyUnreachable(why));
    // Entering a room from now on: another create or join is refused until this one is
    // answered.
    m_placing = true;
    // Copied out first because the closure below moves `m` away: the order in which arguments are
    // evaluated is not fixed, so passing m.room directly could read a moved-from string.
    std::string name = m.room;
    cluster.Claim(std::move(name), [self = shared_from_this(),
                                    m = std::move(m)](Placement where) mutable {
        self->Resume([m = std::move(m), where = std::move(where)](Session& session) mutable {
            // Cleared ahead of every return below; left set, it would keep refusing this session's
            // later creates and joins.
            session.m_placing = false;
            if (where.kind != Placement::Kind::Here)
                session.m_booking.Release();  // no room of this node
            // The session or the server may have changed while the claim was out. A claim won for
            // this node is given back here, or the name would stay taken with no room behind it.
            if (session.m_closing || session.m_finished || session.m_server.draining()) {
                if (where.kind == Placement::Kind::Here)
                    session.m_server.directory().Unclaim(m.room);
                if (!session.m_closing && !session.m_finished)
                    session.RefuseJoin(true, p::JoinFailure::ServerFull, "the server is draining");
                return;
            }
            switch (where.kind) {
                case Placement::Kind::Here:
                    return session.CreateHere(m);
                case Placement::Kind::Elsewhere:
                    session.m_server.metrics().Add(Metrics::kRedirects);
                    // The leading `true` marks a create, as it does in RefuseJoin; LocateInCluster
                    // passes false for a join.
                    return session.SendNow(p::Redirect{true, m.room, where.url});
                case Placement::Kind::Unreachable:
                    return session.RefuseJoin(true, p::JoinFailure::ServerFull,
                                              LobbyUnreachable(where.error));
                case Placement::Kind::Taken:
                case Placement::Kind::Nowhere:
                    return session.RefuseJoin(true, p::JoinFailure::NameTaken, "");
            }
        });
    });
}

// Looks for a join's room on the other nodes and ends in a redirect or a refusal. Unlike a create
// it claims nothing, so a session that closed during the look-up can return without giving
// anything back.
void Session::LocateInCluster(p::JoinRoom m) {
    Cluster& cluster = *m_server.cluster();
    if (auto why = cluster.Unreachable(); !why.empty())
        return RefuseJoin(false, p::JoinFailure::NotFound, LobbyUnreachable(why));
    m_placing = true;
    std::string name = m.room;
    cluster.Locate(
        std::move(name), [self = shared_from_this(), m = std::move(m)](Placement where) mutable {
            self->Resume([m = std::move(m), where = std::move(where)](Session& session) mutable {
                session.m_placing = false;
                if (session.m_closing || session.m_finished)
                    return;
                switch (where.kind) {
                    case Placement::Kind::Elsewhere:
                        session.m_server.metrics().Add(Metrics::kRedirects);
                        return session.SendNow(p::Redirect{false, m.room, where.url});
                    case Placement::Kind::Unreachable:
                        return session.RefuseJoin(false, p::JoinFailure::NotFound,
                                                  LobbyUnreachable(where.error));
                    // Here lands in this case too: by this point only a room on another node can
                    // still be answered with a way in.
                    default:
                        return session.RefuseJoin(false, p::JoinFailure::NotFound, "");
                }
            });
        });
}

}  // namespace fs::server
