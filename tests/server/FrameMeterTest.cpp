// FrameMeter's two writers on one TCP connection whose peer does not read yet, so that every
// large write stays in flight: the connection's own frames and the WebSocket layer's writes
// never cut into each other, and nothing of the connection follows the close frame. And the
// end of a connection under it, which reads what the peer still sends before it closes.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "server/FrameMeter.h"

namespace fs::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class TwoWriters : public ::testing::Test {
  protected:
    void SetUp() override {
        tcp::acceptor acceptor(m_io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        m_peer.open(tcp::v4());
        m_peer.set_option(asio::socket_base::receive_buffer_size(4096));
        m_peer.connect(acceptor.local_endpoint());
        tcp::socket served = acceptor.accept();
        served.set_option(asio::socket_base::send_buffer_size(4096));
        m_meter = std::make_unique<FrameMeter>(std::move(served), nullptr);
        m_meter->StartFraming();
        m_peer.non_blocking(true);
    }

    // Runs the handlers and reads what the peer receives until `bytes` have come (or ten
    // seconds have passed).
    std::string Receive(std::size_t bytes) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buf[65536];
        while (got.size() < bytes && std::chrono::steady_clock::now() < deadline) {
            m_io.restart();
            m_io.poll();
            boost::system::error_code ec;
            const std::size_t n = m_peer.read_some(asio::buffer(buf), ec);
            if (ec == asio::error::would_block)
                std::this_thread::yield();
            else if (ec)
                break;
            got.append(buf, n);
        }
        m_io.restart();
        m_io.poll();
        return got;
    }

    // 300 text frames of 1000 bytes, each of its own letter.
    static std::string Batch() {
        std::string batch;
        for (int i = 0; i < 300; ++i)
            AppendTextFrame(batch, std::string(1000, static_cast<char>('a' + i % 26)));
        return batch;
    }

    asio::io_context m_io;
    tcp::socket m_peer{m_io};
    std::unique_ptr<FrameMeter> m_meter;
};

TEST_F(TwoWriters, APongWaitsForTheFramesInFlight) {
    const std::string batch = Batch();
    bool framesDone = false;
    m_meter->WriteFrames(asio::buffer(batch), [&](boost::system::error_code ec) {
        EXPECT_FALSE(ec);
        framesDone = true;
    });
    m_io.poll();  // the write starts, and stalls on the full window
    ASSERT_FALSE(framesDone);
    const std::string pong("\x8a\x00", 2);
    bool pongDone = false;
    asio::async_write(*m_meter, asio::buffer(pong), [&](boost::system::error_code ec, std::size_t) {
        EXPECT_FALSE(ec);
        EXPECT_TRUE(framesDone) << "the pong went first";
        pongDone = true;
    });
    EXPECT_TRUE(Receive(batch.size() + pong.size()) == batch + pong) << "the streams mixed";
    EXPECT_TRUE(framesDone);
    EXPECT_TRUE(pongDone);
}

TEST_F(TwoWriters, FramesWaitForTheWebSocketLayersFrameToEnd) {
    // A binary frame of 200000 bytes from the WebSocket layer, written in several pieces, then
    // the connection's frames.
    std::string big("\x82\x7f\0\0\0\0\0\x03\x0d\x40", 10);
    big += std::string(200000, 'z');
    const std::string batch = Batch();
    bool bigDone = false;
    bool framesDone = false;
    asio::async_write(*m_meter, asio::buffer(big), [&](boost::system::error_code ec, std::size_t) {
        EXPECT_FALSE(ec);
        bigDone = true;
    });
    m_io.poll();
    ASSERT_FALSE(bigDone);
    m_meter->WriteFrames(asio::buffer(batch), [&](boost::system::error_code ec) {
        EXPECT_FALSE(ec);
        EXPECT_TRUE(bigDone) << "the frames went first";
        framesDone = true;
    });
    EXPECT_TRUE(Receive(big.size() + batch.size()) == big + batch) << "the streams mixed";
    EXPECT_TRUE(bigDone);
    EXPECT_TRUE(framesDone);
}

TEST_F(TwoWriters, NothingOfTheConnectionFollowsTheCloseFrame) {
    const std::string close("\x88\x02\x03\xe8", 4);
    asio::async_write(*m_meter, asio::buffer(close), [](boost::system::error_code, std::size_t) {});
    m_io.poll();
    const std::string batch = Batch();
    boost::system::error_code result;
    bool framesDone = false;
    m_meter->WriteFrames(asio::buffer(batch), [&](boost::system::error_code ec) {
        result = ec;
        framesDone = true;
    });
    EXPECT_EQ(Receive(close.size()), close);
    EXPECT_EQ(m_peer.available(), 0u);
    EXPECT_TRUE(framesDone);
    EXPECT_EQ(result, asio::error::operation_aborted);
}

// The WebSocket layer's teardown after a close, with 32 KiB of the peer's (the rest of an
// over-large message, say) still unread: it waits for the peer's end, reading all, and only
// then closes, so the peer's connection ends cleanly and is not reset over the unread bytes.
TEST(Teardown, ReadsThePeersLastBytesBeforeItCloses) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket peer(io);
    peer.connect(acceptor.local_endpoint());
    FrameMeter meter(acceptor.accept(), nullptr);
    asio::write(peer, asio::buffer(std::string(32 * 1024, 'x')));
    bool done = false;
    boost::system::error_code result;
    async_teardown(boost::beast::role_type::server, meter, [&](boost::system::error_code ec) {
        result = ec;
        done = true;
    });
    boost::system::error_code ec;
    auto& served = meter.next_layer().socket();
    do {
        io.restart();
        io.poll();
    } while (!done && served.available(ec) > 0 && !ec);
    EXPECT_FALSE(done) << "ended with the peer's bytes unread";
    char byte;
    peer.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof) << "the server's side was shut down";
    peer.shutdown(tcp::socket::shutdown_send);
    io.restart();
    io.run();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result) << result.message();
    peer.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof) << ec.message();
}

}  // namespace
}  // namespace fs::server
