#pragma once
// A recursive lock for short critical sections that are entered very often
// (the heap allocators: tens of nanoseconds per operation). Taking a free lock
// is one atomic exchange and leaving is a plain store, where a lock that lets
// waiters sleep needs a second atomic operation to learn whether to wake one.
// Waiters spin with a pause, then give their time slice away until the lock is
// free; they never sleep on a timer, so a released lock is taken at once.
//
// Same life cycle as platform::CriticalSection (explicit Initialize/Delete, so
// it can live in memory that C++ never constructs, re-entry by the owner, a
// non-blocking TryEnter) and the same size, which the heap layouts pin.

#include <atomic>
#include <cstdint>

namespace platform
{
class SpinLock
{
public:
    // `spinCount`: pauses before a waiter starts yielding (0: a default).
    void Initialize(unsigned spinCount = 0);
    // No thread may hold the lock.
    void Delete();

    inline void Enter();
    // Takes the lock when that needs no waiting; true when taken (re-entry counts).
    bool TryEnter();
    // Only the owning thread may leave, once per Enter or successful TryEnter.
    inline void Leave();

private:
    static uint32_t NewThreadTag();
    static inline uint32_t ThreadTag();
    void Wait();

    // __thread: a plain word, read without the wrapper call that a
    // thread_local defined in another file would cost.
    static __thread uint32_t t_threadTag;

    std::atomic<uint32_t> m_state; // 0 free, 1 held
    std::atomic<uint32_t> m_owner; // tag of the holding thread, 0 when free
    uint32_t m_recursion;
    uint32_t m_spinCount;
    uint32_t m_reserved[2];
};

static_assert(sizeof(SpinLock) == 24, "heap allocator layouts assume a 24-byte lock");

// The fast paths are inline: a heap operation costs little more than them.
inline uint32_t SpinLock::ThreadTag()
{
    const uint32_t tag = t_threadTag;
    return tag ? tag : NewThreadTag();
}

inline void SpinLock::Enter()
{
    const uint32_t self = ThreadTag();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return;
    }
    if (m_state.exchange(1, std::memory_order_acquire) != 0)
        Wait();
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
}

inline void SpinLock::Leave()
{
    if (--m_recursion != 0)
        return;
    m_owner.store(0, std::memory_order_relaxed);
    // A plain store on x86: the next owner's exchange orders everything before it.
    m_state.store(0, std::memory_order_release);
}

// Holds a spin lock for the lifetime of a scope.
class ScopedSpinLock
{
public:
    explicit ScopedSpinLock(SpinLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~ScopedSpinLock() { m_lock.Leave(); }
    ScopedSpinLock(const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator=(const ScopedSpinLock&) = delete;

private:
    SpinLock& m_lock;
};
} // namespace platform
