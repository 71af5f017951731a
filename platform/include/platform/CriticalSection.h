#pragma once
// A recursive lock with the life cycle the engine expects of a critical section:
// explicit Initialize/Delete (so it can live in memory that C++ never constructs
// or destroys, such as the allocation globals' buffer), re-entry by the owning
// thread, a spin phase before sleeping, and a non-blocking TryEnter.
//
// Every heap operation takes one, so the uncontended path is one atomic
// exchange in and one out; waiting threads sleep on a futex.

#include <atomic>
#include <cstdint>

namespace platform
{
class CriticalSection
{
public:
    // Initialises the lock. `spinCount`: tries before a waiting thread sleeps.
    void Initialize(unsigned spinCount = 0);
    // Releases the lock's resources; no thread may hold it.
    void Delete();

    void Enter();
    // Takes the lock when that needs no waiting; true when taken (re-entry counts).
    bool TryEnter();
    // Only the owning thread may leave, once per Enter or successful TryEnter.
    void Leave();

private:
    void Wait();

    std::atomic<uint32_t> m_state; // 0 free, 1 held, 2 held and a thread may sleep
    std::atomic<uint32_t> m_owner; // tag of the holding thread, 0 when free
    uint32_t m_recursion;
    uint32_t m_spinCount;
    uint32_t m_reserved[2];
};

// The heap allocators' layouts count on 24 bytes.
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
