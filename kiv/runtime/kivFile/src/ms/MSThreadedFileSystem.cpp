#include "kivFile/MSThreadedFileSystem.h"

#include "kivFile/FileEvents.h"
#include "kivFile/MSFileEventManager.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/SetThreadName.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/Thread.h"

namespace kiv
{
namespace
{
FileEventManager* NewManager()
{
    return KIV_NEW(MSFileEventManager, GetFileMemTag());
}
} // namespace

MSThreadedFileSystem::MSThreadedFileSystem(FileSystem* below)
    : ThreadedFileSystem(below, NewManager()), m_pManager(nullptr), m_pLock(nullptr), m_pThread(nullptr)
{
    m_pManager = static_cast<MSFileEventManager*>(GetEventManager());
    m_pLock = KIV_NEW(platform::CriticalSection, GetFileMemTag());
    m_pLock->Initialize();
    m_pThread = KIV_NEW(platform::Thread, GetFileMemTag());
    const bool started = m_pThread->Start(&MSThreadedFileSystem::ThreadEntry, this, 64 * 1024);
    KIV_ASSERT_MSG(started, "m_hThread != ((HANDLE)(LONG_PTR)-1)");
}

MSThreadedFileSystem::~MSThreadedFileSystem()
{
    if (m_pThread->IsStarted())
    {
        GetExitEvent()->Signal();
        m_pThread->Join();
    }
    KIV_DELETE(m_pThread);
    m_pLock->Delete();
    KIV_DELETE(m_pLock);
    DestroyEvents();
    KIV_DELETE(m_pManager);
}

uint32 MSThreadedFileSystem::ThreadEntry(void* self)
{
    SetThreadName(kThreadIdCaller, "FileSystem");
    MSThreadedFileSystem* fs = static_cast<MSThreadedFileSystem*>(self);
    while (fs->ThreadStep())
    {
    }
    return 0;
}

void MSThreadedFileSystem::Lock()
{
    m_pLock->Enter();
}

void MSThreadedFileSystem::Unlock()
{
    m_pLock->Leave();
}

void MSThreadedFileSystem::Sleep(uint32 milliseconds)
{
    platform::SleepMilliseconds(milliseconds);
}

bool MSThreadedFileSystem::IsThreadRunning() const
{
    return m_pThread && m_pThread->IsStarted();
}
} // namespace kiv
