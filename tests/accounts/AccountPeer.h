#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <string>

#include "protocol/AccountCodec.h"
#include "protocol/Codec.h"

namespace fs::testing {

// A blocking client of the account service for tests: says hello, then sends requests and
// reads answers. Pushed messages that arrive while it waits for an answer are kept in order.
class AccountPeer {
  public:
    explicit AccountPeer(int port) : m_ws(m_io) {
        namespace asio = boost::asio;
        asio::ip::tcp::resolver resolver(m_io);
        asio::connect(m_ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        m_ws.handshake("127.0.0.1", "/");
        auto codec = protocol::MakeJsonCodec();
        SendFrame(codec->Encode(protocol::ClientMessage{protocol::Hello{"foursets", "1"}}));
        ReadFrame();  // welcome
    }

    void SendFrame(const std::string& frame) { m_ws.write(boost::asio::buffer(frame)); }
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
        const std::int64_t rid = ++m_rid;
        std::visit([&](auto& r) { r.rid = rid; }, request);
        SendFrame(protocol::EncodeAccount(request));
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
