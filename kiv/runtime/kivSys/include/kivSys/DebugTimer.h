#pragma once
// Debug timers: named per-frame measurements of code spans and counts, read with
// the processor's time-stamp counter and kept with frame, average, maximum and
// peak statistics for the debug display.
//
// A record is normally a static object of the module it measures:
//
//   static kiv::DebugTimeCountRecord s_addJob("kivMulticore", "Add Job");
//   void AddJob() { kiv::DebugTimeScope scope(s_addJob, 1); ... }
//
// Units: ticks of the time-stamp counter, held as the low 32 bits; spans are
// summed modulo 2^32. A frame value of kMaxSaneTicks or more is never taken as a
// maximum. Records are not locked: start and stop one record on one thread at a
// time (several threads at once give meaningless numbers, nothing worse).
// Groups, the per-frame turn-over and the display options are in
// DebugTimeGroup.h and DebugTimeDatabase.h.

#include "kivSys/Types.h"
#include "platform/Clock.h"

namespace kiv
{
class DebugTimeGroup;
class DebugTimeHistoryRecord;

// Count statistics of a count (or history) record, in this order.
struct DebugTimeCounts
{
    int32 m_count;        // this frame
    int32 m_lastCount;    // last finished frame
    int32 m_countSum;     // over the frames being averaged
    int32 m_averageCount; // taken every 61st frame
    int32 m_maxCount;
};

// The process-wide sub-system counters that sub-systems records sample. A
// sub-system registers once and then advances its counter; the database zeroes
// the counters at the start of each frame.
class DebugTimeSubSystems
{
public:
    enum { NUM_SUBSYSTEMS = 4 };

    // Registers a sub-system; returns its index, or -1 when all NUM_SUBSYSTEMS are
    // taken (asserted). `name` is not copied.
    static int32 Register(const char* name);
    static uint32 GetNumSubSystems();
    static const char* GetName(uint32 index);
    static void Add(uint32 index, int32 amount);
    static int32 GetCounter(uint32 index);
    static void ZeroCounters();
};

// Sub-system values of a sub-systems record: each value is the advance of one
// process-wide sub-system counter during the measured span.
struct DebugTimeSubSystemValues
{
    int32 m_values[DebugTimeSubSystems::NUM_SUBSYSTEMS];    // this frame
    int32 m_sums[DebugTimeSubSystems::NUM_SUBSYSTEMS];
    int32 m_averages[DebugTimeSubSystems::NUM_SUBSYSTEMS];
    int32 m_atMaximum[DebugTimeSubSystems::NUM_SUBSYSTEMS]; // values of the frame that set the maximum
};

class DebugTimeRecord
{
public:
    enum
    {
        kNumSamples = 32,
        kMaxSaneTicks = 50000000, // a frame at or above this is never a maximum
        kFramesPerAverage = 60,   // count records average once more frames than this were summed
    };

    typedef void (*RecordHook)(DebugTimeRecord* record);

    // Finds the group `groupName` (exact, case-sensitive) or creates it, takes a
    // reference to it and links the record at the front of the group's list.
    // Both texts are used in place unless the default allocator owns them, in
    // which case they are copied. Unless `suppressCreatedHook`, the record-created
    // hook is called; derived records pass true and call NotifyCreated once they
    // are complete.
    DebugTimeRecord(const char* groupName, const char* name, bool suppressCreatedHook = false);
    DebugTimeRecord(const DebugTimeRecord&) = delete;
    DebugTimeRecord& operator=(const DebugTimeRecord&) = delete;

    // Calls the record-destroyed hook, unlinks from the group and releases it.
    virtual ~DebugTimeRecord();

    // Nesting start: the stamp is taken when the old depth was 0 (or had wrapped
    // to 0xFFFF after an unmatched Stop).
    virtual void Start();
    // Nesting stop: on depth 1 -> 0 the span is added to this frame.
    virtual void Stop();
    // Adds to this frame's count; the plain record ignores it.
    virtual void AddCount(int32 n);
    // Depth 0, a new start stamp, this frame 0.
    virtual void Restart();
    // Adds `other`'s measurements of this frame into this record.
    virtual void AddFrom(const DebugTimeRecord& other);
    // Turns the record over to the next frame. `isAutoUpdate` must equal
    // IsAutoUpdate(): the database passes true, a module that turns its own record
    // over passes false.
    virtual void FrameUpdate(bool isAutoUpdate);
    // Count statistics; null for records that do not count.
    virtual DebugTimeCounts* GetCounts();
    virtual const DebugTimeCounts* GetCounts() const;
    // Sub-system values; null except for sub-systems records.
    virtual DebugTimeSubSystemValues* GetSubSystemValues();
    // The record as a history record; null except for history records.
    virtual DebugTimeHistoryRecord* GetHistory();
    virtual const DebugTimeHistoryRecord* GetHistory() const;
    // Clears the statistics now when `force` or IsAutoUpdate(); otherwise at the
    // next FrameUpdate.
    virtual void Reset(bool force);
    // Adds this record's measurements of this frame into `other`.
    virtual void AddTo(DebugTimeRecord& other) const;
    // As AddTo, plus the sub-system values of a sub-systems record.
    virtual void AddTotalTo(DebugTimeRecord& other) const;

    // Adds `microseconds` converted to time-stamp ticks to this frame.
    void AddMicroseconds(uint32 microseconds);

    const char* GetName() const { return m_name; }
    DebugTimeGroup* GetGroup() const { return m_group; }
    DebugTimeRecord* GetPrev() const { return m_prev; }
    DebugTimeRecord* GetNext() const { return m_next; }
    bool IsAutoUpdate() const { return m_autoUpdate; }
    // Call right after construction to turn the record over yourself.
    void SetAutoUpdate(bool autoUpdate) { m_autoUpdate = autoUpdate; }
    bool IsRunning() const { return m_depth != 0; }
    uint16 GetDepth() const { return m_depth; }

    uint32 GetThisFrame() const { return m_thisFrame; }
    uint32 GetLastFrame() const { return m_lastFrame; }
    uint32 GetAverage() const { return m_average; }
    uint32 GetMaximum() const { return m_maximum; }
    uint32 GetPeakAverage() const { return m_peakAverage; }
    // Sample of `framesBack` frames ago (0 = the last finished frame), 0..31.
    uint32 GetSample(uint32 framesBack) const;

    uint16 GetHandleSlot() const { return m_handleSlot; }
    void SetHandleSlot(uint16 slot) { m_handleSlot = slot; }

    // Calls the record-created hook when one is set.
    static void NotifyCreated(DebugTimeRecord* record);
    // Process-wide hooks of the display code; null by default.
    static void SetCreatedHook(RecordHook hook);
    static void SetDestroyedHook(RecordHook hook);

protected:
    // One time-stamp read: what Start and Stop cost.
    static uint32 ReadStamp() { return platform::ReadTimeStampCounterLow(); }
    void StartBase();
    void StopBase();
    void RestartBase();
    void ResetBaseNow();
    // Steps 1-3 of the frame turn-over shared by every variant: last frame, maximum.
    void TakeLastFrameAndMaximum();
    // Applies a pending reset (every variant but sub-systems records).
    void ApplyRequestedReset();
    void CheckAutoUpdate(bool isAutoUpdate) const;

    const char* m_name;
    uint16 m_handleSlot;     // reference-counted object table slot, 0 when none
    DebugTimeGroup* m_group; // counted reference
    uint16 m_framesSummed;
    uint16 m_sampleIndex;
    uint16 m_depth;
    bool m_autoUpdate;
    bool m_resetRequested;
    int32 m_start;           // negated start stamp while running
    uint32 m_thisFrame;
    uint32 m_lastFrame;
    uint32 m_sum;
    uint32 m_average;
    uint32 m_maximum;
    uint32 m_peakAverage;
    uint32 m_samples[kNumSamples];
    DebugTimeRecord* m_prev;
    DebugTimeRecord* m_next;

private:
    bool m_ownsName;
    friend class DebugTimeGroup;
};

// A record that also counts events per frame, with last, average and maximum count.
class DebugTimeCountRecord : public DebugTimeRecord
{
public:
    DebugTimeCountRecord(const char* groupName, const char* name);

    void AddCount(int32 n) override;
    void AddFrom(const DebugTimeRecord& other) override;
    void FrameUpdate(bool isAutoUpdate) override;
    DebugTimeCounts* GetCounts() override { return &m_counts; }
    const DebugTimeCounts* GetCounts() const override { return &m_counts; }
    void Reset(bool force) override;
    void AddTo(DebugTimeRecord& other) const override;

protected:
    // Suppresses the created hook for classes derived further.
    DebugTimeCountRecord(const char* groupName, const char* name, bool suppressCreatedHook);
    void CountFrameUpdate();
    void ResetCountsNow();

    DebugTimeCounts m_counts;
};

// A non-nesting record that also measures how far the process-wide sub-system
// counters advance during its span. The global frame timer is one.
class DebugTimeSubSystemsRecord : public DebugTimeRecord
{
public:
    DebugTimeSubSystemsRecord(const char* groupName, const char* name);

    void Start() override;
    void Stop() override;
    void Restart() override;
    void AddFrom(const DebugTimeRecord& other) override;
    void FrameUpdate(bool isAutoUpdate) override;
    DebugTimeSubSystemValues* GetSubSystemValues() override { return &m_sub; }
    void Reset(bool force) override;
    void AddTotalTo(DebugTimeRecord& other) const override;

private:
    DebugTimeSubSystemValues m_sub;
};

// A count record that also keeps the last kMaxHistory frames of ticks and counts,
// taken once per game frame. While the process-wide freeze flag is set it neither
// times, counts nor records.
class DebugTimeHistoryRecord : public DebugTimeCountRecord
{
public:
    enum { kMaxHistory = 300 };

    // `x`..`w` are kept with the record for the display (e.g. a colour).
    DebugTimeHistoryRecord(const char* groupName, const char* name, float x, float y, float z, float w);

    void Start() override;
    void Stop() override;
    void AddCount(int32 n) override;
    void FrameUpdate(bool isAutoUpdate) override;
    DebugTimeHistoryRecord* GetHistory() override { return this; }
    const DebugTimeHistoryRecord* GetHistory() const override { return this; }
    // Always acts at once, whatever `force` says, and empties the history.
    void Reset(bool force) override;

    // Number of valid entries, 1..kMaxHistory.
    uint32 GetHistoryCount() const { return m_historyCount; }
    // Value `framesBack` entries ago, clamped to 0..GetHistoryCount()-1 (0 newest).
    uint32 GetHistoryTicks(uint32 framesBack) const;
    int32 GetHistoryCountValue(uint32 framesBack) const;
    // Averages over the valid entries.
    uint32 GetHistoryAverageTicks() const;
    int32 GetHistoryAverageCount() const;
    const float* GetVector() const { return m_vector; }
    int32 GetUserWord() const { return m_userWord; }
    void SetUserWord(int32 word) { m_userWord = word; }

    // The process-wide freeze flag (set while the game freezes frame time).
    static void SetFrozen(bool frozen);
    static bool IsFrozen();

private:
    uint32 HistoryIndex(uint32 framesBack) const;

    uint32 m_historyCount;
    uint32 m_writeIndex;
    uint32 m_historyTicks[kMaxHistory];
    int32 m_historyCounts[kMaxHistory];
    KIV_ALIGN(16) float m_vector[4];
    int32 m_userWord;
};

// Starts a record for the lifetime of the scope (and adds `count` to its count
// on entry); stops it on every exit.
class DebugTimeScope
{
public:
    explicit DebugTimeScope(DebugTimeRecord& record, int32 count = 0) : m_record(record)
    {
        record.Start();
        if (count != 0)
            record.AddCount(count);
    }
    ~DebugTimeScope() { m_record.Stop(); }
    DebugTimeScope(const DebugTimeScope&) = delete;
    DebugTimeScope& operator=(const DebugTimeScope&) = delete;

private:
    DebugTimeRecord& m_record;
};

// Ad-hoc profiling prints on standard output: the label and either " reset timer"
// (when `reset` or on first use) or the milliseconds since the previous call.
void DebugStopwatchPrint(const char* label, bool reset);
// As DebugStopwatchPrint with a stamp of its own (" reset frame timer" /
// " frame time (ms) = ...").
void DebugFrameStopwatchPrint(const char* label, bool reset);
} // namespace kiv
