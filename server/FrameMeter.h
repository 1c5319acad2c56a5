#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace fs::server {

// The layer between the WebSocket stream and TCP on the server: it passes every byte through
// and reads the client's frame headers on the way, so that the connection learns of every
// frame (pings, pongs and empty continuations included), which the WebSocket layer handles
// without a word. The bytes of the opening HTTP request are skipped.
class FrameMeter {
  public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    // Called for every frame header read: its opcode and whether it ends its message.
    using Observer = std::function<void(int opcode, bool fin)>;

    explicit FrameMeter(boost::asio::ip::tcp::socket socket) : m_next(std::move(socket)) {}

    void SetObserver(Observer observer) { m_observer = std::move(observer); }

    executor_type get_executor() noexcept { return m_next.get_executor(); }
    boost::beast::tcp_stream& next_layer() noexcept { return m_next; }

    template <typename MutableBuffers, typename Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this, buffers](auto h) {
                m_next.async_read_some(
                    buffers, [this, buffers, h = std::move(h)](boost::beast::error_code ec,
                                                               std::size_t n) mutable {
                        Scan(buffers, n);
                        std::move(h)(ec, n);
                    });
            },
            handler);
    }

    template <typename ConstBuffers, typename Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return m_next.async_write_some(buffers, std::forward<Handler>(handler));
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
    Observer m_observer;
    bool m_http = true;
    std::uint64_t m_tail = 0;
    std::uint8_t m_head[14] = {};
    int m_headLength = 0;
    int m_headNeeded = 2;
    std::uint64_t m_payload = 0;
};

// How the WebSocket layer ends the TCP connection under a FrameMeter.
inline void teardown(boost::beast::role_type role, FrameMeter& stream,
                     boost::beast::error_code& ec) {
    boost::beast::websocket::teardown(role, stream.next_layer().socket(), ec);
}

template <typename Handler>
void async_teardown(boost::beast::role_type role, FrameMeter& stream, Handler&& handler) {
    boost::beast::websocket::async_teardown(role, stream.next_layer().socket(),
                                            std::forward<Handler>(handler));
}

}  // namespace fs::server
