#pragma once

#include <deque>
#include <map>
#include <string>

namespace fs {

// Where the game's sounds go: the window's mixer, or a recorder when there is no window.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Starts `clip` from its beginning on source `source`, also when it is already playing.
    virtual void Play(const std::string& source, const std::string& clip) = 0;
    virtual void Stop(const std::string& source) = 0;
};

// Counts what was played, for tests and headless runs, and keeps the last few events; its
// memory stays bounded however long the run.
class RecordingAudioOutput : public AudioOutput {
  public:
    struct Event {
        bool play;
        std::string source;
        std::string clip;
    };
    static constexpr size_t kKeptEvents = 64;

    void Play(const std::string& source, const std::string& clip) override {
        ++m_plays[source];
        Keep({true, source, clip});
    }
    void Stop(const std::string& source) override {
        ++m_stops[source];
        Keep({false, source, {}});
    }
    // The most recent events, oldest first.
    const std::deque<Event>& recentEvents() const { return m_recent; }
    int PlayCount(const std::string& source) const { return Get(m_plays, source); }
    int StopCount(const std::string& source) const { return Get(m_stops, source); }
    void Clear() {
        m_plays.clear();
        m_stops.clear();
        m_recent.clear();
    }

  private:
    static int Get(const std::map<std::string, int>& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? 0 : it->second;
    }
    void Keep(Event e) {
        if (m_recent.size() == kKeptEvents)
            m_recent.pop_front();
        m_recent.push_back(std::move(e));
    }
    std::map<std::string, int> m_plays;
    std::map<std::string, int> m_stops;
    std::deque<Event> m_recent;
};

}  // namespace fs
