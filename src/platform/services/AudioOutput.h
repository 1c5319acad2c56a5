#pragma once

#include <string>
#include <vector>

namespace fs {

// Where the game's sounds go: the window's mixer, or a recorder when there is no window.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Starts `clip` from its beginning on source `source`, also when it is already playing.
    virtual void Play(const std::string& source, const std::string& clip) = 0;
    virtual void Stop(const std::string& source) = 0;
};

// Keeps what was played, for tests and headless runs.
class RecordingAudioOutput : public AudioOutput {
  public:
    struct Event {
        bool play;
        std::string source;
        std::string clip;
    };
    void Play(const std::string& source, const std::string& clip) override {
        m_events.push_back({true, source, clip});
    }
    void Stop(const std::string& source) override { m_events.push_back({false, source, {}}); }
    const std::vector<Event>& events() const { return m_events; }
    int PlayCount(const std::string& source) const {
        int n = 0;
        for (const Event& e : m_events)
            n += (e.play && e.source == source) ? 1 : 0;
        return n;
    }
    void Clear() { m_events.clear(); }

  private:
    std::vector<Event> m_events;
};

}  // namespace fs
