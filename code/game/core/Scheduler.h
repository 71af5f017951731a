#pragma once
// Scheduler: timed events on a few time categories. Each category is a
// millisecond clock that advances only while started; per category, events
// (a name and a prepared message) are sent through the event system once the
// clock has passed their fire time, once or repeatedly at a fixed rate.
// Categories 0 and 1 exist from the start (the core systems start both; the
// game renderer reads category 1's scaled frame time).
//
// A scheduled event's message belongs to the scheduler from Schedule on: each
// firing sends a copy of it (payload and sender value), and the scheduler
// releases it when the event is removed (fired once, cancelled, reset).
//
// Main thread only.

#include "kivSys/Array.h"

class Msg;

struct ScheduledEvent
{
    enum
    {
        kMaxNameSize = 32,
    };
    ScheduledEvent();

    // Milliseconds from the scheduling moment (above 0).
    kiv::uint32 m_fireFromNow;
    kiv::uint8 m_repeat;
    // Firings per second of a repeating event (period = 1000 / rate ms, truncated).
    float m_repeatRate;
    char m_eventName[kMaxNameSize];
    // The message to send (must be set); owned by the scheduler once scheduled.
    Msg* m_msg;
    kiv::int32 m_id;
    kiv::uint32 m_fireTime;
    kiv::int32 m_cancelled;
};

class Scheduler
{
public:
    enum
    {
        kMaxCategoryNameSize = 32,
    };

    struct TimeCategory
    {
        kiv::uint32 m_time;
        float m_timeScale;
        kiv::uint8 m_running;
        kiv::uint8 m_inUse;
        char m_name[kMaxCategoryNameSize];
        kiv::Array<ScheduledEvent> m_pendingEvents;
        kiv::int32 m_nextEventId;
        kiv::Array<ScheduledEvent> m_newEvents;
    };

    // The scheduler, created on first call with categories 0 and 1 (stopped).
    static Scheduler* GetInstance();
    // Null when not created.
    static Scheduler* Get() { return s_instance; }
    // Deletes the scheduler (releasing every scheduled message).
    static void Destroy();

    void Start(kiv::uint32 categoryId);
    void Stop(kiv::uint32 categoryId);
    kiv::uint32 GetTime(kiv::uint32 categoryId) const;
    void SetTime(kiv::uint32 categoryId, kiv::uint32 ms);
    void SetTimeScale(kiv::uint32 categoryId, float scale);
    // The category's time scale times the last frame time (seconds).
    float GetDeltaTime(kiv::uint32 categoryId) const;
    // The first free slot, or a new one; the name must be shorter than 31 characters.
    kiv::uint32 AddCategory(const char* name);
    // Copies the record; returns its id (-1 when refused).
    kiv::int32 Schedule(kiv::uint32 categoryId, const ScheduledEvent& scheduledEvent);
    // Marks the pending event with that id cancelled; new events and unknown ids are ignored.
    void Cancel(kiv::uint32 categoryId, kiv::int32 id);
    // One frame of `dt` seconds.
    void Update(float dt);
    // Stops every category and empties its events.
    void ResetAll();
    // ResetAll, then removes every category.
    void Clear();

    kiv::uint32 GetNumCategories() const { return m_times.size(); }
    kiv::uint32 GetFrameCount() const { return m_frameCount; }
    const TimeCategory* GetCategory(kiv::uint32 categoryId) const;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

private:
    bool CheckCategory(kiv::uint32 categoryId) const;
    static void InitCategory(TimeCategory& tc, const char* name);
    static void ReleaseEvents(kiv::Array<ScheduledEvent>& events);
    void FireEvent(ScheduledEvent& ev);

    kiv::Array<TimeCategory*> m_times;
    kiv::uint32 m_frameCount;
    float m_lastFrameTime;

    static Scheduler* s_instance;
};
