#include "zk8save/AsyncTaskManager.h"

#include "zk8save/SaveManager.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstring>

AsyncTaskManager::AsyncTaskManager()
    : m_head(nullptr), m_tail(nullptr), m_current(nullptr), m_completionPending(false), m_completionResult(0),
      m_completionCount(0)
{
}

AsyncTaskManager* AsyncTaskManager::Get()
{
    static AsyncTaskManager s_manager;
    return &s_manager;
}

void* AsyncTaskManager::AllocTask(kiv::uint32 size, kiv::uint32 tag)
{
    return KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), size, tag);
}

void AsyncTaskManager::FreeTask(Task* task)
{
    // Plain memory: a task has released what it owns before it finished.
    if (task)
        kiv::Alloc::GetDefaultAllocator()->Free(task);
}

kiv::uint32 AsyncTaskManager::GetQueueLength() const
{
    kiv::uint32 n = 0;
    for (Task* t = m_head; t; t = t->m_next)
        ++n;
    return n;
}

void AsyncTaskManager::EnqueueTask(Task* task)
{
    if (!task)
        return;
    task->m_next = nullptr;
    if (m_tail)
        m_tail->m_next = task;
    else
        m_head = task;
    m_tail = task;
    Process();
}

void AsyncTaskManager::Callback_AsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count)
{
    KIV_ASSERT_MSG(m_current, "currentTask != 0");
    if (m_current)
        m_current->OnAsynchronousStepComplete(result, count);
}

void AsyncTaskManager::PostStepComplete(kiv::uint32 result, kiv::uint32 count)
{
    KIV_ASSERT_MSG(!m_completionPending, "one storage step at a time");
    m_completionPending = true;
    m_completionResult = result;
    m_completionCount = count;
}

void AsyncTaskManager::Process()
{
    if (m_completionPending && m_current)
    {
        m_completionPending = false;
        Callback_AsynchronousStepComplete(m_completionResult, m_completionCount);
    }
    for (;;)
    {
        if (!m_current)
        {
            if (!m_head)
                return;
            m_current = m_head;
            m_head = m_head->m_next;
            if (!m_head)
                m_tail = nullptr;
            m_current->m_next = nullptr;
        }
        Task* t = m_current;
        if (t->m_execState == Task::Waiting)
        {
            t->m_execState = Task::Running;
            t->Start();
        }
        else if (t->m_execState == Task::Running)
        {
            t->PerFrameProcess();
        }
        if (t->m_execState != Task::Finished)
            return;
        m_current = nullptr;
        m_completionPending = false;
        FreeTask(t);
    }
}

void AsyncTaskManager::ClearTasks()
{
    kiv::DebugPrintf("clear tasks\n");
    if (m_current)
    {
        m_current->Cancel();
        FreeTask(m_current);
        m_current = nullptr;
    }
    while (Task* t = m_head)
    {
        m_head = t->m_next;
        t->Cancel();
        FreeTask(t);
    }
    m_tail = nullptr;
    m_completionPending = false;
}

void AsyncTaskManager::RestartCurrentTask()
{
    if (m_current)
        m_current->m_execState = Task::Waiting;
}

AsyncTaskManager::EnumerationTask::EnumerationTask(EnumerationData* data) : m_data(data), m_capacity(44)
{
    data->m_state = 1;
}

namespace
{
struct EnumerationCollector
{
    AsyncTaskManager::EnumerationData* m_data;
    kiv::uint32 m_count;
};

void CollectEnumeratedName(const char* name, void* context)
{
    EnumerationCollector* c = static_cast<EnumerationCollector*>(context);
    if (c->m_count < AsyncTaskManager::EnumerationData::kCapacity)
    {
        std::strncpy(c->m_data->m_names[c->m_count], name, AsyncTaskManager::EnumerationData::kNameSize - 1);
        c->m_data->m_names[c->m_count][AsyncTaskManager::EnumerationData::kNameSize - 1] = 0;
    }
    ++c->m_count;
}
} // namespace

void AsyncTaskManager::EnumerationTask::Start()
{
    kiv::DebugPrintf("[EnumerationTask::Start]\n");
    SaveManager* saves = SaveManager::Get();
    if (!saves)
    {
        // No storage: an empty enumeration, completed at once.
        OnAsynchronousStepComplete(0, 0);
        return;
    }
    EnumerationCollector c = {m_data, 0};
    saves->ListFiles(m_data->m_area, &CollectEnumeratedName, &c);
    AsyncTaskManager::Get()->PostStepComplete(0, c.m_count);
}

void AsyncTaskManager::EnumerationTask::OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count)
{
    KIV_UNUSED(result);
    if (count > m_data->m_capacity)
    {
        kiv::DebugPrintf("EnumerationTask - count was greater than %i, ignoring the excess!", int(m_data->m_capacity));
        count = m_data->m_capacity;
    }
    m_data->contentCount = count;
    m_data->m_state = 2;
    Finish();
}
