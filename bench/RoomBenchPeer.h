// A benchmark's WebSocket connection to foursets-server that speaks the room messages, one at a
// time (blocking): greeted on connect, then sent to and read from in turn.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "protocol/Codec.h"

class RoomBenchPeer {
  public:
    RoomBenchPeer(boost::asio::io_context& io, int port) : m_ws(io) {
        namespace p = fs::protocol;
        boost::asio::ip::tcp::resolver resolver(io);
        boost::asio::connect(m_ws.next_layer(),
                             resolver.resolve("127.0.0.1", std::to_string(port)));
        m_ws.next_layer().set_option(boost::asio::ip::tcp::no_delay(true));
        m_ws.handshake("127.0.0.1", "/");
        Send(p::Hello{"foursets", "1", p::kProtocolVersion});
        userId = Until<p::Welcome>().userId;
    }

    void Send(const fs::protocol::ClientMessage& m) {
        m_ws.text(true);
        m_ws.write(boost::asio::buffer(m_codec->Encode(m)));
    }

    fs::protocol::ServerMessage Read() {
        boost::beast::flat_buffer in;
        m_ws.read(in);
        auto decoded = m_codec->DecodeServer(boost::beast::buffers_to_string(in.data()));
        if (!decoded.ok())
            throw std::runtime_error("undecodable: " + decoded.error);
        return *decoded.message;
    }

    // Reads until a T comes, passing over anything else; a refusal on the way (of a join or
    // create, of a list, a redirect, an error) ends the benchmark with its reason.
    template <typename T>
    T Until() {
        namespace p = fs::protocol;
        for (;;) {
            p::ServerMessage m = Read();
            if (auto* t = std::get_if<T>(&m))
                return *t;
            if (auto* failed = std::get_if<p::JoinFailed>(&m))
                throw std::runtime_error("join or create refused: " + failed->message);
            if (auto* refused = std::get_if<p::RoomListRefused>(&m))
                throw std::runtime_error("list refused: " + refused->reason);
            if (std::holds_alternative<p::Redirect>(m))
                throw std::runtime_error("redirected");
            if (auto* error = std::get_if<p::Error>(&m))
                throw std::runtime_error("error " + error->code + ": " + error->message);
        }
    }

    // Reads until the room call `method` comes.
    fs::protocol::Rpc Call(const std::string& method) {
        for (;;) {
            fs::protocol::Rpc rpc = Until<fs::protocol::Rpc>();
            if (rpc.method == method)
                return rpc;
        }
    }

    std::string userId;  // as the server's welcome gave it

  private:
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> m_ws;
    std::unique_ptr<fs::protocol::Codec> m_codec = fs::protocol::MakeJsonCodec();
};
