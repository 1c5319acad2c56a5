/*
 * Passes each line to the attached sinks that want its level. A cached lowest level lets callers
 * skip formatting without taking the lock; Emit then takes it and checks each sink's own level.
 * Sinks are held as plain pointers, so each must be removed before it is destroyed.
 */
#include "platform/engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace fs {

namespace {
// Guards the sink list and is held while sinks write. It is not recursive, so a sink's Write must
// not log or add or remove sinks.
std::mutex g_mutex;
std::vector<LogSink*> g_sinks;
// Lowest level any sink wants; kNone means no sink.
constexpr int kNone = static_cast<int>(LogLevel::Alert) + 1;
std::atomic<int> g_threshold{kNone};

// Call with g_mutex held, after every change to the list. Sinks at Error and Alert give a
// threshold of 1, so Debug lines are dropped early.
void Recompute() {
    int t = kNone;
    for (LogSink* s : g_sinks)
        t = std::min(t, static_cast<int>(s->Level()));
    g_threshold.store(t, std::memory_order_relaxed);
}
}  // namespace

void MemoryLogSink::Write(LogLevel level, std::string_view line) {
    m_lines.push_back({level, std::string(line)});
}

int MemoryLogSink::Count(std::string_view text, bool prefix) const {
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const Line& l) {
        return prefix ? std::string_view(l.text).starts_with(text) : l.text == text;
    }));
}

std::vector<std::string> MemoryLogSink::Texts() const {
    std::vector<std::string> out;
    out.reserve(m_lines.size());
    for (const Line& l : m_lines)
        out.push_back(l.text);
    return out;
}

StreamLogSink::StreamLogSink(LogLevel level, std::FILE* stream, bool owned, bool stamped)
    : LogSink(level), m_stream(stream), m_owned(owned), m_stamped(stamped) {}

StreamLogSink::~StreamLogSink() {
    if (m_owned && m_stream)
        std::fclose(m_stream);
}

std::unique_ptr<StreamLogSink> StreamLogSink::OpenFile(const std::string& path, LogLevel level) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f)
        return nullptr;
    return std::make_unique<StreamLogSink>(level, f, true, true);
}

void StreamLogSink::Write(LogLevel level, std::string_view line) {
    if (m_stamped) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        std::fprintf(m_stream, "%s %s ", stamp, level >= LogLevel::Error ? "E" : "D");
    }
    // Written by length, since a string_view need not end in a null character.
    std::fwrite(line.data(), 1, line.size(), m_stream);
    std::fputc('\n', m_stream);
    // Errors reach the system at once, even if the process dies next; debug lines may wait in the
    // stream's buffer.
    if (level >= LogLevel::Error)
        std::fflush(m_stream);
}

void Log::AddSink(LogSink* sink) {
    std::lock_guard lock(g_mutex);
    g_sinks.push_back(sink);
    Recompute();
}

void Log::RemoveSink(LogSink* sink) {
    // Waits for a running Emit to finish, so no write to this sink is under way once the call
    // returns.
    std::lock_guard lock(g_mutex);
    std::erase(g_sinks, sink);
    Recompute();
}

void Log::RemoveAllSinks() {
    std::lock_guard lock(g_mutex);
    g_sinks.clear();
    Recompute();
}

bool Log::Enabled(LogLevel level) {
    return static_cast<int>(level) >= g_threshold.load(std::memory_order_relaxed);
}

void Log::Emit(LogLevel level, const std::string& line) {
    std::lock_guard lock(g_mutex);
    for (LogSink* s : g_sinks) {
        if (level >= s->Level())
            s->Write(level, line);
    }
}

void Log::Append(std::string& out, double v) {
    // Shortest form that reads back the same value, as a player would write it (2, 0.5, 1.25).
    char buf[32];
    // to_chars writes no terminator, so the text ends at r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace fs
