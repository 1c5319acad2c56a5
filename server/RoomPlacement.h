#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace fs::server {

// Where new rooms go: the I/O thread (io_context) that holds the fewest rooms. Each thread's
// count is one atomic on a cache line of its own, read without a lock; a room is counted from
// the moment its place is booked (before its creator has moved to that thread), so that a
// burst of creates spreads out instead of all reading the same counts and going to one
// thread.
class RoomPlacement {
  public:
    explicit RoomPlacement(const std::vector<boost::asio::io_context*>& contexts);

    // One room's place on an io_context, counted there until it is released (by Release, by
    // being replaced or when it goes). Move-only; any thread.
    class Booking {
      public:
        Booking() = default;
        Booking(Booking&& other) noexcept;
        Booking& operator=(Booking&& other) noexcept;
        Booking(const Booking&) = delete;
        Booking& operator=(const Booking&) = delete;
        ~Booking() { Release(); }

        explicit operator bool() const { return m_count != nullptr; }
        // The io_context booked; only while booked.
        boost::asio::io_context& io() const { return *m_io; }
        void Release();

      private:
        friend class RoomPlacement;
        Booking(std::atomic<std::size_t>* count, boost::asio::io_context* io);
        std::atomic<std::size_t>* m_count = nullptr;
        boost::asio::io_context* m_io = nullptr;
    };

    // Books a place on the io_context that holds the fewest rooms; `home` (the creator's) when
    // it is one of those, so that a create moves its creator only when that spreads the rooms.
    Booking BookLeastLoaded(boost::asio::io_context& home);
    // Books a place on `io`, which is one of the io_contexts.
    Booking BookAt(boost::asio::io_context& io);
    // The rooms each io_context holds (or has booked), in the order of the io_contexts.
    std::vector<std::size_t> Counts() const;

  private:
    struct alignas(64) Thread {
        std::atomic<std::size_t> rooms{0};
        boost::asio::io_context* io = nullptr;
    };
    std::unique_ptr<Thread[]> m_threads;
    std::size_t m_size = 0;
};

}  // namespace fs::server
