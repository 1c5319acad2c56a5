#pragma once

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fs {

// Debug and Error are the levels of the game's own lines; Alert is an error the player must hear
// of even when nobody reads the log (a store that lost or could not read the player's data).
enum class LogLevel { Debug = 0, Error = 1, Alert = 2 };

// Receives log lines at or above its level. Sinks are called under the log's lock.
class LogSink {
  public:
    explicit LogSink(LogLevel level) : m_level(level) {}
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view line) = 0;
    LogLevel Level() const { return m_level; }

  private:
    LogLevel m_level;
};

// Keeps every line it receives; tests read them.
class MemoryLogSink : public LogSink {
  public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    explicit MemoryLogSink(LogLevel level = LogLevel::Debug) : LogSink(level) {}
    void Write(LogLevel level, std::string_view line) override;
    const std::vector<Line>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }
    // Number of lines whose text equals `text`, or starts with it when `prefix` is set.
    int Count(std::string_view text, bool prefix = false) const;
    bool Contains(std::string_view text, bool prefix = false) const {
        return Count(text, prefix) > 0;
    }
    std::vector<std::string> Texts() const;

  private:
    std::vector<Line> m_lines;
};

// Writes each line to a stream of the C library (stderr, or a log file it owns).
class StreamLogSink : public LogSink {
  public:
    StreamLogSink(LogLevel level, std::FILE* stream, bool owned, bool stamped);
    ~StreamLogSink() override;
    // Opens `path` for appending; nullptr when it cannot be opened.
    static std::unique_ptr<StreamLogSink> OpenFile(const std::string& path, LogLevel level);
    void Write(LogLevel level, std::string_view line) override;

  private:
    std::FILE* m_stream;
    bool m_owned;
    bool m_stamped;
};

// The process-wide log. With no sink attached (the default) nothing is formatted or written.
// Lines are the game's own texts; pieces are joined without separators:
//     Log::Debug("SORT 1 ", arranged.size(), " ", left.size());
class Log {
  public:
    static void AddSink(LogSink* sink);
    static void RemoveSink(LogSink* sink);
    static void RemoveAllSinks();
    static bool Enabled(LogLevel level);

    template <typename... Parts>
    static void Debug(const Parts&... parts) {
        if (Enabled(LogLevel::Debug))
            Emit(LogLevel::Debug, Join(parts...));
    }
    template <typename... Parts>
    static void Error(const Parts&... parts) {
        if (Enabled(LogLevel::Error))
            Emit(LogLevel::Error, Join(parts...));
    }

    template <typename... Parts>
    static void Alert(const Parts&... parts) {
        if (Enabled(LogLevel::Alert))
            Emit(LogLevel::Alert, Join(parts...));
    }

    template <typename... Parts>
    static std::string Join(const Parts&... parts) {
        std::string out;
        (Append(out, parts), ...);
        return out;
    }

  private:
    static void Emit(LogLevel level, const std::string& line);

    static void Append(std::string& out, std::string_view s) { out.append(s); }
    static void Append(std::string& out, const char* s) { out.append(s); }
    static void Append(std::string& out, const std::string& s) { out.append(s); }
    static void Append(std::string& out, char c) { out.push_back(c); }
    static void Append(std::string& out, bool b) { out.append(b ? "True" : "False"); }
    static void Append(std::string& out, double v);
    static void Append(std::string& out, float v) { Append(out, static_cast<double>(v)); }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, char>) static void Append(std::string& out, T v) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }
    template <typename T>
    requires std::is_enum_v<T>
    static void Append(std::string& out, T v) {
        Append(out, static_cast<std::underlying_type_t<T>>(v));
    }
};

// Attaches a memory sink for the lifetime of the object (tests).
class ScopedLogCapture {
  public:
    explicit ScopedLogCapture(LogLevel level = LogLevel::Debug) : m_sink(level) {
        Log::AddSink(&m_sink);
    }
    ~ScopedLogCapture() { Log::RemoveSink(&m_sink); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    MemoryLogSink& Sink() { return m_sink; }
    MemoryLogSink* operator->() { return &m_sink; }

  private:
    MemoryLogSink m_sink;
};

}  // namespace fs
