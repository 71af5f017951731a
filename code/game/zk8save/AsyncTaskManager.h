#pragma once
// AsyncTaskManager: runs storage tasks one at a time from a first-in
// first-out queue, once per frame on the main thread. A task starts when it
// becomes current, gets PerFrameProcess while running and is freed once it
// has finished (as plain memory: a task releases its buffers before Finish).
// Storage steps complete later: the back-end posts each completion, and the
// next Process hands it to the current task's OnAsynchronousStepComplete
// (composite tasks forward it to their active sub-task).

#include "kivSys/Types.h"

class AsyncTaskManager
{
public:
    class Task
    {
    public:
        enum ExecState
        {
            Waiting = 0,
            Running = 1,
            Finished = 2,
        };
        Task() : m_execState(Waiting), m_next(nullptr) {}
        virtual ~Task() {}
        virtual void Start() = 0;
        virtual void PerFrameProcess() {}
        virtual void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count)
        {
            KIV_UNUSED(result);
            KIV_UNUSED(count);
        }
        virtual void Cancel() {}
        virtual const char* GetName() const { return "Task"; }
        void Finish() { m_execState = Finished; }

        ExecState m_execState;
        Task* m_next;
    };

    // The stored items of one storage area: state 0 not enumerated, 1
    // enumerating, 2 complete; up to kCapacity names.
    struct EnumerationData
    {
        enum
        {
            kCapacity = 44,
            kNameSize = 64,
        };
        EnumerationData() : m_state(0), m_capacity(kCapacity), contentCount(0), m_area("") {}
        // The name of enumerated item `index`, null past the count.
        const char* GetContentName(kiv::uint32 index) const { return index < contentCount ? m_names[index] : nullptr; }

        kiv::int32 m_state;
        kiv::uint32 m_capacity;
        kiv::uint32 contentCount;
        const char* m_area;
        char m_names[kCapacity][kNameSize];
    };

    // Lists the storage area of its data; completes with the item count.
    class EnumerationTask : public Task
    {
    public:
        explicit EnumerationTask(EnumerationData* data);
        void Start() override;
        void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
        const char* GetName() const override { return "AsyncTaskManager::EnumerationTask"; }

        EnumerationData* m_data;
        kiv::uint32 m_capacity;
    };

    static AsyncTaskManager* Get();

    // Appends the task and runs one Process step at once.
    void EnqueueTask(Task* task);
    // Delivers posted completions, then starts, runs and frees tasks.
    void Process();
    // Cancels and frees the current task and every queued one.
    void ClearTasks();
    // Sets the current task back to Waiting: it starts again.
    void RestartCurrentTask();
    // Hands a completion to the current task now.
    void Callback_AsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count);
    // Storage back-ends: a step of the current task completed; delivered at
    // the next Process, so that a step never completes inside its own start.
    void PostStepComplete(kiv::uint32 result, kiv::uint32 count);

    Task* GetCurrentTask() const { return m_current; }
    kiv::uint32 GetQueueLength() const;
    bool IsIdle() const { return !m_current && !m_head && !m_completionPending; }

    // Allocates a task object (memory tag of the caller).
    static void* AllocTask(kiv::uint32 size, kiv::uint32 tag);
    static void FreeTask(Task* task);

    AsyncTaskManager();

private:
    Task* m_head;
    Task* m_tail;
    Task* m_current;
    bool m_completionPending;
    kiv::uint32 m_completionResult;
    kiv::uint32 m_completionCount;
};
