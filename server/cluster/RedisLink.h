#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct redisContext;

namespace fs::server::cluster {

// Where a Redis server is: parsed from "redis://HOST:PORT" (the port defaults to 6379).
struct RedisAddress {
    std::string host;
    int port = 6379;
};
// The address in `url`, or nullopt with `error` when it is not a redis:// URL.
std::optional<RedisAddress> ParseRedisUrl(const std::string& url, std::string& error);

// One reply of Redis: nil, an integer, a string (bulk or status), or an array of replies.
struct RedisReply {
    enum class Kind { Nil, Integer, String, Array };
    Kind kind = Kind::Nil;
    long long integer = 0;
    std::string text;
    std::vector<RedisReply> items;
};

// A command's outcome: the reply, or why there is none (Redis unreachable, or its error).
struct RedisResult {
    std::optional<RedisReply> reply;
    std::string error;
    bool ok() const { return reply.has_value(); }
};

// One blocking connection to Redis, used from one thread at a time. A command that finds the
// connection broken connects again once before it fails; every wait is bounded by `timeout`.
class RedisLink {
  public:
    RedisLink(RedisAddress address, std::chrono::milliseconds timeout);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // Runs one command, each argument passed as it is (binary safe, never parsed as text).
    RedisResult Command(const std::vector<std::string>& args);
    bool connected() const { return m_context != nullptr; }

  private:
    bool Connect(std::string& error);
    void Drop();

    RedisAddress m_address;
    std::chrono::milliseconds m_timeout;
    redisContext* m_context = nullptr;
};

}  // namespace fs::server::cluster
