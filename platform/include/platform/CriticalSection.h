#pragma once
// A recursive lock with the life cycle the engine expects of a critical section:
// explicit Initialize/Delete (so it can live in memory that is never constructed
// or destroyed by C++, such as the allocation globals' buffer), re-entry by the
// owning thread, and a non-blocking TryEnter.

#include <pthread.h>

namespace platform
{
class CriticalSection
{
public:
    // Initialises the lock. `spinCount` is the number of tries before a waiting
    // thread sleeps; 0 sleeps at once.
    void Initialize(unsigned spinCount = 0);
    // Releases the lock's resources; no thread may hold it.
    void Delete();

    void Enter();
    // Takes the lock when that needs no waiting; true when taken (re-entry counts).
    bool TryEnter();
    void Leave();

private:
    // The OS mutex is the whole object: the heaps' layouts count on 24 bytes.
    pthread_mutex_t m_mutex;
};

static_assert(sizeof(CriticalSection) == 24, "heap allocator layouts assume a 24-byte critical section");

// Holds a critical section for the lifetime of a scope.
class ScopedCriticalSection
{
public:
    explicit ScopedCriticalSection(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~ScopedCriticalSection() { m_cs.Leave(); }
    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

private:
    CriticalSection& m_cs;
};
} // namespace platform
