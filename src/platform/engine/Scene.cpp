/*
 * Owns the object tree under a hidden root and drives it one Frame at a time. Destroy and
 * ScheduleComponentRemoval only queue work; FlushDestroys, late in the frame, detaches components,
 * frees finished routine frames and then frees the objects. Stopped routines are marked dead and
 * removed behaviours become nullptr, because a loop may be walking those vectors, and the entries
 * are erased afterwards. The posted-task queue is the one part guarded by a mutex.
 */
#include "platform/engine/Scene.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/Log.h"

namespace fs {

Scene::Scene() : m_root(new SceneObject(*this, "<root>")) {}

Scene::~Scene() {
    // Goes through DestroyNow so that components get OnDetached while the scene's own lists still
    // exist.
    while (m_root->childCount() > 0)
        DestroyNow(m_root->GetChild(m_root->childCount() - 1));
    CompactRoutines();
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
    SceneObject* p = parent ? parent : m_root.get();
    // The constructor is private to SceneObject and its friends, so make_unique could not call it.
    p->m_children.push_back(std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name))));
    SceneObject* obj = p->m_children.back().get();
    obj->m_parent = p;
    ++p->m_childrenRevision;
    return obj;
}

SceneObject* Scene::Instantiate(const SceneObject& original, SceneObject* parent) {
    CloneMap map;
    SceneObject* copy = CloneTree(original, parent, map);
    // Remapping waits until the whole tree is cloned, so a component may refer to an object that
    // was copied after its own.
    for (const auto& [from, to] : map) {
        for (const auto& c : to->m_components)
            c->RemapReferences(map);
    }
    return copy;
}

SceneObject* Scene::CloneTree(const SceneObject& original, SceneObject* parent, CloneMap& map) {
    SceneObject* copy = CreateObject(original.name(), parent);
    map[&original] = copy;
    copy->localPosition = original.localPosition;
    copy->localRotation = original.localRotation;
    copy->localScale = original.localScale;
    // Written directly and before Attach, so OnAttached already sees the copied flag and no
    // activity change is announced.
    copy->m_active = original.m_active;
    for (const auto& c : original.m_components) {
        std::unique_ptr<Component> clone = c->Clone();
        assert(clone && "component cannot be copied by Instantiate");
        // With asserts compiled out, the component is logged and skipped while the rest of the
        // tree is still copied.
        if (!clone) {
            Log::Error("Instantiate: a component of ", original.name(), " cannot be copied");
            continue;
        }
        copy->Attach(std::move(clone));
    }
    for (const auto& child : original.m_children)
        CloneTree(*child, copy, map);
    return copy;
}

// Marks only this object; descendants get the flag in DestroyNow. The flag also keeps a second
// call from queuing the pointer twice.
void Scene::Destroy(SceneObject* object) {
    if (!object || object->m_pendingDestroy)
        return;
    object->m_pendingDestroy = true;
    m_pendingDestroy.push_back(object);
}

SceneObject* Scene::Find(const std::string& name) const {
    return m_root->Find(name);
}

void Scene::Post(std::function<void()> task) {
    std::lock_guard lock(m_postMutex);
    m_posted.push_back(std::move(task));
}

void Scene::RunPosted() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_postMutex);
        // Tasks run after the lock is released, so one that calls Post does not deadlock; what it
        // posts waits for the next frame.
        tasks.swap(m_posted);
    }
    for (auto& t : tasks)
        t();
}

void Scene::Frame(double realDt) {
    assert(!m_inFrame && "Frame called from inside a frame");
    m_inFrame = true;
    m_time.frameCount++;
    m_time.realDeltaTime = static_cast<float>(realDt);
    m_time.deltaTime = static_cast<float>(realDt * m_time.timeScale);
    m_time.realtime += realDt;
    // Summed in double from realDt, so the float rounding of deltaTime does not build up in the
    // clock.
    m_time.time += realDt * m_time.timeScale;

    RunPosted();

    // The size is read again on each pass, so behaviours registered by a Start are started in this
    // frame too. Indices survive a reallocation, which iterators would not.
    for (size_t i = 0; i < m_behaviours.size(); ++i) {
        Behaviour* b = m_behaviours[i];
        if (b && !b->m_started && b->m_live) {
            b->m_started = true;
            b->Start();
        }
    }
    const size_t count = m_behaviours.size();
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = m_behaviours[i];
        if (b && b->m_started && b->m_live)
            b->Update(m_time.deltaTime);
    }

    ResumeDueRoutines();
    CompactRoutines();
    FlushDestroys();
    if (m_reloadRequested)
        DoReload();
    // Slots are erased only here, once no loop is indexing the vector.
    std::erase(m_behaviours, nullptr);
    m_inFrame = false;
}

std::optional<double> Scene::NextWakeDelay() const {
    {
        std::lock_guard lock(m_postMutex);
        if (!m_posted.empty())
            return 0.0;
    }
    if (m_reloadRequested || !m_pendingDestroy.empty() || !m_pendingRemoval.empty())
        return 0.0;
    // Only behaviours still waiting for Start count; one that has started does not ask for a wake
    // just to get Update.
    for (const Behaviour* b : m_behaviours) {
        if (b && b->m_live && !b->m_started)
            return 0.0;
    }
    std::optional<double> best;
    for (const Entry& e : m_routines) {
        if (e.dead)
            continue;
        double d = 0;
        switch (e.handle.promise().wait.kind) {
            case WaitState::Kind::GameTime:
                // Game time is converted to real time: until 10, time 4 and scale 2 give 3
                // seconds. At scale 0 the wait is reported as practically endless, not as nullopt.
                d = m_time.timeScale > 0
                        ? (e.handle.promise().wait.until - m_time.time) / m_time.timeScale
                        : 1e18;
                break;
            case WaitState::Kind::RealTime:
                d = e.handle.promise().wait.until - m_time.realtime;
                break;
            default:
                d = 0;
        }
        d = std::max(d, 0.0);
        if (!best || d < *best)
            best = d;
    }
    return best;
}

RoutineId Scene::StartRoutine(Behaviour* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h)
        return {};
    // Release has handed the frame to this method, so a refused routine must be destroyed here.
    if (owner->m_destroyed || (owner->IsAttached() && owner->object().m_pendingDestroy)) {
        h.destroy();
        return {};
    }
    h.promise().scene = this;
    std::uint64_t id = m_nextRoutineId++;
    // Listed before the first resume, so the body can already be stopped from within its own first
    // step.
    m_routines.push_back({h, owner, id, false});
    h.resume();
    if (h.done()) {
        // Looked up again by id, since the body may have started other routines and reallocated
        // the vector.
        for (Entry& e : m_routines) {
            if (e.id == id)
                e.dead = true;
        }
    }
    return {id};
}

// Only marks the entry, because a routine may stop itself while its frame is running.
void Scene::StopRoutine(RoutineId id) {
    for (Entry& e : m_routines) {
        if (e.id == id.value)
            e.dead = true;
    }
}

void Scene::StopRoutines(const Behaviour* owner) {
    for (Entry& e : m_routines) {
        if (e.owner == owner)
            e.dead = true;
    }
}

int Scene::RunningRoutineCount(const Behaviour* owner) const {
    int n = 0;
    for (const Entry& e : m_routines) {
        if (!e.dead && (!owner || e.owner == owner))
            ++n;
    }
    return n;
}

bool Scene::IsDue(const Entry& e) const {
    const WaitState& w = e.handle.promise().wait;
    // A wait stamped with frame 5 is due in frame 6 at the earliest, even if its time has already
    // passed.
    if (m_time.frameCount <= w.frame)
        return false;
    // Absorbs rounding: ten steps of 0.1 add up to slightly less than 1, yet must end a wait until
    // 1.
    constexpr double kEps = 1e-9;
    switch (w.kind) {
        case WaitState::Kind::GameTime:
            return m_time.time + kEps >= w.until;
        case WaitState::Kind::RealTime:
            return m_time.realtime + kEps >= w.until;
        default:
            return true;
    }
}

void Scene::ResumeDueRoutines() {
    // Routines started during the pass are left out, as StartRoutine has already run their first
    // step. The handle is copied below because a resume can reallocate the vector.
    const size_t count = m_routines.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_routines[i].dead || !IsDue(m_routines[i]))
            continue;
        Routine::Handle h = m_routines[i].handle;
        h.resume();
        if (h.done())
            m_routines[i].dead = true;
    }
}

void Scene::CompactRoutines() {
    // Frames are destroyed here only, never while one of them is running.
    std::vector<Routine::Handle> dead;
    std::erase_if(m_routines, [&](const Entry& e) {
        if (e.dead)
            dead.push_back(e.handle);
        return e.dead;
    });
    // Destroying a frame runs the destructors of its locals, so it happens after the vector has
    // been compacted.
    for (Routine::Handle h : dead)
        h.destroy();
}

void Scene::ScheduleComponentRemoval(Component* c) {
    // A duplicate would be used by FlushDestroys after the component was freed.
    if (std::find(m_pendingRemoval.begin(), m_pendingRemoval.end(), c) == m_pendingRemoval.end()) {
        m_pendingRemoval.push_back(c);
    }
}

void Scene::FlushDestroys() {
    // Repeats because OnDetached may queue more work; the swaps let it do so without disturbing
    // the lists being walked.
    while (!m_pendingDestroy.empty() || !m_pendingRemoval.empty()) {
        std::vector<Component*> removals;
        removals.swap(m_pendingRemoval);
        for (Component* c : removals) {
            SceneObject* owner = c->m_object;
            c->OnDetached();
            CompactRoutines();
            std::erase_if(owner->m_components, [c](const auto& p) { return p.get() == c; });
        }

        std::vector<SceneObject*> pending;
        pending.swap(m_pendingDestroy);
        // Objects whose ancestor is also going are destroyed with it.
        std::vector<SceneObject*> tops;
        // All parent chains are walked before anything is freed. If A and its child B are both
        // queued, only A reaches tops.
        for (SceneObject* o : pending) {
            bool ancestorGoing = false;
            for (SceneObject* p = o->m_parent; p; p = p->m_parent) {
                if (p->m_pendingDestroy) {
                    ancestorGoing = true;
                    break;
                }
            }
            if (!ancestorGoing)
                tops.push_back(o);
        }
        for (SceneObject* o : tops)
            DestroyNow(o);
    }
}

void Scene::DestroyNow(SceneObject* object) {
    // Detach every component of the subtree first, then free the objects.
    std::vector<SceneObject*> subtree{object};
    for (size_t i = 0; i < subtree.size(); ++i) {
        // From here on, Destroy ignores these objects and StartRoutine refuses their behaviours,
        // even when called from OnDetached.
        subtree[i]->m_pendingDestroy = true;
        for (const auto& child : subtree[i]->m_children)
            subtree.push_back(child.get());
    }
    for (SceneObject* o : subtree) {
        for (const auto& c : o->m_components)
            c->OnDetached();
    }
    CompactRoutines();
    // Removals scheduled for components of this subtree are moot now.
    std::erase_if(m_pendingRemoval, [object](Component* c) {
        return c->m_object == object || c->m_object->IsChildOf(object);
    });
    auto& siblings = object->m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [object](const auto& p) { return p.get() == object; });
    assert(it != siblings.end());
    // Holds the object alive after it leaves its siblings, since its parent is still read through
    // it below.
    std::unique_ptr<SceneObject> doomed = std::move(*it);
    siblings.erase(it);
    ++object->m_parent->m_childrenRevision;
    doomed.reset();
}

void Scene::UnregisterBehaviour(Behaviour* b) {
    for (Behaviour*& slot : m_behaviours) {
        if (slot == b)
            slot = nullptr;
    }
}

void Scene::Load() {
    if (m_builder)
        m_builder(*this);
}

void Scene::DoReload() {
    // Cleared first, so a reload requested by the builder is kept for the next frame.
    m_reloadRequested = false;
    // Runs backwards so that removing an object does not shift the indices still to be visited.
    for (int i = m_root->childCount() - 1; i >= 0; --i) {
        SceneObject* o = m_root->GetChild(i);
        if (!o->m_survivesReload)
            DestroyNow(o);
    }
    m_pendingDestroy.clear();
    ++m_reloadCount;
    Load();
}

}  // namespace fs
