#pragma once
// kiv::DebugTimeDatabase: the per-frame driver of the debug timers. Once per
// frame it stops the global frame timer ("Frame" in group "Global"), calls its
// listeners (the on-screen display, the tool link) and turns the records of the
// enabled groups over to the next frame. It also feeds the names of all groups
// to the "Stats Menu/Timer Group" option, whose changes switch the group shown.
//
// Frame protocol (main thread): BeginFrame, the frame's measurements, Update.

#include "kivSys/Array.h"
#include "kivSys/List.h"
#include "kivSys/OptionLimits.h"

namespace kiv
{
class DebugTimeSubSystemsRecord;
class TraceLog;

// The "DebugTimer" trace channel (below the default log, inheriting), for the
// debug-time display and tool link.
TraceLog& DebugTimerLog();

// A per-frame listener of the database.
class DebugTimeCallback
{
public:
    virtual ~DebugTimeCallback() {}
    // Called by DebugTimeDatabase::Update after the frame timer stopped and
    // before the records are turned over.
    virtual void OnDebugTimeFrame() = 0;
};

class DebugTimeDatabase
{
public:
    // Builds the singleton (asserts that there is none): no listeners, update-all
    // on, the group-name list built, the frame timer's group enabled.
    static void Create();
    // Deletes the singleton (asserts that there is one).
    static void Destroy();
    // The singleton; asserts "DebugTimeDatabase has not been created yet" when
    // there is none and returns null.
    static DebugTimeDatabase* Get();
    // The singleton or null, without an assertion.
    static DebugTimeDatabase* GetIfCreated() { return s_instance; }

    // Start of a frame: applies a requested reset to the enabled groups' records
    // (history records excepted), zeroes the sub-system counters and starts the
    // frame timer.
    void BeginFrame();
    // End of a frame: stops the frame timer, calls every listener in order and
    // turns over each record that is a history record or in an enabled group,
    // when it measured something this frame or update-all is on.
    void Update();

    // Appends a listener (not owned).
    void AddListener(DebugTimeCallback* callback);
    // Removes the first entry holding `callback`; nothing when it is not listed.
    void RemoveListener(DebugTimeCallback* callback);

    void RequestReset() { m_resetRequested = true; }
    bool IsResetRequested() const { return m_resetRequested; }
    void SetUpdateAll(bool updateAll) { m_updateAll = updateAll; }
    bool GetUpdateAll() const { return m_updateAll; }

    // "None", then every group's name, newest group first.
    uint32 GetNumGroupNames() const { return m_groupNames.size(); }
    const char* GetGroupName(uint32 index) const;
    // Rebuilds the list and hands it to "Stats Menu/Timer Group" as its choices.
    void RebuildGroupNames();

    // The global frame timer ("Frame" in group "Global").
    static DebugTimeSubSystemsRecord& GetFrameTimer();

private:
    DebugTimeDatabase();
    ~DebugTimeDatabase();
    DebugTimeDatabase(const DebugTimeDatabase&) = delete;
    DebugTimeDatabase& operator=(const DebugTimeDatabase&) = delete;

    List<DebugTimeCallback*> m_listeners;
    bool m_resetRequested;
    bool m_updateAll;
    Array<OptionValueName<const char*>> m_groupNames;

    static DebugTimeDatabase* s_instance;
    template <class T, class... Args>
    friend T* NewObject(Allocator*, uint32, Args&&...);
    template <class T>
    friend void DeleteObject(Allocator*, T*);
};
} // namespace kiv
