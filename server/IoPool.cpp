#include "server/IoPool.h"

namespace fs::server {

IoPool::IoPool(int threads) {
    for (int i = 0; i < threads; ++i)
        m_contexts.push_back(std::make_unique<boost::asio::io_context>(1));
}

std::vector<boost::asio::io_context*> IoPool::contexts() {
    std::vector<boost::asio::io_context*> out;
    for (auto& c : m_contexts)
        out.push_back(c.get());
    return out;
}

void IoPool::Run() {
    // The io_contexts beside the first have nothing to do until a connection is handed to
    // them: they are held running until Stop.
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < m_contexts.size(); ++i) {
        work.push_back(boost::asio::make_work_guard(*m_contexts[i]));
        threads.emplace_back([c = m_contexts[i].get()] { c->run(); });
    }
    m_contexts.front()->run();
    // The first one runs out of work once the server has closed: the others then go too.
    for (auto& w : work)
        w.reset();
    for (auto& t : threads)
        t.join();
}

void IoPool::Stop() {
    for (auto& c : m_contexts)
        c->stop();
}

}  // namespace fs::server
