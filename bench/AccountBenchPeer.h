// A benchmark's WebSocket connection to foursets-server that speaks the account messages, one
// request at a time or many sent before their answers are read.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <string>

#include "protocol/AccountCodec.h"
#include "protocol/Codec.h"

class AccountBenchPeer {
  public:
    AccountBenchPeer(boost::asio::io_context& io, int port) : m_ws(io) {
        boost::asio::ip::tcp::resolver resolver(io);
        boost::asio::connect(m_ws.next_layer(),
                             resolver.resolve("127.0.0.1", std::to_string(port)));
        m_ws.handshake("127.0.0.1", "/");
        namespace p = fs::protocol;
        Send(p::MakeJsonCodec()->Encode(p::ClientMessage{p::Hello{"foursets", "1"}}));
        Read();
    }
    void Send(const std::string& frame) { m_ws.write(boost::asio::buffer(frame)); }
    std::string Read() {
        boost::beast::flat_buffer b;
        m_ws.read(b);
        return boost::beast::buffers_to_string(b.data());
    }
    // Reads until the answer (anything but a pushed message) and returns it decoded.
    fs::protocol::AccountReply Answer() {
        while (true) {
            auto d = fs::protocol::DecodeAccountReply(Read());
            if (!d || !d->ok())
                continue;
            if (std::holds_alternative<fs::protocol::ProfileChanged>(*d->message))
                continue;
            return *d->message;
        }
    }
    fs::protocol::AccountReply Ask(const fs::protocol::AccountRequest& r) {
        Send(fs::protocol::EncodeAccount(r));
        return Answer();
    }

  private:
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> m_ws;
};
