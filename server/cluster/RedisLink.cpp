#include "server/cluster/RedisLink.h"

#include <hiredis/hiredis.h>

#include <charconv>

namespace fs::server::cluster {

namespace {

// Copies the reply recursively, so the result stays valid after hiredis frees its own. Nil and
// types not handled here, even an error inside an array, become Kind::Nil.
RedisReply Convert(const redisReply& r) {
    RedisReply out;
    switch (r.type) {
        case REDIS_REPLY_INTEGER:
            out.kind = RedisReply::Kind::Integer;
            out.integer = r.integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            out.kind = RedisReply::Kind::String;
            out.text.assign(r.str, r.len);
            break;
        case REDIS_REPLY_ARRAY:
            out.kind = RedisReply::Kind::Array;
            for (std::size_t i = 0; i < r.elements; ++i)
                out.items.push_back(Convert(*r.element[i]));
            break;
        default:
            break;
    }
    return out;
}

// Splits into whole seconds and the remaining microseconds: 1500 ms gives 1 s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

}  // namespace

std::optional<RedisAddress> ParseRedisUrl(const std::string& url, std::string& error) {
    const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) {
        error = "not a redis:// URL: " + url;
        return std::nullopt;
    }
    std::string rest = url.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    RedisAddress address;
    const std::size_t colon = rest.rfind(':');
    address.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), address.port);
        // The number must use up the whole text, so "63x" and an empty port are refused as well as
        // 0 and 70000.
        if (ec != std::errc() || end != port.data() + port.size() || address.port <= 0 ||
            address.port > 65535) {
            error = "not a port in " + url;
            return std::nullopt;
        }
    }
    // Rules out credentials, paths and queries, which would otherwise end up in the host name.
    if (address.host.empty() || address.host.find_first_of("/@?#") != std::string::npos) {
        error = "not a host in " + url;
        return std::nullopt;
    }
    return address;
}

RedisLink::RedisLink(RedisAddress address, std::chrono::milliseconds timeout)
    : m_address(std::move(address)), m_timeout(timeout) {}

RedisLink::~RedisLink() {
    Drop();
}

void RedisLink::Drop() {
    if (m_context)
        redisFree(m_context);
    m_context = nullptr;
}

bool RedisLink::Connect(std::string& error) {
    Drop();
    const timeval tv = ToTimeval(m_timeout);
    redisContext* c = redisConnectWithTimeout(m_address.host.c_str(), m_address.port, tv);
    // hiredis returns null when it cannot allocate a context, and otherwise a context with `err`
    // set, which still has to be freed after its text is read.
    if (!c || c->err) {
        error = "Redis unreachable at " + m_address.host + ":" + std::to_string(m_address.port) +
                (c ? std::string(": ") + c->errstr : std::string());
        if (c)
            redisFree(c);
        return false;
    }
    // The connect timeout covers only connecting; this one bounds the reads and writes of later
    // commands.
    redisSetTimeout(c, tv);
    m_context = c;
    return true;
}

RedisResult RedisLink::Command(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string& a : args) {
        // These pointers refer into `args`, and the lengths let arguments contain zero bytes.
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    RedisResult result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A failed connect ends the command at once; only a connection lost during a command gets
        // the second attempt.
        if (!m_context && !Connect(result.error))
            return result;
        auto* reply = static_cast<redisReply*>(redisCommandArgv(
            m_context, static_cast<int>(argv.size()), argv.data(), lengths.data()));
        if (!reply) {
            // The connection broke: once more on a fresh one.
            result.error = std::string("Redis connection lost: ") + m_context->errstr;
            // hiredis cannot reuse a context after an error, so it is dropped, after its error
            // text has been copied.
            Drop();
            continue;
        }
        // An error reply leaves the connection usable, so it is kept and the command is not
        // retried.
        if (reply->type == REDIS_REPLY_ERROR) {
            result.error = "Redis: " + std::string(reply->str, reply->len);
        } else {
            result.reply = Convert(*reply);
            // Removes the text left by a first attempt that lost its connection.
            result.error.clear();
        }
        freeReplyObject(reply);
        return result;
    }
    return result;
}

}  // namespace fs::server::cluster
