#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs {

// What a transport reports to its client, from any thread.
struct TransportEvent {
    enum class Kind { Opened, Frame, Closed, Failed };
    Kind kind = Kind::Frame;
    std::string data;   // the frame, the close reason or the failure
    int closeCode = 0;  // of Closed: the WebSocket close code, 0 when the link just broke
};

// Wakes whoever waits for any of several clients (tools and tests that drive clients without
// a frame loop). Counts every event pushed.
class WakeSignal {
  public:
    void Notify() {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_cv.notify_all();
    }
    std::uint64_t count() const {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    // Waits until the count differs from `seen` or `deadline` passes; true on a change.
    bool WaitChange(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_until(lock, deadline, [&] { return m_count != seen; });
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_count = 0;
};

// The thread-safe queue between a transport and its client. Events of an older connection
// (an older generation) are dropped by the client.
class TransportInbox {
  public:
    struct Entry {
        std::uint64_t generation;
        TransportEvent event;
    };

    void Push(std::uint64_t generation, TransportEvent event) {
        std::function<void()> wake;
        std::shared_ptr<WakeSignal> signal;
        {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({generation, std::move(event)});
            wake = m_wake;
            signal = m_signal;
        }
        if (signal)
            signal->Notify();
        if (wake)
            wake();
    }
    std::vector<Entry> Take() {
        std::lock_guard lock(m_mutex);
        std::vector<Entry> out(std::make_move_iterator(m_entries.begin()),
                               std::make_move_iterator(m_entries.end()));
        m_entries.clear();
        return out;
    }
    void SetWake(std::function<void()> wake) {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
    }
    void SetSignal(std::shared_ptr<WakeSignal> signal) {
        std::lock_guard lock(m_mutex);
        m_signal = std::move(signal);
    }

  private:
    std::mutex m_mutex;
    std::deque<Entry> m_entries;
    std::function<void()> m_wake;
    std::shared_ptr<WakeSignal> m_signal;
};

// One connection to a service. Implementations report through the inbox they are given.
class ClientTransport {
  public:
    virtual ~ClientTransport() = default;
    // Starts connecting to `url`; reports Opened, or Failed. A wss:// server's certificate is
    // checked against the authorities of `caFile` (PEM), or the system's when it is empty.
    virtual void Open(const std::string& url, const std::string& caFile) = 0;
    // Sends one frame (after Opened); frames go out in the order given.
    virtual void Send(std::string frame) = 0;
    // Closes the connection normally; nothing is reported after it.
    virtual void Close() = 0;
};

// Makes the transport of one connection, reporting into `inbox` under `generation`.
using TransportFactory = std::function<std::unique_ptr<ClientTransport>(TransportInbox& inbox,
                                                                        std::uint64_t generation)>;

}  // namespace fs
