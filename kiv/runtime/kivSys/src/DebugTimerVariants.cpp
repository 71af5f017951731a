// The three record variants: count, sub-systems and history records, and the
// process-wide sub-system counters.
#include "kivSys/DebugTimer.h"

#include "kivSys/Assert.h"
#include "kivSys/GameFrame.h"

#include <cstring>

namespace kiv
{
namespace
{
struct SubSystemTable
{
    const char* m_names[DebugTimeSubSystems::NUM_SUBSYSTEMS];
    int32 m_counters[DebugTimeSubSystems::NUM_SUBSYSTEMS];
    uint32 m_numSubSystems;
};
SubSystemTable s_subSystems = {};

// History bookkeeping shared by every history record: frames since the freeze
// flag was last cleared, and the game frame counter value seen last.
bool s_frozen = false;
uint32 s_framesSinceUnfreeze = 0;
uint32 s_lastGameFrameSeen = 0;
// History entries start only after this many game-frame advances since unfreezing,
// so the frames around a freeze do not show as spikes.
const uint32 kHistoryFramesToSettle = 2;
} // namespace

// --- Sub-system counters ---------------------------------------------------------

int32 DebugTimeSubSystems::Register(const char* name)
{
    const uint32 index = s_subSystems.m_numSubSystems;
    KIV_ASSERT_MSG(index + 1 <= uint32(NUM_SUBSYSTEMS), "m_numSubSystems <= DebugTimeSubSystems::NUM_SUBSYSTEMS");
    if (index >= uint32(NUM_SUBSYSTEMS))
        return -1;
    s_subSystems.m_names[index] = name;
    s_subSystems.m_counters[index] = 0;
    s_subSystems.m_numSubSystems = index + 1;
    return int32(index);
}

uint32 DebugTimeSubSystems::GetNumSubSystems()
{
    return s_subSystems.m_numSubSystems;
}

const char* DebugTimeSubSystems::GetName(uint32 index)
{
    return index < s_subSystems.m_numSubSystems ? s_subSystems.m_names[index] : "";
}

void DebugTimeSubSystems::Add(uint32 index, int32 amount)
{
    KIV_ASSERT(index < uint32(NUM_SUBSYSTEMS));
    if (index < uint32(NUM_SUBSYSTEMS))
        s_subSystems.m_counters[index] += amount;
}

int32 DebugTimeSubSystems::GetCounter(uint32 index)
{
    return index < uint32(NUM_SUBSYSTEMS) ? s_subSystems.m_counters[index] : 0;
}

void DebugTimeSubSystems::ZeroCounters()
{
    std::memset(s_subSystems.m_counters, 0, sizeof(s_subSystems.m_counters));
}

// --- Count record ----------------------------------------------------------------

DebugTimeCountRecord::DebugTimeCountRecord(const char* groupName, const char* name)
    : DebugTimeRecord(groupName, name, true), m_counts()
{
    NotifyCreated(this);
}

DebugTimeCountRecord::DebugTimeCountRecord(const char* groupName, const char* name, bool suppressCreatedHook)
    : DebugTimeRecord(groupName, name, true), m_counts()
{
    if (!suppressCreatedHook)
        NotifyCreated(this);
}

void DebugTimeCountRecord::AddCount(int32 n)
{
    m_counts.m_count += n;
}

void DebugTimeCountRecord::AddFrom(const DebugTimeRecord& other)
{
    other.AddTo(*this);
}

void DebugTimeCountRecord::AddTo(DebugTimeRecord& other) const
{
    DebugTimeRecord::AddTo(other);
    other.AddCount(m_counts.m_count);
}

void DebugTimeCountRecord::CountFrameUpdate()
{
    m_sum += m_thisFrame;
    m_counts.m_countSum += m_counts.m_count;
    m_counts.m_lastCount = m_counts.m_count;
    TakeLastFrameAndMaximum();
    if (m_counts.m_count > m_counts.m_maxCount)
        m_counts.m_maxCount = m_counts.m_count;
    ++m_framesSummed;
    m_counts.m_count = 0;
    if (m_framesSummed > kFramesPerAverage)
    {
        m_average = m_sum / m_framesSummed;
        m_counts.m_averageCount = m_counts.m_countSum / int32(m_framesSummed);
        m_sum = 0;
        m_counts.m_countSum = 0;
        m_framesSummed = 0;
    }
}

void DebugTimeCountRecord::FrameUpdate(bool isAutoUpdate)
{
    CheckAutoUpdate(isAutoUpdate);
    ApplyRequestedReset();
    CountFrameUpdate();
}

void DebugTimeCountRecord::ResetCountsNow()
{
    ResetBaseNow();
    std::memset(&m_counts, 0, sizeof(m_counts));
}

void DebugTimeCountRecord::Reset(bool force)
{
    if (force || m_autoUpdate)
        ResetCountsNow();
    else
        m_resetRequested = true;
}

// --- Sub-systems record ----------------------------------------------------------

DebugTimeSubSystemsRecord::DebugTimeSubSystemsRecord(const char* groupName, const char* name)
    : DebugTimeRecord(groupName, name, true), m_sub()
{
    NotifyCreated(this);
}

void DebugTimeSubSystemsRecord::Start()
{
    for (uint32 i = 0; i < uint32(DebugTimeSubSystems::NUM_SUBSYSTEMS); ++i)
        m_sub.m_values[i] -= DebugTimeSubSystems::GetCounter(i);
    m_start = int32(0u - ReadStamp());
}

void DebugTimeSubSystemsRecord::Stop()
{
    m_thisFrame += ReadStamp() + uint32(m_start);
    for (uint32 i = 0; i < uint32(DebugTimeSubSystems::NUM_SUBSYSTEMS); ++i)
        m_sub.m_values[i] += DebugTimeSubSystems::GetCounter(i);
}

void DebugTimeSubSystemsRecord::Restart()
{
    std::memset(m_sub.m_values, 0, sizeof(m_sub.m_values));
    m_start = int32(0u - ReadStamp());
}

void DebugTimeSubSystemsRecord::AddFrom(const DebugTimeRecord& other)
{
    other.AddTotalTo(*this);
}

void DebugTimeSubSystemsRecord::AddTotalTo(DebugTimeRecord& other) const
{
    DebugTimeRecord::AddTotalTo(other);
    if (DebugTimeSubSystemValues* values = other.GetSubSystemValues())
    {
        for (uint32 i = 0; i < uint32(DebugTimeSubSystems::NUM_SUBSYSTEMS); ++i)
            values->m_values[i] += m_sub.m_values[i];
    }
}

void DebugTimeSubSystemsRecord::FrameUpdate(bool isAutoUpdate)
{
    CheckAutoUpdate(isAutoUpdate);
    const uint32 span = m_thisFrame;
    m_sum += span;
    m_lastFrame = span;
    m_thisFrame = 0;
    for (uint32 i = 0; i < uint32(DebugTimeSubSystems::NUM_SUBSYSTEMS); ++i)
        m_sub.m_sums[i] += m_sub.m_values[i];
    if (span > m_maximum && span < uint32(kMaxSaneTicks))
    {
        m_maximum = span;
        std::memcpy(m_sub.m_atMaximum, m_sub.m_values, sizeof(m_sub.m_atMaximum));
    }
    ++m_framesSummed;
    if (m_framesSummed > kFramesPerAverage)
    {
        m_average = m_sum / m_framesSummed;
        for (uint32 i = 0; i < uint32(DebugTimeSubSystems::NUM_SUBSYSTEMS); ++i)
        {
            m_sub.m_averages[i] = m_sub.m_sums[i] / int32(m_framesSummed);
            m_sub.m_sums[i] = 0;
        }
        m_sum = 0;
        m_framesSummed = 0;
    }
    std::memset(m_sub.m_values, 0, sizeof(m_sub.m_values));
}

void DebugTimeSubSystemsRecord::Reset(bool force)
{
    // Acts at once: this record is turned over by the database itself and never
    // has a reset pending.
    KIV_UNUSED(force);
    ResetBaseNow();
    std::memset(&m_sub, 0, sizeof(m_sub));
}

// --- History record --------------------------------------------------------------

DebugTimeHistoryRecord::DebugTimeHistoryRecord(const char* groupName, const char* name, float x, float y,
                                               float z, float w)
    : DebugTimeCountRecord(groupName, name, true), m_historyCount(1), m_writeIndex(0), m_userWord(0)
{
    std::memset(m_historyTicks, 0, sizeof(m_historyTicks));
    std::memset(m_historyCounts, 0, sizeof(m_historyCounts));
    m_vector[0] = x;
    m_vector[1] = y;
    m_vector[2] = z;
    m_vector[3] = w;
    NotifyCreated(this);
}

void DebugTimeHistoryRecord::SetFrozen(bool frozen)
{
    s_frozen = frozen;
}

bool DebugTimeHistoryRecord::IsFrozen()
{
    return s_frozen;
}

void DebugTimeHistoryRecord::Start()
{
    if (!s_frozen)
        StartBase();
}

void DebugTimeHistoryRecord::Stop()
{
    if (!s_frozen)
        StopBase();
}

void DebugTimeHistoryRecord::AddCount(int32 n)
{
    if (!s_frozen)
        m_counts.m_count += n;
}

void DebugTimeHistoryRecord::FrameUpdate(bool isAutoUpdate)
{
    CheckAutoUpdate(isAutoUpdate);
    ApplyRequestedReset();
    if (s_frozen)
    {
        s_framesSinceUnfreeze = 0;
        return;
    }
    CountFrameUpdate();

    const uint32 frame = g_gameFrameCount;
    if (frame < s_lastGameFrameSeen)
    {
        s_lastGameFrameSeen = 0;
    }
    else if (frame > s_lastGameFrameSeen)
    {
        ++s_framesSinceUnfreeze;
        s_lastGameFrameSeen = frame;
    }
    if (s_framesSinceUnfreeze > kHistoryFramesToSettle)
    {
        if (m_historyCount < uint32(kMaxHistory))
            ++m_historyCount;
        m_writeIndex = (m_writeIndex + 1) % uint32(kMaxHistory);
        m_historyTicks[m_writeIndex] = m_lastFrame;
        m_historyCounts[m_writeIndex] = m_counts.m_lastCount;
    }
}

void DebugTimeHistoryRecord::Reset(bool force)
{
    KIV_UNUSED(force);
    m_historyCount = 1;
    m_writeIndex = 0;
    m_historyTicks[0] = 0;
    m_historyCounts[0] = 0;
    s_framesSinceUnfreeze = 0;
    s_lastGameFrameSeen = 0;
    DebugTimeCountRecord::Reset(true);
}

uint32 DebugTimeHistoryRecord::HistoryIndex(uint32 framesBack) const
{
    if (framesBack >= m_historyCount)
        framesBack = m_historyCount - 1;
    return (m_writeIndex + uint32(kMaxHistory) - framesBack) % uint32(kMaxHistory);
}

uint32 DebugTimeHistoryRecord::GetHistoryTicks(uint32 framesBack) const
{
    return m_historyTicks[HistoryIndex(framesBack)];
}

int32 DebugTimeHistoryRecord::GetHistoryCountValue(uint32 framesBack) const
{
    return m_historyCounts[HistoryIndex(framesBack)];
}

uint32 DebugTimeHistoryRecord::GetHistoryAverageTicks() const
{
    uint64 total = 0;
    for (uint32 i = 0; i < m_historyCount; ++i)
        total += m_historyTicks[HistoryIndex(i)];
    return uint32(total / m_historyCount);
}

int32 DebugTimeHistoryRecord::GetHistoryAverageCount() const
{
    int64 total = 0;
    for (uint32 i = 0; i < m_historyCount; ++i)
        total += m_historyCounts[HistoryIndex(i)];
    return int32(total / int64(m_historyCount));
}
} // namespace kiv
