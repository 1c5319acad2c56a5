#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace fs::server {

// The I/O threads of the server: one io_context per thread, each made for one thread. A
// connection and the rooms it creates stay on one of them, so what they do needs neither a
// strand nor the lock of an io_context shared by every thread; only a delivery to a member on
// another thread crosses over, as a post to that thread's io_context.
class IoPool {
  public:
    explicit IoPool(int threads);

    std::vector<boost::asio::io_context*> contexts();
    boost::asio::io_context& first() { return *m_contexts.front(); }
    // Runs every io_context, one on the calling thread and each other on a thread of its own,
    // until all of them have stopped (see Stop).
    void Run();
    // Stops every io_context; any thread.
    void Stop();

  private:
    std::vector<std::unique_ptr<boost::asio::io_context>> m_contexts;
};

}  // namespace fs::server
