/*
 * Blocking helpers that read a server's metrics: the port comes from a line the server prints, the
 * scrape over plain HTTP, and one value out of its text.
 */
#include "server/Scrape.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <regex>

namespace fs::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpAnswer Get(int port, const std::string& target) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    asio::ip::tcp::resolver resolver(io);
    stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return {static_cast<int>(response.result_int()), response.body()};
}

double Sample(const std::string& scrape, const std::string& series) {
    std::size_t at = 0;
    // The space after the series and the check for a line start let only a whole name count: for
    // "x_total", neither "x_total_2 5" nor "# TYPE x_total counter" gives a value, and the search
    // goes on behind the match.
    while ((at = scrape.find(series + " ", at)) != std::string::npos) {
        if (at == 0 || scrape[at - 1] == '\n')
            return std::stod(scrape.substr(at + series.size() + 1));
        at += series.size();
    }
    return -1;
}

int MetricsPort(ChildServer& server) {
    auto line = server.NextLine(20);
    std::smatch m;
    if (!line || !std::regex_match(*line, m, std::regex(R"(metrics on 127\.0\.0\.1:(\d+))")))
        return 0;
    return std::stoi(m[1]);
}

}  // namespace fs::testing
