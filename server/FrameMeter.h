#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace fs::server {

// The layer between the WebSocket stream and TCP on the server: it passes every byte through
// and reads the client's frame headers on the way, so that the connection learns of every
// frame (pings, pongs and empty continuations included), which the WebSocket layer handles
// without a word. The bytes of the opening HTTP request are skipped.
//
// Given a TLS context it also speaks TLS to the client, beneath the metering: the frames are
// read from the decrypted bytes. Without one the bytes go straight to TCP.
class FrameMeter {
  public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    // Called for every frame header read: its opcode and whether it ends its message.
    using Observer = std::function<void(int opcode, bool fin)>;

    using Tls = boost::asio::ssl::stream<boost::beast::tcp_stream&>;

    // `tls` null: plain TCP. The context must outlive the stream.
    FrameMeter(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls)
        : m_next(std::move(socket)) {
        if (tls)
            m_tls.emplace(m_next, *tls);
    }
    FrameMeter(const FrameMeter&) = delete;
    FrameMeter& operator=(const FrameMeter&) = delete;

    void SetObserver(Observer observer) { m_observer = std::move(observer); }

    executor_type get_executor() noexcept { return m_next.get_executor(); }
    boost::beast::tcp_stream& next_layer() noexcept { return m_next; }
    // The TLS layer, or null for plain TCP.
    Tls* tls() noexcept { return m_tls ? &*m_tls : nullptr; }

    template <typename MutableBuffers, typename Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this, buffers](auto h) {
                auto scan = [this, buffers, h = std::move(h)](boost::beast::error_code ec,
                                                              std::size_t n) mutable {
                    Scan(buffers, n);
                    std::move(h)(ec, n);
                };
                if (m_tls)
                    m_tls->async_read_some(buffers, std::move(scan));
                else
                    m_next.async_read_some(buffers, std::move(scan));
            },
            handler);
    }

    template <typename ConstBuffers, typename Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this, buffers](auto h) {
                if (m_tls)
                    m_tls->async_write_some(buffers, std::move(h));
                else
                    m_next.async_write_some(buffers, std::move(h));
            },
            handler);
    }

  private:
    template <typename MutableBuffers>
    void Scan(const MutableBuffers& buffers, std::size_t n) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             n > 0 && it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::mutable_buffer b = *it;
            const std::size_t k = std::min(n, b.size());
            Scan(static_cast<const std::uint8_t*>(b.data()), k);
            n -= k;
        }
    }
    void Scan(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            if (m_http) {
                // The request ends at the first empty line.
                m_tail = (m_tail << 8) | *p++;
                --n;
                if ((m_tail & 0xffffffffu) == 0x0d0a0d0au)
                    m_http = false;
            } else if (m_payload > 0) {
                const std::size_t k = m_payload < n ? static_cast<std::size_t>(m_payload) : n;
                p += k;
                n -= k;
                m_payload -= k;
            } else {
                m_head[m_headLength++] = *p++;
                --n;
                if (m_headLength == 2) {
                    const int length = m_head[1] & 0x7f;
                    m_headNeeded = 2 +
                                   (length == 126   ? 2
                                    : length == 127 ? 8
                                                    : 0) +
                                   ((m_head[1] & 0x80) ? 4 : 0);
                }
                if (m_headLength >= 2 && m_headLength == m_headNeeded)
                    EndOfHeader();
            }
        }
    }
    void EndOfHeader() {
        const int length = m_head[1] & 0x7f;
        std::uint64_t payload = static_cast<std::uint64_t>(length);
        const int extended = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (extended > 0) {
            payload = 0;
            for (int i = 0; i < extended; ++i)
                payload = (payload << 8) | m_head[2 + i];
        }
        m_payload = payload;
        m_headLength = 0;
        m_headNeeded = 2;
        if (m_observer)
            m_observer(m_head[0] & 0x0f, (m_head[0] & 0x80) != 0);
    }

    boost::beast::tcp_stream m_next;
    std::optional<Tls> m_tls;  // over m_next
    Observer m_observer;
    bool m_http = true;
    std::uint64_t m_tail = 0;
    std::uint8_t m_head[14] = {};
    int m_headLength = 0;
    int m_headNeeded = 2;
    std::uint64_t m_payload = 0;
};

// How the WebSocket layer ends the connection under a FrameMeter: TLS says goodbye first (its
// failure does not matter, the socket goes anyway), then TCP is ended.
inline void teardown(boost::beast::role_type role, FrameMeter& stream,
                     boost::beast::error_code& ec) {
    if (auto* tls = stream.tls()) {
        boost::beast::error_code ignored;
        tls->shutdown(ignored);
    }
    boost::beast::websocket::teardown(role, stream.next_layer().socket(), ec);
}

template <typename Handler>
void async_teardown(boost::beast::role_type role, FrameMeter& stream, Handler&& handler) {
    FrameMeter::Tls* tls = stream.tls();
    if (!tls) {
        return boost::beast::websocket::async_teardown(role, stream.next_layer().socket(),
                                                       std::forward<Handler>(handler));
    }
    auto executor = boost::asio::get_associated_executor(handler, stream.get_executor());
    tls->async_shutdown(boost::asio::bind_executor(
        executor,
        [role, &stream, h = std::forward<Handler>(handler)](boost::beast::error_code) mutable {
            boost::beast::websocket::async_teardown(role, stream.next_layer().socket(),
                                                    std::move(h));
        }));
}

}  // namespace fs::server
