// The script manager's run-time work: threads, the object set, the frame
// update, the end-of-frame stop of objects queued for deletion, and the
// development commands that stop and restart live objects.
#include "kivScript/GarbageCollector.h"
#include "kivScript/Package.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptManager.h"

#include "kivScript/DebugManager.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptThread.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/TraceLog.h"

#include <utility>

namespace kiv
{
ScriptObject* ScriptManager::CreateObject(const Symbol& package, const Symbol& name)
{
    ScriptType* type = FindType(package, name);
    if (!type || !type->IsValid() || type->IsConcrete())
        return nullptr;
    return type->CreateObject(nullptr);
}

void ScriptManager::AddThread(ScriptThread* thread)
{
    if (!thread)
        return;
    thread->AddRef(); // held while the set may grow
    bool present = false;
    for (ScriptThread* t : m_threads)
        present = present || t == thread;
    if (!present)
    {
        if (m_threads.push_back(thread))
            thread->AddRef();
        else
            FatalError("Out of memory adding a script thread");
    }
    thread->Release();
}

void ScriptManager::RemoveThread(ScriptThread* thread)
{
    if (!thread)
        return;
    // The thread may be the last holder of its own caller; keep it alive
    // until it is out of the set.
    thread->AddRef();
    for (uint32 i = 0; i < m_threads.size(); ++i)
    {
        if (m_threads[i] == thread)
        {
            m_threads.erase(m_threads.begin() + i);
            thread->Release();
            break;
        }
    }
    thread->Release();
}

void ScriptManager::PauseThreads()
{
    for (ScriptThread* thread : m_threads)
        if (thread->IsPausable())
            thread->Pause();
}

void ScriptManager::ResumeThreads()
{
    for (ScriptThread* thread : m_threads)
        thread->Resume();
}

void ScriptManager::StopAllThreads()
{
    // End may remove other threads (or add new ones): take one at a time.
    while (!m_threads.empty())
    {
        ScriptThread* thread = m_threads[0];
        thread->AddRef();
        thread->End();
        RemoveThread(thread);
        thread->Release();
    }
    ScriptExec::FlushDeferredReleases();
}

void ScriptManager::AddObject(ScriptObject* object)
{
    if (object && m_objects.insert(object) == m_objects.end())
        FatalError("Out of memory adding a script object to the script manager");
}

void ScriptManager::RemoveObject(ScriptObject* object)
{
    HashSet<ScriptObject*>::iterator it = m_objects.find(object);
    if (it != m_objects.end())
        m_objects.erase(it);
    // A detached object that dies during a reload leaves the reload table.
    for (uint32 i = 0; i < m_reload.size();)
    {
        if (m_reload[i].m_object == object)
            m_reload.erase(m_reload.begin() + i);
        else
            ++i;
    }
}

bool ScriptManager::QueueDestroy(ScriptObject* object)
{
    if (!object)
        return false;
    if (!m_pending.push_back(GCHandle(object)))
    {
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Out of memory queueing a script object for deletion\n");
        return false;
    }
    return true;
}

void ScriptManager::Update(float dt)
{
    DebugTimeScope timer(ScriptTimers::SMUpdate());
    if (m_updateLock != 0)
        FatalError("Re-entrant call to ScriptManager::Update!  Lock count is %d.", int(m_updateLock));
    ++m_updateLock;
    if (DebugManager* debugger = DebugManager::s_pInstance)
        debugger->FrameBegin(m_threads.size());
    uint32 i = 0;
    while (i < m_threads.size())
    {
        ScriptThread* thread = m_threads[i];
        thread->AddRef();
        thread->Update(dt);
        if (!thread->IsAlive())
        {
            thread->End();
            RemoveThread(thread);
        }
        // Continue after this thread wherever the updates moved it; a thread
        // removed leaves the walk at the entry that took its place.
        uint32 at = i;
        while (at < m_threads.size() && m_threads[at] != thread)
            ++at;
        i = at < m_threads.size() ? at + 1 : i;
        thread->Release();
    }
    ScriptExec::FlushDeferredReleases();
    if (DebugManager* debugger = DebugManager::s_pInstance)
        debugger->FrameEnd(m_threads.size());
    --m_updateLock;
    if (ScriptOptions::TraceGarbageCollectorCount().Get() && GarbageCollector::s_instance)
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "GarbageCollector Count: %d\n",
                       int(GarbageCollectorPtr()->NumObjects()));
}

void ScriptManager::StopAndUninit(ScriptObject* object)
{
    if (!object->GetInstance())
        return;
    object->StopObject();
    object->UninitInstance();
}

void ScriptManager::DestroyPendingObjects()
{
    // Stopping an object may queue others; they wait for the next pass.
    Array<GCHandle> pending(std::move(m_pending));
    m_pending = Array<GCHandle>(ScriptMemTags::ContainerArray());
    for (const GCHandle& handle : pending)
    {
        ScriptObject* object = static_cast<ScriptObject*>(handle.Get());
        if (!object)
            continue;
        object->SetRefreshCallback(nullptr);
        StopAndUninit(object);
    }
}

void ScriptManager::ClearLocalBreakpoints(ScriptObject* object)
{
    Array<uint8> ids(ScriptMemTags::ContainerArray());
    const HashMap<uint8, bool>& table = object->GetLocalBreakpoints();
    for (HashMap<uint8, bool>::iterator it = table.begin(); it != table.end(); ++it)
        ids.push_back(it.key());
    for (uint8 id : ids)
        object->RemoveLocalBreakpoint(id);
}

void ScriptManager::CollectAll()
{
    if (GarbageCollector::s_instance)
        GarbageCollectorPtr()->CollectUntilStable();
    ScriptExec::FlushDeferredReleases();
}

void ScriptManager::StopEveryObject(bool clearBreakpoints)
{
    for (uint32 p = 0; p < m_packages.size(); ++p)
    {
        Package* package = m_packages[p].m_package;
        for (uint32 t = 0; t < package->GetNumTypes(); ++t)
        {
            ScriptType* type = package->GetTypeAt(t);
            // Leaving the list while walking it: copy first.
            Array<ScriptObject*> objects(ScriptMemTags::ContainerArray());
            for (ScriptObject* object : type->m_objects)
                objects.push_back(object);
            for (ScriptObject* object : objects)
            {
                if (object->GetInstance())
                {
                    if (clearBreakpoints)
                        ClearLocalBreakpoints(object);
                    StopAndUninit(object);
                }
                else
                {
                    object->LeaveTypeObjectList();
                }
            }
        }
    }
}
} // namespace kiv
