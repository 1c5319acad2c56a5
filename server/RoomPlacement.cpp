/*
 * Keeps a room count for each io_context and hands out bookings that each hold one unit of it.
 * Making a booking adds one and releasing it takes one off, so the counts follow the bookings'
 * lifetimes without a lock. A booking points into the counter array, so the placement must outlive
 * it.
 */
#include "server/RoomPlacement.h"

#include <cassert>
#include <utility>

namespace fs::server {

RoomPlacement::RoomPlacement(const std::vector<boost::asio::io_context*>& contexts)
    : m_threads(std::make_unique<Thread[]>(contexts.size())), m_size(contexts.size()) {
    assert(m_size > 0);
    for (std::size_t i = 0; i < m_size; ++i)
        m_threads[i].io = contexts[i];
}

RoomPlacement::Booking::Booking(std::atomic<std::size_t>* count, boost::asio::io_context* io)
    : m_count(count), m_io(io) {
    m_count->fetch_add(1, std::memory_order_relaxed);
}

RoomPlacement::Booking::Booking(Booking&& other) noexcept
    : m_count(std::exchange(other.m_count, nullptr)), m_io(std::exchange(other.m_io, nullptr)) {}

RoomPlacement::Booking& RoomPlacement::Booking::operator=(Booking&& other) noexcept {
    if (this != &other) {
        // The place held so far is given back first, or its count would stay one too high.
        Release();
        m_count = std::exchange(other.m_count, nullptr);
        m_io = std::exchange(other.m_io, nullptr);
    }
    return *this;
}

void RoomPlacement::Booking::Release() {
    if (m_count) {
        [[maybe_unused]] const std::size_t before =
            m_count->fetch_sub(1, std::memory_order_relaxed);
        assert(before > 0);
    }
    // With the pointer cleared, a second release, such as the destructor's, subtracts nothing.
    m_count = nullptr;
    m_io = nullptr;
}

RoomPlacement::Booking RoomPlacement::BookLeastLoaded(boost::asio::io_context& home) {
    Thread* best = nullptr;
    std::size_t fewest = 0;
    for (std::size_t i = 0; i < m_size; ++i) {
        const std::size_t rooms = m_threads[i].rooms.load(std::memory_order_relaxed);
        // A tie goes to the first thread found unless a later one is home: with counts 2, 1, 1 and
        // home third, the second is picked, then the third replaces it.
        if (!best || rooms < fewest || (rooms == fewest && m_threads[i].io == &home)) {
            best = &m_threads[i];
            fewest = rooms;
        }
    }
    return Booking(&best->rooms, best->io);
}

RoomPlacement::Booking RoomPlacement::BookAt(boost::asio::io_context& io) {
    for (std::size_t i = 0; i < m_size; ++i) {
        if (m_threads[i].io == &io)
            return Booking(&m_threads[i].rooms, &io);
    }
    assert(false && "not an io_context of the server");
    return Booking(&m_threads[0].rooms, m_threads[0].io);
}

std::vector<std::size_t> RoomPlacement::Counts() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < m_size; ++i)
        out.push_back(m_threads[i].rooms.load(std::memory_order_relaxed));
    return out;
}

}  // namespace fs::server
