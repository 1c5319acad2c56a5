/*
 * Lets code without a frame loop use an AccountClient by blocking until something happens, and
 * keeps a sign-in token in a file. The waiting functions each install a fresh WakeSignal and share
 * one loop, which polls on the calling thread and sleeps until the signal changes, so the client's
 * callbacks run inside the wait. Refusals are turned into text for people here, and the token file
 * is handled apart from any client.
 */
#include "platform/remote/AccountWait.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/remote/RemoteCloudStore.h"

namespace fs {

namespace p = protocol;
using Clock = std::chrono::steady_clock;

namespace {

// Counts in whole milliseconds: 0.05 gives 50, and a smaller fraction is cut off.
Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

template <typename Done>
bool PollUntil(AccountClient& client, const std::shared_ptr<WakeSignal>& signal, double seconds,
               Done done) {
    const auto deadline = After(seconds);
    while (true) {
        // Read before Poll, so an event that arrives during or after it makes the count differ and
        // WaitChange returns at once. Read afterwards, such an event would be slept through.
        std::uint64_t seen = signal->count();
        client.Poll();
        // Tested before the deadline, so even a wait of 0 seconds polls once and can succeed.
        if (done())
            return true;
        if (Clock::now() >= deadline)
            return false;
        // Sleeps at most 50 ms at a time, so a condition that changes without a notification is
        // still noticed soon.
        signal->WaitChange(seen, std::min(deadline, After(0.05)));
    }
}

}  // namespace

bool OpenAndWait(AccountClient& client, const std::string& url, std::string& why, double seconds) {
    auto signal = std::make_shared<WakeSignal>();
    client.SetWakeSignal(signal);
    bool ended = false;
    // The caller's handler is set aside during the wait and does not hear of an end in that time.
    // It has to be put back before returning, since the temporary one refers to local variables.
    auto previous = client.onClosed;
    client.onClosed = [&](const std::string& w) {
        ended = true;
        why = w;
    };
    client.Open(url);
    bool ok = PollUntil(client, signal, seconds, [&] { return client.IsOpen() || ended; });
    client.onClosed = previous;
    // `why` holds the reason given to onClosed or, after a timeout, the text set here; both get
    // the address in front.
    if (!client.IsOpen()) {
        if (!ok)
            why = "no answer from " + url;
        why = "cannot reach the server at " + url + ": " + why;
        return false;
    }
    return true;
}

// Without a connection the client's own refusal comes with the first Poll, so this returns at
// once. Silence until the deadline gives the same "offline" code, with rid 0.
p::AccountReply AskAndWait(AccountClient& client, p::AccountRequest request, double seconds) {
    auto signal = std::make_shared<WakeSignal>();
    client.SetWakeSignal(signal);
    std::optional<p::AccountReply> answer;
    client.Request(std::move(request), [&](const p::AccountReply& r) { answer = r; });
    PollUntil(client, signal, seconds, [&] { return answer.has_value(); });
    if (!answer)
        return p::AccountRefused{0, kAccountOffline, "the server did not answer", 0};
    return *answer;
}

void PollFor(AccountClient& client, double seconds) {
    auto signal = std::make_shared<WakeSignal>();
    client.SetWakeSignal(signal);
    // The condition is never true, so the loop polls for the whole time.
    PollUntil(client, signal, seconds, [] { return false; });
}

bool PollUntil(AccountClient& client, const std::function<bool()>& done, double seconds) {
    auto signal = std::make_shared<WakeSignal>();
    client.SetWakeSignal(signal);
    return PollUntil(client, signal, seconds, done);
}

std::string RefusalText(const p::AccountRefused& r) {
    const std::string& c = r.code;
    if (c == p::acc::kNameTaken)
        return "that account name is taken";
    if (c == p::acc::kWrongPassword)
        return "wrong account name or password";
    // Adding 0.999 before cutting rounds up to full seconds: 2.1 becomes 3.099 and shows 3, while
    // 2.0 becomes 2.999 and shows 2.
    if (c == p::acc::kTooManyAttempts) {
        return "too many failed sign-ins; try again in " +
               std::to_string(static_cast<long long>(r.retryAfter + 0.999)) + " s";
    }
    if (c == p::acc::kBadToken)
        return "the saved sign-in has ended; sign in again";
    if (c == p::acc::kAccountsOff)
        return "this server keeps no accounts";
    if (c == kAccountOffline)
        return "no server: " + r.message;
    return r.message.empty() ? c : r.message;
}

TokenFile::TokenFile(const std::string& dataDir, const std::string& url,
                     const std::string& account) {
    std::string copy = RemoteCloudStore::PathFor(dataDir, url, account);
    // Puts the token next to the account's local copy, under the same name with ".token" for
    // ".sqlite". This counts on PathFor's result ending in ".sqlite".
    m_path = copy.substr(0, copy.size() - std::string(".sqlite").size()) + ".token";
}

std::optional<std::string> TokenFile::Load() const {
    FILE* f = std::fopen(m_path.c_str(), "r");
    if (!f)
        return std::nullopt;
    // Reads at most 128 bytes. Line breaks at the end are dropped, and a file with nothing else
    // counts as no token.
    char buf[129] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string token(buf, n);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
        token.pop_back();
    if (token.empty())
        return std::nullopt;
    return token;
}

bool TokenFile::Save(const std::string& token) const {
    std::error_code ec;
    // The error is not looked at here; without the directory the open below fails and Save returns
    // false.
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    // The token is written to a second file, flushed to disk and then renamed over the old one, so
    // a failed write leaves the old token in place. The mode lets only the owner read or write a
    // newly made file.
    const std::string tmp = m_path + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok && std::rename(tmp.c_str(), m_path.c_str()) == 0;
}

// The result is ignored, so a file that is already gone is no error.
void TokenFile::Remove() const {
    std::remove(m_path.c_str());
}

}  // namespace fs
