#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <utility>

namespace fs::server {

// Whether `io` was made for one thread.
inline bool SingleThreaded(boost::asio::execution_context& io) {
    return boost::asio::use_service<boost::asio::detail::scheduler>(io).concurrency_hint() == 1;
}

// The executor that runs the handlers of one room or one connection one at a time: a strand
// of `io` when several threads may run it, and `io` itself when it was made for one thread,
// so that a delivery passes from a room to its members without a post (see RunOn).
inline boost::asio::any_io_executor SerialExecutor(boost::asio::io_context& io) {
    if (SingleThreaded(io))
        return io.get_executor();
    return boost::asio::make_strand(io);
}

// Runs `f` on a serial executor: at once when `inline_` (the io_context is single-threaded,
// see SingleThreaded) and this thread runs it (every handler then runs on this thread, in the
// order of the calls), else posted to the strand. A strand keeps the order of what is posted
// to it, which running at once inside it would break.
template <typename F>
void RunOn(const boost::asio::any_io_executor& executor, bool inline_, F&& f) {
    if (inline_) {
        boost::asio::dispatch(executor, std::forward<F>(f));
    } else {
        boost::asio::post(executor, std::forward<F>(f));
    }
}

}  // namespace fs::server
