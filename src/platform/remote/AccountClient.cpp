/*
 * Runs the account protocol over one transport at a time, as a state machine that moves when Poll
 * is called. Open makes a transport under a new generation, its Opened event is answered with a
 * Hello, and the server's Welcome lets requests through. Each request gets a number, its rid,
 * under which its callback waits until a reply with that number arrives or the connection ends.
 * Callbacks may call back into the client, so shared state is settled before they run.
 */
#include "platform/remote/AccountClient.h"

#include <boost/asio/ip/address.hpp>

#include <type_traits>

#include "protocol/AccountCodec.h"

namespace fs {

namespace p = protocol;

namespace {

bool CarriesPassword(const p::AccountRequest& r) {
    return std::holds_alternative<p::SignUp>(r) || std::holds_alternative<p::SignIn>(r) ||
           std::holds_alternative<p::ChangePassword>(r) || std::holds_alternative<p::Resume>(r);
}

// Gives 0 for a reply type without a rid field. Request counts up before use and so starts at 1,
// which leaves 0 free to mean that no request is being answered.
std::int64_t RidOf(const p::AccountReply& reply) {
    return std::visit(
        [](const auto& r) -> std::int64_t {
            if constexpr (requires { r.rid; }) {
                return r.rid;
            } else {
                return 0;
            }
        },
        reply);
}

}  // namespace

bool MaySendPassword(const std::string& url) {
    if (url.rfind("wss://", 0) == 0)
        return true;
    if (url.rfind("ws://", 0) != 0)
        return false;
    std::string authority = url.substr(
        5, url.find('/', 5) == std::string::npos ? std::string::npos : url.find('/', 5) - 5);
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(1, host.find(']') - 1);
    } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (host == "localhost")
        return true;
    // Names are not looked up: any name but localhost fails to parse as an address and is refused,
    // even if it would lead to this machine.
    boost::system::error_code ec;
    boost::asio::ip::address address = boost::asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

AccountClient::AccountClient(TransportFactory factory)
    : m_factory(std::move(factory)), m_codec(p::MakeJsonCodec()) {}

// Callbacks still waiting are dropped without being called, and onClosed does not run.
AccountClient::~AccountClient() {
    if (m_transport)
        m_transport->Close();
}

void AccountClient::Open(const std::string& url) {
    if (m_state != State::Closed)
        return;
    m_url = url;
    m_state = State::Connecting;
    ++m_generation;
    m_transport = m_factory(m_inbox, m_generation);
    m_transport->Open(url, m_caFile);
}

void AccountClient::Close() {
    if (m_state == State::Closed)
        return;
    if (m_transport)
        m_transport->Close();
    m_transport.reset();
    // Events of the closed transport may still lie in the inbox; with the number raised, Poll
    // skips them.
    ++m_generation;
    Ended("closed by the client");
}

// The state, the transport and the waiting callbacks are put in order before any callback runs, so
// a callback may call Open or Request. Swapping the map out keeps the loop apart from requests
// added meanwhile.
void AccountClient::Ended(const std::string& why) {
    m_state = State::Closed;
    m_transport.reset();
    std::map<std::int64_t, Answer> waiting;
    waiting.swap(m_waiting);
    for (auto& [rid, answer] : waiting)
        answer(p::AccountRefused{rid, kAccountOffline, "the connection ended: " + why, 0});
    // A copy: the handler may replace itself.
    if (auto handler = onClosed)
        handler(why);
}

// Overwrites whatever rid the caller had set. A refusal made here goes through Later, so the
// callback does not run inside this call.
void AccountClient::Request(p::AccountRequest request, Answer answer) {
    const std::int64_t rid = ++m_lastRid;
    std::visit([&](auto& r) { r.rid = rid; }, request);
    const char* refusal = nullptr;
    if (m_state != State::Open)
        refusal = kAccountOffline;
    else if (CarriesPassword(request) && !MaySendPassword(m_url))
        refusal = kAccountInsecure;
    if (refusal) {
        Later([answer = std::move(answer), rid, refusal] {
            answer(p::AccountRefused{rid, refusal,
                                     refusal == kAccountOffline
                                         ? "no connection to the server"
                                         : "a password goes over plain ws:// only to this machine",
                                     0});
        });
        return;
    }
    m_waiting.emplace(rid, std::move(answer));
    m_transport->Send(p::EncodeAccount(request));
}

// Wakes the poller as an arriving event would; otherwise a task queued while nothing arrives could
// wait unnoticed.
void AccountClient::Later(std::function<void()> task) {
    m_later.push_back(std::move(task));
    if (m_signal)
        m_signal->Notify();
    if (m_wake)
        m_wake();
}

void AccountClient::Poll() {
    std::vector<std::function<void()>> later;
    // A task that calls Later adds to the emptied list, so its task runs at the next Poll and this
    // loop is not disturbed.
    later.swap(m_later);
    for (auto& task : later)
        task();
    for (auto& entry : m_inbox.Take()) {
        // Checked for each entry because handling one can end the connection: if a batch of
        // generation 1 holds a Closed, the number becomes 2 and the entries behind it are skipped.
        if (entry.generation != m_generation || !m_transport)
            continue;
        Handle(entry.event);
    }
}

void AccountClient::Handle(const TransportEvent& event) {
    switch (event.kind) {
        case TransportEvent::Kind::Opened:
            // The state stays Connecting until the Welcome, so requests are still refused as
            // offline.
            m_transport->Send(m_codec->Encode(p::ClientMessage{p::Hello{"foursets", "1"}}));
            return;
        case TransportEvent::Kind::Failed:
        case TransportEvent::Kind::Closed:
            ++m_generation;
            return Ended(event.data.empty() ? "closed" : event.data);
        case TransportEvent::Kind::Frame:
            break;
    }
    if (m_state == State::Connecting) {
        auto decoded = m_codec->DecodeServer(event.data);
        if (decoded.ok() && std::holds_alternative<p::Welcome>(*decoded.message)) {
            m_state = State::Open;
            if (auto handler = onOpened)
                handler();
        } else if (decoded.ok() && std::holds_alternative<p::Error>(*decoded.message)) {
            // Refers into `decoded`, which lives until the end of this block, so it can still be
            // read after the transport is closed.
            const p::Error& e = std::get<p::Error>(*decoded.message);
            if (m_transport)
                m_transport->Close();
            ++m_generation;
            Ended(e.code + ": " + e.message);
        }
        return;
    }
    auto reply = p::DecodeAccountReply(event.data);
    if (!reply || !reply->ok())
        return;  // a room message, or one this client does not know
    const std::int64_t rid = RidOf(*reply->message);
    // A reply with rid 0, or with a number nobody waits for, goes to onPushed.
    auto it = rid ? m_waiting.find(rid) : m_waiting.end();
    if (it != m_waiting.end()) {
        // Taken out of the map before the call, because the callback may send a request or close
        // the client, and both change the map.
        Answer answer = std::move(it->second);
        m_waiting.erase(it);
        answer(*reply->message);
    } else if (onPushed) {
        onPushed(*reply->message);
    }
}

}  // namespace fs
