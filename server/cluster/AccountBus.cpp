/*
 * Carries account changes between nodes over one Redis channel, with one thread sending and
 * another receiving. Publish encodes a change and queues it; the sending thread takes it from
 * there, and what it cannot send shrinks to a set of account ids that go out later as stale
 * messages. The receiving thread decodes what arrives and hands other nodes' messages to the
 * `heard` callback. One mutex guards the queue, the set and the stop flag, and it is not held
 * during a Redis call.
 */
#include "server/cluster/AccountBus.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <utility>
#include <vector>

#include "protocol/AccountCodec.h"

namespace fs::server::cluster {

namespace p = protocol;

namespace {

constexpr std::size_t kMaxOutbox = 10000;  // more waiting: their accounts are told stale
constexpr int kPollMillis = 200;           // how soon the hearing thread notices a stop

timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

// The node id goes in unescaped, so it must hold no line break. Account 7 gone stale on node `a`
// gives the three lines `a`, `7` and `stale`.
std::string EncodeAccountMessage(const AccountMessage& message) {
    std::string out = message.node + "\n" + std::to_string(message.news.account) + "\n" +
                      (message.stale ? "stale" : "news");
    // A JSON frame holds no raw line break, so each change is one line.
    for (const p::ProfileEntry& e : message.news.changed)
        out += "\n" + p::EncodeAccount(p::AccountReply{p::ProfileChanged{e}});
    if (!message.news.sessionsEnded.empty())
        out +=
            "\n" + p::EncodeAccount(p::AccountReply{p::SessionEnded{message.news.sessionsEnded}});
    return out;
}

std::optional<AccountMessage> DecodeAccountMessage(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.size() < 3 || lines[0].empty())
        return std::nullopt;
    AccountMessage m;
    m.node = std::string(lines[0]);
    const std::string_view id = lines[1];
    // from_chars stops at the first character that does not fit, so `end` is tested too: `12x`
    // parses as 12 but is refused.
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), m.news.account);
    if (ec != std::errc() || end != id.data() + id.size() || m.news.account <= 0)
        return std::nullopt;
    if (lines[2] == "stale")
        m.stale = true;
    else if (lines[2] != "news")
        return std::nullopt;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        auto decoded = p::DecodeAccountReply(lines[i]);
        if (!decoded || !decoded->ok())
            return std::nullopt;
        if (auto* changed = std::get_if<p::ProfileChanged>(&*decoded->message)) {
            m.news.changed.push_back(std::move(changed->entry));
        } else if (auto* ended = std::get_if<p::SessionEnded>(&*decoded->message);
                   ended &&
                   (ended->reason == "signed_out" || ended->reason == "password_changed")) {
            m.news.sessionsEnded = ended->reason;
        } else {
            return std::nullopt;
        }
    }
    return m;
}

AccountBus::AccountBus(Options options) : m_options(std::move(options)) {}

AccountBus::~AccountBus() {
    Stop();
}

void AccountBus::Start() {
    m_publisher = std::thread([this] { Publishing(); });
    m_hearer = std::thread([this] { Hearing(); });
}

void AccountBus::Stop() {
    {
        // Set under the mutex, so that a thread that has just tested the flag and is about to wait
        // cannot miss the wake-up.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_publisher.joinable())
        m_publisher.join();
    if (m_hearer.joinable())
        m_hearer.join();
}

void AccountBus::Log(const std::string& line) {
    if (m_options.log)
        m_options.log("accounts: " + line);
}

// Each failure is counted, but a run of them is logged once: `reported` belongs to the calling
// thread, which clears it on success.
void AccountBus::Failed(const std::string& error, bool& reported) {
    if (m_options.onRedisError)
        m_options.onRedisError();
    if (!reported)
        Log(error);
    reported = true;
}

bool AccountBus::Pause() {
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, m_options.retry, [this] { return m_stop; });
}

void AccountBus::Publish(accounts::AccountNews news) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        // Past the limit a change keeps just its account id. The set holds an id once, so a
        // hundred more changes of one account take one entry.
        if (m_outbox.size() >= kMaxOutbox) {
            m_stale.insert(news.account);
        } else {
            const std::int64_t account = news.account;
            m_outbox.emplace_back(account,
                                  EncodeAccountMessage({m_options.nodeId, std::move(news), false}));
        }
    }
    // Both threads may be waiting here, so waking just one could pick the hearing thread in Pause
    // and leave the message unsent.
    m_wake.notify_all();
}

void AccountBus::Publishing() {
    RedisLink link(m_options.redis, m_options.timeout);
    bool reported = false;
    bool down = false;  // the last message could not be published
    // Must be called without the mutex. Success clears `down`, so the first stale message that
    // gets through lets queued messages go out in full again.
    auto publish = [&](const std::string& text) {
        RedisResult r = link.Command({"PUBLISH", kAccountChannel, text});
        if (!r.ok()) {
            Failed(r.error, reported);
            down = true;
            return false;
        }
        if (reported)
            Log("telling other nodes of account changes again");
        reported = down = false;
        return true;
    };
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_outbox.empty() && !down) {
            auto [account, text] = std::move(m_outbox.front());
            m_outbox.pop_front();
            lock.unlock();
            const bool told = publish(text);
            lock.lock();
            if (!told)
                m_stale.insert(account);
            continue;
        }
        // While Redis is away, changes are only remembered by account.
        for (auto& [account, text] : m_outbox)
            m_stale.insert(account);
        m_outbox.clear();
        // `down` is false when the set is empty, since a failed publish leaves its account there;
        // waiting without a time limit is therefore fine.
        if (m_stale.empty()) {
            m_wake.wait(lock, [this] { return m_stop || !m_outbox.empty(); });
            continue;
        }
        if (down) {
            // A new message does not cut this wait short. If the stale messages then get through,
            // it is sent in full; if not, its account joins the set.
            m_wake.wait_for(lock, m_options.retry, [this] { return m_stop; });
            if (m_stop)
                break;
        }
        // Taken out whole so that sending can run unlocked. Publish may add to m_stale meanwhile,
        // so what is left over is merged back, not assigned.
        std::set<std::int64_t> stale = std::move(m_stale);
        m_stale.clear();
        lock.unlock();
        std::set<std::int64_t> left;
        // After one failure the remaining accounts are kept untried, so an unreachable Redis costs
        // one attempt per round and not one per account.
        bool attempt = true;  // until one fails
        for (std::int64_t account : stale) {
            if (attempt &&
                publish(EncodeAccountMessage({m_options.nodeId, {account, {}, ""}, true})))
                continue;
            attempt = false;
            left.insert(account);
        }
        lock.lock();
        m_stale.insert(left.begin(), left.end());
    }
}

void AccountBus::Hearing() {
    bool lost = false, reported = false;
    do {
        HearOnce(lost, reported);
    } while (Pause());
}

void AccountBus::HearOnce(bool& lost, bool& reported) {
    const std::string where = m_options.redis.host + ":" + std::to_string(m_options.redis.port);
    const timeval tv = ToTimeval(m_options.timeout);
    redisContext* c =
        redisConnectWithTimeout(m_options.redis.host.c_str(), m_options.redis.port, tv);
    if (!c || c->err) {
        Failed("Redis unreachable at " + where + (c ? std::string(": ") + c->errstr : ""),
               reported);
        if (c)
            redisFree(c);
        lost = true;
        return;
    }
    redisSetTimeout(c, tv);
    auto* subscribed = static_cast<redisReply*>(redisCommand(c, "SUBSCRIBE %s", kAccountChannel));
    const bool ok = subscribed && subscribed->type == REDIS_REPLY_ARRAY;
    if (subscribed)
        freeReplyObject(subscribed);
    if (!ok) {
        Failed("Redis refused the subscription at " + where, reported);
        redisFree(c);
        lost = true;
        return;
    }
    Log(std::string("hearing other nodes' account changes on ") + kAccountChannel);
    reported = false;
    // Comes after subscribing, so that a change made while the accounts are being read again is
    // heard; the other order would leave a gap. A first subscription that succeeds at once skips
    // it.
    if (lost && m_options.caughtUp)
        m_options.caughtUp();
    lost = false;
    for (;;) {
        void* got = nullptr;
        // Runs before the first poll, because messages that arrived along with the subscription's
        // answer are already in the reader and poll would not report them. A null `got` means no
        // whole reply is buffered.
        while (redisGetReplyFromReader(c, &got) == REDIS_OK && got) {
            const auto* r = static_cast<redisReply*>(got);
            // A published message has three elements: kind, channel and payload. Redis delivers
            // this node's own messages here too, hence the comparison of node ids before `heard`.
            if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 &&
                r->element[2]->type == REDIS_REPLY_STRING) {
                auto message = DecodeAccountMessage({r->element[2]->str, r->element[2]->len});
                if (!message)
                    Log("a message on " + std::string(kAccountChannel) +
                        " that is not one: dropped");
                else if (message->node != m_options.nodeId && m_options.heard)
                    m_options.heard(*message);
            }
            freeReplyObject(got);
            got = nullptr;
        }
        if (c->err)
            break;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
        }
        pollfd pfd{c->fd, POLLIN, 0};
        const int n = poll(&pfd, 1, kPollMillis);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0 && redisBufferRead(c) != REDIS_OK)
            break;
    }
    // A stop and a broken connection both end the loop; the flag tells them apart, so that a stop
    // is not counted as an error.
    bool stopping = false;
    {
        std::lock_guard lock(m_mutex);
        stopping = m_stop;
    }
    if (!stopping) {
        Failed("Redis connection lost at " + where + (c->err ? std::string(": ") + c->errstr : ""),
               reported);
        lost = true;
    }
    redisFree(c);
}

}  // namespace fs::server::cluster
