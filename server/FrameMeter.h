#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/DrainTeardown.h"

namespace fs::server {

// Reads WebSocket frame headers from a byte stream as it passes, chunk by chunk, and tells
// where each frame begins and whether a data message is still incomplete.
class FrameScanner {
  public:
    // Feeds `n` bytes; `onHeader(opcode, fin)` is called for every frame header completed.
    template <typename OnHeader>
    void Feed(const std::uint8_t* p, std::size_t n, OnHeader&& onHeader) {
        while (n > 0) {
            if (m_payload > 0) {
                const std::size_t k = m_payload < n ? static_cast<std::size_t>(m_payload) : n;
                p += k;
                n -= k;
                m_payload -= k;
                if (m_payload == 0)
                    EndOfFrame();
                continue;
            }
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
            if (m_headLength >= 2 && m_headLength == m_headNeeded) {
                const int opcode = m_head[0] & 0x0f;
                const bool fin = (m_head[0] & 0x80) != 0;
                EndOfHeader(opcode, fin);
                onHeader(opcode, fin);
            }
        }
    }

    // Whether the bytes so far end exactly where a frame ends.
    bool atBoundary() const { return m_headLength == 0 && m_payload == 0; }
    // Whether a text, binary or continuation frame has begun whose message is not yet
    // complete: a frame without its final flag, or the final frame short of its payload.
    bool messageOpen() const { return m_messageOpen; }

  private:
    void EndOfHeader(int opcode, bool fin) {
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
        m_data = opcode < 8;
        m_fin = fin;
        if (m_data)
            m_messageOpen = true;
        if (m_payload == 0)
            EndOfFrame();
    }
    void EndOfFrame() {
        if (m_data && m_fin)
            m_messageOpen = false;
    }

    std::uint8_t m_head[14] = {};
    int m_headLength = 0;
    int m_headNeeded = 2;
    std::uint64_t m_payload = 0;
    bool m_data = false;  // the current frame is a data frame
    bool m_fin = false;   // the current frame ends its message
    bool m_messageOpen = false;
};

// Appends `payload` as one unmasked, unfragmented text frame, as a server sends it.
inline void AppendTextFrame(std::string& out, std::string_view payload) {
    const std::size_t n = payload.size();
    out += static_cast<char>(0x81);  // the final frame, text
    if (n < 126) {
        out += static_cast<char>(n);
    } else if (n <= 0xffff) {
        out += static_cast<char>(126);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xff);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((static_cast<std::uint64_t>(n) >> shift) & 0xff);
    }
    out += payload;
}

// What the connection learns from the bytes the client sends.
class FrameListener {
  public:
    // Every frame header read: its opcode and whether it ends its message.
    virtual void OnFrame(int opcode, bool fin) = 0;
    // After every read, once its frame headers are reported: whether a data message that has
    // begun is still incomplete.
    virtual void OnReadDone(bool messageOpen) = 0;

  protected:
    ~FrameListener() = default;
};

// The layer between the WebSocket stream and TCP on the server.
//
// Reading, it passes every byte through and reads the client's frame headers on the way, so
// that the connection learns of every frame (pings, pongs and empty continuations included),
// which the WebSocket layer handles without a word. The bytes of the opening HTTP request are
// skipped.
//
// Writing, it has two writers: the WebSocket layer (the upgrade's answer, its pongs, pings and
// the close frame) and the connection itself, which frames its own messages and writes many
// at once (WriteFrames). Exactly one write is in flight at a time, and a writer never starts
// while the other has written part of a frame: the WebSocket layer's frames are read as they
// go out, and the connection's writes are always whole frames written whole. A write of the
// connection once the WebSocket layer has sent its close frame fails (operation_aborted), so
// nothing follows the close.
//
// Given a TLS context it also speaks TLS to the client, beneath the metering: the frames are
// read from the decrypted bytes. Without one the bytes go straight to TCP. The TLS engine (its
// buffers are most of a connection's memory) is made only by StartTls, once the client has
// sent something.
class FrameMeter {
  public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    using Tls = boost::asio::ssl::stream<boost::beast::tcp_stream&>;

    // `tls` null: plain TCP. The context must outlive the stream.
    FrameMeter(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls)
        : m_next(std::move(socket)), m_tlsContext(tls) {}
    FrameMeter(const FrameMeter&) = delete;
    FrameMeter& operator=(const FrameMeter&) = delete;

    // The listener must outlive every read.
    void SetListener(FrameListener* listener) { m_listener = listener; }
    // Called once the upgrade's answer is written: from now on every byte of the WebSocket
    // layer is a frame.
    void StartFraming() { m_framing = true; }

    executor_type get_executor() noexcept { return m_next.get_executor(); }
    boost::beast::tcp_stream& next_layer() noexcept { return m_next; }
    // The TLS layer, or null for plain TCP and before StartTls.
    Tls* tls() noexcept { return m_tls ? &*m_tls : nullptr; }
    // Whether the connection speaks TLS (once StartTls has made its engine).
    bool wantsTls() const noexcept { return m_tlsContext != nullptr; }
    // Whether neither writer has a write under way or waiting.
    bool writerIdle() const noexcept { return m_writer == Writer::None && !m_waiting; }
    // Makes the TLS engine, once, before anything is read or written; wantsTls() only.
    Tls& StartTls() {
        assert(m_tlsContext && !m_tls);
        return m_tls.emplace(m_next, *m_tlsContext);
    }

    template <typename MutableBuffers, typename Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this, buffers](auto h) {
                auto scan = [this, buffers, h = std::move(h)](boost::beast::error_code ec,
                                                              std::size_t n) mutable {
                    ScanIn(buffers, n);
                    if (m_listener && !m_http)
                        m_listener->OnReadDone(m_in.messageOpen());
                    std::move(h)(ec, n);
                };
                if (m_tls)
                    m_tls->async_read_some(buffers, std::move(scan));
                else
                    m_next.socket().async_read_some(buffers, std::move(scan));
            },
            handler);
    }

    // The WebSocket layer's writes.
    template <typename ConstBuffers, typename Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this, buffers](auto h) {
                if (m_writer == Writer::Frames) {
                    assert(!m_waiting);
                    m_waiting = std::make_unique<Waiting<ConstBuffers, decltype(h)>>(*this, buffers,
                                                                                     std::move(h));
                    return;
                }
                WriteSomeNow(buffers, std::move(h));
            },
            handler);
    }

    // Writes `bytes`, whole WebSocket frames of the connection's own, all of them; then
    // `handler(ec)`. One such write at a time; `bytes` must stay alive and unchanged until
    // the handler runs.
    template <typename Handler>
    void WriteFrames(boost::asio::const_buffer bytes, Handler handler) {
        assert(!m_waiting);
        if (m_closeWritten) {
            boost::asio::post(get_executor(), [h = std::move(handler)]() mutable {
                std::move(h)(boost::asio::error::operation_aborted);
            });
            return;
        }
        if (m_writer == Writer::WebSocket) {
            m_waiting = std::make_unique<WaitingFrames<Handler>>(*this, bytes, std::move(handler));
            return;
        }
        WriteFramesNow(bytes, std::move(handler));
    }

  private:
    enum class Writer { None, WebSocket, Frames };

    // A write that waits for the other writer to finish its frame.
    struct Pending {
        virtual ~Pending() = default;
        virtual void Start() = 0;
    };
    template <typename ConstBuffers, typename Handler>
    struct Waiting final : Pending {
        Waiting(FrameMeter& m, const ConstBuffers& b, Handler&& h)
            : meter(m), buffers(b), handler(std::move(h)) {}
        void Start() override { meter.WriteSomeNow(buffers, std::move(handler)); }
        FrameMeter& meter;
        ConstBuffers buffers;
        Handler handler;
    };
    template <typename Handler>
    struct WaitingFrames final : Pending {
        WaitingFrames(FrameMeter& m, boost::asio::const_buffer b, Handler&& h)
            : meter(m), bytes(b), handler(std::move(h)) {}
        void Start() override { meter.WriteFrames(bytes, std::move(handler)); }
        FrameMeter& meter;
        boost::asio::const_buffer bytes;
        Handler handler;
    };

    // Starts the write that waited, if any; the writer is free.
    void StartWaiting() {
        if (auto waiting = std::move(m_waiting))
            waiting->Start();
    }

    template <typename ConstBuffers, typename Handler>
    void WriteSomeNow(const ConstBuffers& buffers, Handler&& h) {
        m_writer = Writer::WebSocket;
        auto done = [this, buffers, h = std::move(h)](boost::beast::error_code ec,
                                                      std::size_t n) mutable {
            ScanOut(buffers, n);
            if (ec || !m_framing || m_out.atBoundary()) {
                m_writer = Writer::None;
                StartWaiting();
            }
            std::move(h)(ec, n);
        };
        if (m_tls)
            m_tls->async_write_some(buffers, std::move(done));
        else
            m_next.socket().async_write_some(buffers, std::move(done));
    }

    template <typename Handler>
    void WriteFramesNow(boost::asio::const_buffer bytes, Handler&& h) {
        m_writer = Writer::Frames;
        auto done = [this, h = std::move(h)](boost::beast::error_code ec, std::size_t) mutable {
            m_writer = Writer::None;
            StartWaiting();
            std::move(h)(ec);
        };
        if (m_tls)
            boost::asio::async_write(*m_tls, bytes, std::move(done));
        else
            boost::asio::async_write(m_next.socket(), bytes, std::move(done));
    }

    template <typename MutableBuffers>
    void ScanIn(const MutableBuffers& buffers, std::size_t n) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             n > 0 && it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::mutable_buffer b = *it;
            const std::size_t k = std::min(n, b.size());
            ScanIn(static_cast<const std::uint8_t*>(b.data()), k);
            n -= k;
        }
    }
    void ScanIn(const std::uint8_t* p, std::size_t n) {
        while (m_http && n > 0) {
            // The request ends at the first empty line.
            m_tail = (m_tail << 8) | *p++;
            --n;
            if ((m_tail & 0xffffffffu) == 0x0d0a0d0au)
                m_http = false;
        }
        m_in.Feed(p, n, [this](int opcode, bool fin) {
            if (m_listener)
                m_listener->OnFrame(opcode, fin);
        });
    }

    template <typename ConstBuffers>
    void ScanOut(const ConstBuffers& buffers, std::size_t n) {
        if (!m_framing)
            return;
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             n > 0 && it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::const_buffer b = *it;
            const std::size_t k = std::min(n, b.size());
            m_out.Feed(static_cast<const std::uint8_t*>(b.data()), k, [this](int opcode, bool) {
                if (opcode == 8)
                    m_closeWritten = true;
            });
            n -= k;
        }
    }

    boost::beast::tcp_stream m_next;
    boost::asio::ssl::context* m_tlsContext;  // null: plain TCP
    std::optional<Tls> m_tls;                 // over m_next, once started
    FrameListener* m_listener = nullptr;
    bool m_http = true;  // the client's HTTP request is still being read
    std::uint64_t m_tail = 0;
    FrameScanner m_in;   // the client's frames
    FrameScanner m_out;  // the WebSocket layer's frames
    bool m_framing = false;
    bool m_closeWritten = false;  // the WebSocket layer's close frame has gone out
    Writer m_writer = Writer::None;
    std::unique_ptr<Pending> m_waiting;  // the other writer's write, until this one ends
};

// How the WebSocket layer ends the connection under a FrameMeter: TLS says goodbye first (its
// failure does not matter, the socket goes anyway), then TCP is ended, asynchronously after
// the peer's last bytes are read (DrainTeardown).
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
    if (!tls)
        return DrainTeardown(role, stream.next_layer().socket(), std::forward<Handler>(handler));
    auto executor = boost::asio::get_associated_executor(handler, stream.get_executor());
    tls->async_shutdown(boost::asio::bind_executor(
        executor,
        [role, &stream, h = std::forward<Handler>(handler)](boost::beast::error_code) mutable {
            DrainTeardown(role, stream.next_layer().socket(), std::move(h));
        }));
}

}  // namespace fs::server
