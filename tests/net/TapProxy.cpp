/*
 * Relays TCP between a client and a server on loopback and keeps the server's bytes for later
 * decoding. Start opens the listener and a wake pipe, then hands the sockets to one thread running
 * Run, which pairs each accepted connection with a new one to the server. The test thread reaches
 * that thread through the pipe, a mutex-guarded cut text and two atomic flags. Stop joins the
 * thread before it touches the pairs, then turns each recording into text messages.
 */
#include "net/TapProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace fs::testing {

namespace {

// Returns a connected socket the caller must close, or -1 when either the socket or the connection
// fails.
int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// send may take only part of the data, so the rest is retried. MSG_NOSIGNAL turns a write to a
// closed peer into a false result instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool TapProxy::Start(int serverPort, std::string& error) {
    m_serverPort = serverPort;
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one, and getsockname below reads it back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // The steps run in order and stop at the first failure. Descriptors opened by then stay in the
    // members, where the destructor closes them.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size) != 0 ||
        ::pipe(m_wake) != 0) {
        error = std::string("tap proxy: ") + std::strerror(errno);
        return false;
    }
    // Set before the thread starts, so url() is complete once Start returns.
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
}

TapProxy::~TapProxy() {
    // The thread polls these descriptors, so it must be joined before they are closed.
    Stop();
    for (int fd : {m_listen, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TapProxy::Run() {
    char buf[65536];
    for (;;) {
        // Slot 0 is the wake pipe and slot 1 the listener; pair i has its client at 2 + 2i and its
        // server at 3 + 2i. Pair 1, for example, uses slots 4 and 5.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Pair& p : m_pairs) {
            // An ended pair stays in the list with descriptors of -1, which poll ignores, so its
            // recording and its place in the order are kept.
            fds.push_back({p.client, static_cast<short>(p.client >= 0 ? POLLIN : 0), 0});
            fds.push_back({p.server, static_cast<short>(p.server >= 0 ? POLLIN : 0), 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            // While refusing, the connection is accepted and closed at once, without contacting
            // the server.
            if (client >= 0 && m_refusing) {
                ::close(client);
                continue;
            }
            const int server = client >= 0 ? ConnectLoopback(m_serverPort) : -1;
            if (server >= 0) {
                m_pairs.push_back({client, server, {}});
            } else if (client >= 0) {
                ::close(client);
            }
            continue;  // the poll set changed
        }
        for (size_t i = 0; i < m_pairs.size(); ++i) {
            Pair& p = m_pairs[i];
            for (const bool fromServer : {false, true}) {
                const pollfd& f = fds[2 + 2 * i + (fromServer ? 1 : 0)];
                // A hang-up or error also leads to the read, which hands over bytes still buffered
                // before it reports the end.
                if (!(f.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const int from = fromServer ? p.server : p.client;
                const int to = fromServer ? p.client : p.server;
                const ssize_t n = from >= 0 ? ::read(from, buf, sizeof buf) : 0;
                // Bytes are passed on before they are recorded, so the recording holds only chunks
                // written in full to the client's socket.
                if (n > 0 && to >= 0 && WriteAll(to, buf, static_cast<size_t>(n))) {
                    if (fromServer) {
                        p.fromServer.append(buf, static_cast<size_t>(n));
                        // The test thread may arm the cut at the same moment; the lock covers both
                        // the search and the clearing.
                        std::lock_guard lock(m_armMutex);
                        if (!m_cutText.empty() &&
                            std::string_view(buf, static_cast<size_t>(n)).find(m_cutText) !=
                                std::string_view::npos) {
                            // Cleared first, so the same text cannot trigger a second cut after
                            // Restore.
                            m_cutText.clear();
                            CutAll();
                            // All descriptors are now -1. Later pairs may still have events from
                            // this poll, but they read nothing and have nothing to close.
                            break;
                        }
                    }
                    continue;
                }
                // One side ended: so does the connection.
                for (int* fd : {&p.client, &p.server}) {
                    if (*fd >= 0)
                        ::close(*fd);
                    *fd = -1;
                }
            }
        }
    }
}

void TapProxy::CutWhenServerSends(std::string text) {
    // Takes effect with the next server bytes; those already relayed are not searched.
    std::lock_guard lock(m_armMutex);
    m_cutText = std::move(text);
}

void TapProxy::CutAll() {
    m_refusing = true;
    for (Pair& p : m_pairs) {
        if (p.client >= 0) {
            // The client reads everything passed on before the end: the end follows it, and
            // nothing it sent is left unread here (closing over unread bytes would reset the
            // connection, and a reset can drop what the client had not read yet).
            ::shutdown(p.client, SHUT_WR);
            char sink[4096];
            while (::recv(p.client, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
        }
        for (int* fd : {&p.client, &p.server}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    // Set after m_refusing, so a test that waits for Cut() and then calls Restore cannot have its
    // Restore overwritten by this cut.
    m_cut = true;
}

// Can be called again, as the destructor does: with the thread joined and the pairs cleared, a
// second call returns an empty list. If Start never ran the thread, nothing is written to the
// pipe.
std::vector<std::vector<std::string>> TapProxy::Stop() {
    if (m_thread.joinable()) {
        const char wake = 1;
        (void)!::write(m_wake[1], &wake, 1);
        m_thread.join();
    }
    std::vector<std::vector<std::string>> out;
    for (Pair& p : m_pairs) {
        for (int* fd : {&p.client, &p.server}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        out.push_back(ServerTextMessages(p.fromServer));
    }
    m_pairs.clear();
    return out;
}

std::vector<std::string> ServerTextMessages(const std::string& bytes) {
    std::vector<std::string> out;
    // Frames begin after the blank line that ends the HTTP answer; without it there are no
    // messages.
    size_t at = bytes.find("\r\n\r\n");
    if (at == std::string::npos)
        return out;
    at += 4;
    std::string message;
    bool text = false;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    while (at + 2 <= bytes.size()) {
        const bool fin = byte(at) & 0x80;
        const int opcode = byte(at) & 0x0f;
        std::uint64_t length = byte(at + 1) & 0x7f;
        size_t head = 2;
        // A length of 126 means the next 2 bytes hold the real one, and 127 the next 8, high byte
        // first. With 126 followed by 0x01 0x00, the length is 256 and the header 4 bytes.
        if (length >= 126) {
            const size_t extra = length == 126 ? 2 : 8;
            if (at + 2 + extra > bytes.size())
                break;
            length = 0;
            for (size_t k = 0; k < extra; ++k)
                length = (length << 8) | byte(at + 2 + k);
            head += extra;
        }
        if (at + head + length > bytes.size())
            break;
        const std::string payload = bytes.substr(at + head, length);
        at += head + length;
        // Skipped before `message` is touched, because control frames may come between the
        // fragments of a message.
        if (opcode >= 8)
            continue;  // ping, pong, close
        // A nonzero opcode starts a message and 0 continues it. Text "Hel" without fin, then
        // opcode 0 "lo" with fin, gives "Hello". Binary messages are gathered the same way but not
        // returned.
        if (opcode != 0) {
            message.clear();
            text = opcode == 1;
        }
        message += payload;
        if (fin && text)
            out.push_back(message);
    }
    return out;
}

}  // namespace fs::testing
