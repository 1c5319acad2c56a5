#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <poll.h>

#include <deque>
#include <string>

#include "protocol/AccountCodec.h"
#include "protocol/Codec.h"

namespace fs::testing {

// A blocking client of the account service for tests: says hello, then sends requests and
// reads answers. Pushed messages that arrive while it waits for an answer are kept in order.
class AccountPeer {
  public:
    // Connects from `from` (any of 127.0.0.0/8, one address standing for one host).
    explicit AccountPeer(int port, const std::string& from = "127.0.0.1") : m_ws(m_io) {
        namespace asio = boost::asio;
        auto& socket = m_ws.next_layer();
        socket.open(asio::ip::tcp::v4());
        socket.bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0));
        socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                               static_cast<unsigned short>(port)));
        m_ws.handshake("127.0.0.1", "/");
        auto codec = protocol::MakeJsonCodec();
        SendFrame(codec->Encode(protocol::ClientMessage{protocol::Hello{"foursets", "1"}}));
        ReadFrame();  // welcome
    }

    void SendFrame(const std::string& frame) { m_ws.write(boost::asio::buffer(frame)); }
    // Sends `request` with the next request id without waiting; its id.
    std::int64_t Send(protocol::AccountRequest request) {
        const std::int64_t rid = ++m_rid;
        std::visit([&](auto& r) { r.rid = rid; }, request);
        SendFrame(protocol::EncodeAccount(request));
        return rid;
    }
    // The answer to a request sent (pushed messages are kept aside).
    protocol::AccountReply Answer() {
        while (true) {
            protocol::AccountReply reply = ReadReply();
            if (std::holds_alternative<protocol::ProfileChanged>(reply) ||
                std::holds_alternative<protocol::SessionEnded>(reply)) {
                m_pushed.push_back(std::move(reply));
                continue;
            }
            return reply;
        }
    }
    std::string ReadFrame() {
        boost::beast::flat_buffer buffer;
        m_ws.read(buffer);
        return boost::beast::buffers_to_string(buffer.data());
    }
    protocol::AccountReply ReadReply() {
        std::string frame = ReadFrame();
        auto decoded = protocol::DecodeAccountReply(frame);
        if (!decoded || !decoded->ok())
            return protocol::AccountRefused{0, "not_an_account_reply", frame, 0};
        return *decoded->message;
    }

    // Sends `request` with the next request id and returns its answer.
    protocol::AccountReply Ask(protocol::AccountRequest request) {
        Send(std::move(request));
        return Answer();
    }
    template <typename T>
    T AskFor(protocol::AccountRequest request) {
        protocol::AccountReply reply = Ask(std::move(request));
        if (const T* t = std::get_if<T>(&reply))
            return *t;
        std::string what = "unexpected answer";
        if (auto* refused = std::get_if<protocol::AccountRefused>(&reply))
            what = refused->code + ": " + refused->message;
        ADD_FAILURE() << what;
        return T{};
    }
    // The refusal code of a request ("" when it was not refused).
    std::string RefusalOf(protocol::AccountRequest request) {
        protocol::AccountReply reply = Ask(std::move(request));
        auto* refused = std::get_if<protocol::AccountRefused>(&reply);
        return refused ? refused->code : "";
    }
    int fd() { return m_ws.next_layer().native_handle(); }
    // Whether bytes have arrived that are not read yet (no waiting).
    bool HasData() {
        pollfd pfd{m_ws.next_layer().native_handle(), POLLIN, 0};
        return !m_pushed.empty() || poll(&pfd, 1, 0) > 0;
    }
    // The next pushed message: one kept while waiting, or the next to arrive.
    protocol::AccountReply NextPushed() {
        if (!m_pushed.empty()) {
            protocol::AccountReply r = std::move(m_pushed.front());
            m_pushed.pop_front();
            return r;
        }
        return ReadReply();
    }

  private:
    boost::asio::io_context m_io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> m_ws;
    std::int64_t m_rid = 0;
    std::deque<protocol::AccountReply> m_pushed;
};

}  // namespace fs::testing
