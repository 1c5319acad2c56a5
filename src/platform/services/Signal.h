#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace fs {

// A list of handlers that a platform service calls when something happens. Subscribe returns a
// token that Unsubscribe takes; a handler removed while the signal is being emitted is not
// called again. Main thread only.
template <typename... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;

    int Subscribe(Handler handler) {
        int id = ++m_lastId;
        m_handlers.push_back({id, std::move(handler)});
        return id;
    }
    void Unsubscribe(int id) {
        for (auto& h : m_handlers) {
            if (h.id == id)
                h.id = 0;
        }
    }
    // Calls every handler subscribed when the emit starts, in subscription order.
    void Emit(const Args&... args) {
        std::vector<Entry> snapshot = m_handlers;
        for (const Entry& e : snapshot) {
            if (IsSubscribed(e.id))
                e.handler(args...);
        }
        std::erase_if(m_handlers, [](const Entry& e) { return e.id == 0; });
    }
    int Count() const {
        int n = 0;
        for (const auto& h : m_handlers)
            n += h.id != 0 ? 1 : 0;
        return n;
    }

  private:
    struct Entry {
        int id;
        Handler handler;
    };
    bool IsSubscribed(int id) const {
        for (const auto& h : m_handlers) {
            if (h.id == id)
                return id != 0;
        }
        return false;
    }
    std::vector<Entry> m_handlers;
    int m_lastId = 0;
};

}  // namespace fs
