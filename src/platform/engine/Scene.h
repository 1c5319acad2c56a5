#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"

namespace fs {

// The clocks of a scene, advanced once per frame by whoever drives it.
struct Time {
    double time = 0;          // game time, seconds
    double realtime = 0;      // real (unscaled) time, seconds
    float deltaTime = 0;      // game time of the current frame
    float realDeltaTime = 0;  // real time of the current frame
    float timeScale = 1;
    std::uint64_t frameCount = 0;
};

// The scene: every object, the behaviours and their timed sequences, the clocks, and the
// main-thread queue. One frame (Frame) runs, in order: the queue of posted tasks, Start of new
// behaviours, Update of every live behaviour, the sequences whose waits are over, the deferred
// destroys and, when asked for, the reload.
class Scene {
  public:
    using Builder = std::function<void(Scene&)>;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // --- objects ---
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // A deep copy of `original` (children and cloneable components) under `parent`.
    SceneObject* Instantiate(const SceneObject& original, SceneObject* parent);
    // Destroys the object and its children at the end of the frame.
    void Destroy(SceneObject* object);
    // The first object with this name anywhere in the scene, or nullptr.
    SceneObject* Find(const std::string& name) const;
    int rootCount() const { return m_root->childCount(); }
    SceneObject* GetRoot(int index) const { return m_root->GetChild(index); }

    // --- frames and time ---
    const Time& time() const { return m_time; }
    void SetTimeScale(float scale) { m_time.timeScale = scale; }
    // Runs one frame in which `realDt` seconds of real time have passed.
    void Frame(double realDt);
    // Seconds of real time until the earliest sequence wakes or other work is due: 0 when
    // something runs in the next frame, nullopt when nothing at all is waiting.
    std::optional<double> NextWakeDelay() const;
    bool IsRunningFrame() const { return m_inFrame; }

    // --- main-thread queue: may be called from any thread; runs at the start of a later frame.
    void Post(std::function<void()> task);

    // --- scene reload ---
    // The builder makes the scene's objects; Load runs it now, Reload at the end of this frame
    // after every object not marked to survive has been destroyed.
    void SetBuilder(Builder builder) { m_builder = std::move(builder); }
    void Load();
    void RequestReload() { m_reloadRequested = true; }
    int reloadCount() const { return m_reloadCount; }

    // --- used by behaviours ---
    RoutineId StartRoutine(Behaviour* owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Behaviour* owner);
    int RunningRoutineCount(const Behaviour* owner = nullptr) const;

  private:
    friend class SceneObject;
    friend class Behaviour;

    struct Entry {
        Routine::Handle handle;
        Behaviour* owner;
        std::uint64_t id;
        bool dead;
    };

    void RegisterBehaviour(Behaviour* b) {
        m_behaviours.push_back(b);
        m_unstarted.push_back(b);
    }
    void UnregisterBehaviour(Behaviour* b);
    void ScheduleComponentRemoval(Component* c);
    bool IsDue(const Entry& e) const;
    void ResumeDueRoutines();
    void CompactRoutines();
    void FlushDestroys();
    void DestroyNow(SceneObject* object);
    void DoReload();
    void RunPosted();
    SceneObject* CloneTree(const SceneObject& original, SceneObject* parent, CloneMap& map);

    std::unique_ptr<SceneObject> m_root;
    Time m_time;
    std::vector<Behaviour*> m_behaviours;  // creation order; nullptr for removed
    std::vector<Behaviour*> m_unstarted;   // not started yet; nullptr for started or removed
    std::vector<Entry> m_routines;
    std::uint64_t m_nextRoutineId = 1;
    int m_runningRoutine = -1;
    std::vector<SceneObject*> m_pendingDestroy;
    std::vector<Component*> m_pendingRemoval;
    bool m_inFrame = false;
    bool m_reloadRequested = false;
    int m_reloadCount = 0;
    Builder m_builder;

    mutable std::mutex m_postMutex;
    std::vector<std::function<void()>> m_posted;
};

}  // namespace fs
