#pragma once
// kiv::MSThreadedFileSystem: the threaded file system on the host platform:
// a recursive critical section, a millisecond sleep and the "FileSystem"
// thread, whose events come from its own kiv::MSFileEventManager.

#include "kivFile/ThreadedFileSystem.h"

namespace platform
{
class CriticalSection;
class Thread;
} // namespace platform

namespace kiv
{
class MSFileEventManager;

class MSThreadedFileSystem : public ThreadedFileSystem
{
public:
    // Starts the thread over `below` (not owned).
    explicit MSThreadedFileSystem(FileSystem* below);
    // Signals the exit event, joins the thread, then frees everything.
    ~MSThreadedFileSystem() override;

    void Lock() override;
    void Unlock() override;
    void Sleep(uint32 milliseconds) override;

    bool IsThreadRunning() const;

private:
    static uint32 ThreadEntry(void* self);

    MSFileEventManager* m_pManager;
    platform::CriticalSection* m_pLock;
    platform::Thread* m_pThread;
};
} // namespace kiv
