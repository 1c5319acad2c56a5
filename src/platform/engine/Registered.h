#pragma once

namespace fs {

// The one registered implementation of the interface `T` in the process, or nullptr: the way a
// lower folder of the game calls up without including the folder above. The implementing
// manager registers itself in its Awake and leaves in its OnDestroy, where it sets and clears
// its own `m_instance`, so the two are always the same object. Unregister leaves a newer
// registration alone.
template <typename T>
class Registered {
  public:
    static T* Current() { return s_current; }
    static void Register(T* implementation) { s_current = implementation; }
    static void Unregister(const T* implementation) {
        if (s_current == implementation)
            s_current = nullptr;
    }

  protected:
    ~Registered() = default;

  private:
    static inline T* s_current = nullptr;
};

}  // namespace fs
