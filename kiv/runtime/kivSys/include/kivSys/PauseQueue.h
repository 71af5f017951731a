#pragma once
// kiv::PauseQueue: decides whether the game is paused when several systems ask
// for it independently. Every pause request is queued; every system that must
// keep the game running can block pausing; the game counts as paused exactly
// while at least one request is queued and nothing blocks. Only Update changes
// the paused state (the game calls it after changing requests), and while any
// blocker exists the state does not change in either direction.
//
//   PauseQueue::Get()->Pause(this);     ...   PauseQueue::Get()->Unpause(this);
//
// Every change is announced, as a set of PauseEvent bits, to the listeners and
// to the requesters, released requesters and blockers themselves (null entries
// are skipped), and written to the "PauseQue" trace channel.
//
// Requesters, blockers and listeners are compared by pointer; one object may
// hold several requests. A pointer may be null (a request without an object).
// The queue does not own them: an object must withdraw its entries before it
// dies. The singleton is created by the game at start-up. Main thread only.

#include "kivSys/List.h"

namespace kiv
{
class Allocator;

// Bits of a pause announcement.
enum PauseEvent
{
    kPauseEventPaused = 1,          // the game became paused
    kPauseEventUnpaused = 2,        // the game became unpaused
    kPauseEventPauseRequested = 4,  // a request was queued
    kPauseEventUnpauseRequested = 8, // a request was withdrawn
    kPauseEventBlocked = 16,        // pausing was blocked
    kPauseEventUnblocked = 32,      // the last block was lifted
    kPauseEventCleared = 64,        // all lists were cleared
    kPauseEventUnmatched = 128,     // an Unpause matched no request
};

// A requester, blocker or listener of the pause queue.
class IPauseClient
{
public:
    // `flags`: PauseEvent bits. Called from inside the queue's operations; it may
    // change the queue. The entries present when the announcement began are the
    // ones told: one added meanwhile hears from the next announcement on, one
    // removed meanwhile still hears this one.
    virtual void OnPauseEvent(int flags) = 0;

protected:
    ~IPauseClient() = default; // the queue never deletes its clients
};

class PauseQueue
{
public:
    // Makes the instance when there is none (asserts "Unable to create
    // PauseQueue" when it cannot be allocated).
    static void Create();
    // Announces kPauseEventCleared, empties every list and deletes the instance.
    static void Destroy();
    // The instance; asserts "PauseQueue has not been created yet" and returns
    // null when there is none.
    static PauseQueue* Get();
    static bool Exists();

    // Queues one request of `requester`; announces kPauseEventPauseRequested.
    void Pause(IPauseClient* requester);
    // Withdraws the first queued request of `requester` (which then joins the
    // released list until the game is next unpaused) and announces
    // kPauseEventUnpauseRequested. Without such a request nothing changes but
    // kPauseEventUnmatched is announced and logged.
    void Unpause(IPauseClient* requester);
    // Adds a block; announces kPauseEventBlocked.
    void DisallowPausing(IPauseClient* blocker);
    // Removes the first block held by `blocker` (if any); announces
    // kPauseEventUnblocked when no block remains.
    void AllowPausing(IPauseClient* blocker);
    bool IsPausingBlocked() const { return !m_blockers.empty(); }

    // Without blockers: becomes paused (announcing kPauseEventPaused) when
    // requests are queued, unpaused (announcing kPauseEventUnpaused and
    // forgetting the released requesters) when none are.
    void Update();
    // Announces kPauseEventCleared, then empties the requests, the released
    // requesters and the blockers and sets the state to unpaused without
    // announcing that. Listeners stay.
    void Clear();

    void AddListener(IPauseClient* listener);
    // Removes the first registration of `listener` (if any).
    void RemoveListener(IPauseClient* listener);

    bool IsPaused() const { return m_paused; }
    uint32 GetNumRequests() const { return m_requests.size(); }
    uint32 GetNumReleased() const { return m_released.size(); }
    uint32 GetNumBlockers() const { return m_blockers.size(); }

private:
    PauseQueue();
    ~PauseQueue() = default;
    PauseQueue(const PauseQueue&) = delete;
    PauseQueue& operator=(const PauseQueue&) = delete;
    // Made and deleted only through Create and Destroy (tracked allocation).
    template <class U, class... Args>
    friend U* NewObject(Allocator*, uint32, Args&&...);
    template <class U>
    friend void DeleteObject(Allocator*, U*);

    void Announce(int flags);
    void ClearLists();

    List<IPauseClient*> m_requests;  // one entry per outstanding Pause
    List<IPauseClient*> m_released;  // Unpause callers since the game was last unpaused
    List<IPauseClient*> m_blockers;
    List<IPauseClient*> m_listeners;
    bool m_paused;
};
} // namespace kiv
