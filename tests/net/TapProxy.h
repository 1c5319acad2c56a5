#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs::testing {

// A TCP relay on a loopback port in front of a server, for one client: every connection made
// to it is carried to the server, and what the server sends on each is kept, byte for byte, so
// a test can read exactly what a client was given.
class TapProxy {
  public:
    // Relays to 127.0.0.1:`serverPort`. False, with `error`, when it cannot listen.
    bool Start(int serverPort, std::string& error);
    ~TapProxy();
    TapProxy() = default;
    TapProxy(const TapProxy&) = delete;
    TapProxy& operator=(const TapProxy&) = delete;

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port); }
    // Once the server sends bytes holding `text` (they are passed on first), every open
    // connection is cut and each new one is closed at once, until Restore: the client's
    // connection drops and cannot be made again meanwhile. Armed once.
    void CutWhenServerSends(std::string text);
    // Whether the cut has happened.
    bool Cut() const { return m_cut; }
    // New connections are relayed again.
    void Restore() { m_refusing = false; }
    // Stops relaying (open connections are cut) and returns, per connection in the order they
    // were made, the text messages of the WebSocket frames the server sent on it.
    std::vector<std::vector<std::string>> Stop();

  private:
    struct Pair {
        int client = -1;
        int server = -1;
        std::string fromServer;
    };
    void Run();
    void CutAll();

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    int m_serverPort = 0;
    std::thread m_thread;
    std::vector<Pair> m_pairs;  // the relay thread's until Stop has joined it
    std::mutex m_armMutex;
    std::string m_cutText;  // "" when no cut is armed
    std::atomic<bool> m_cut = false;
    std::atomic<bool> m_refusing = false;
};

// The text messages of a server's side of a WebSocket connection (its HTTP answer, then
// unmasked frames; fragments joined; control frames skipped). A cut-off last frame is left out.
std::vector<std::string> ServerTextMessages(const std::string& bytes);

}  // namespace fs::testing
