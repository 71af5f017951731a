#include "kivSys/DebugTimer.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimeGroup.h"
#include "kivSys/RCObject.h"
#include "kivSys/SystemClock.h"

#include <cstring>

namespace kiv
{
namespace
{
DebugTimeRecord::RecordHook s_createdHook = nullptr;
DebugTimeRecord::RecordHook s_destroyedHook = nullptr;

// Texts that live in an engine heap may be freed by their owner while the record
// still shows them, so those are copied; static texts are used in place.
const char* AdoptName(const char* name, bool& owned)
{
    owned = false;
    if (!name)
        return nullptr;
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (!heap || !heap->InAddressSpace(name))
        return name;
    const uint32 size = uint32(std::strlen(name)) + 1;
    char* copy = static_cast<char*>(KIV_ALLOC(heap, size, kMemTagDebug));
    if (!copy)
        return name; // keep the caller's text rather than lose the name
    std::memcpy(copy, name, size);
    owned = true;
    return copy;
}

void ReleaseName(const char* name, bool owned)
{
    if (owned)
        KIV_FREE(Alloc::GetDefaultAllocator(), const_cast<char*>(name));
}
} // namespace

DebugTimeRecord::DebugTimeRecord(const char* groupName, const char* name, bool suppressCreatedHook)
    : m_name(nullptr), m_handleSlot(0), m_group(nullptr), m_framesSummed(0), m_sampleIndex(0), m_depth(0),
      m_autoUpdate(true), m_resetRequested(false), m_start(0), m_thisFrame(0), m_lastFrame(0), m_sum(0),
      m_average(0), m_maximum(0), m_peakAverage(0), m_prev(nullptr), m_next(nullptr), m_ownsName(false)
{
    std::memset(m_samples, 0, sizeof(m_samples));
    KIV_ASSERT(m_name == 0);
    m_name = AdoptName(name, m_ownsName);

    m_group = DebugTimeGroup::FindOrCreate(groupName);
    if (m_group)
    {
        m_group->AddRef();
        m_group->LinkRecord(this);
    }
    if (!suppressCreatedHook)
        NotifyCreated(this);
}

DebugTimeRecord::~DebugTimeRecord()
{
    if (s_destroyedHook)
        s_destroyedHook(this);
    KIV_ASSERT(m_group != 0);
    if (m_group)
        m_group->UnlinkRecord(this);

    KIV_ASSERT(m_name != 0);
    ReleaseName(m_name, m_ownsName);
    m_name = nullptr;
    m_ownsName = false;

    if (m_group)
    {
        m_group->Release();
        m_group = nullptr;
    }
    // The display code may have given the record a handle-table entry.
    if (m_handleSlot != 0)
    {
        if (HandleData* entry = HandleData::GetEntry(m_handleSlot))
            entry->Release();
        m_handleSlot = 0;
    }
}

void DebugTimeRecord::NotifyCreated(DebugTimeRecord* record)
{
    if (s_createdHook)
        s_createdHook(record);
}

void DebugTimeRecord::SetCreatedHook(RecordHook hook)
{
    s_createdHook = hook;
}

void DebugTimeRecord::SetDestroyedHook(RecordHook hook)
{
    s_destroyedHook = hook;
}

void DebugTimeRecord::StartBase()
{
    const uint16 oldDepth = m_depth++;
    if (oldDepth == 0 || oldDepth == 0xFFFF)
        m_start = int32(0u - ReadStamp());
}

void DebugTimeRecord::StopBase()
{
    if (--m_depth == 0)
        m_thisFrame += ReadStamp() + uint32(m_start);
}

void DebugTimeRecord::RestartBase()
{
    m_depth = 0;
    m_start = int32(0u - ReadStamp());
    m_thisFrame = 0;
}

void DebugTimeRecord::Start()
{
    StartBase();
}

void DebugTimeRecord::Stop()
{
    StopBase();
}

void DebugTimeRecord::AddCount(int32 n)
{
    KIV_UNUSED(n);
}

void DebugTimeRecord::Restart()
{
    RestartBase();
}

void DebugTimeRecord::AddFrom(const DebugTimeRecord& other)
{
    m_thisFrame += other.m_thisFrame;
}

void DebugTimeRecord::AddTo(DebugTimeRecord& other) const
{
    other.m_thisFrame += m_thisFrame;
}

void DebugTimeRecord::AddTotalTo(DebugTimeRecord& other) const
{
    other.m_thisFrame += m_thisFrame;
}

DebugTimeCounts* DebugTimeRecord::GetCounts()
{
    return nullptr;
}

const DebugTimeCounts* DebugTimeRecord::GetCounts() const
{
    return nullptr;
}

DebugTimeSubSystemValues* DebugTimeRecord::GetSubSystemValues()
{
    return nullptr;
}

DebugTimeHistoryRecord* DebugTimeRecord::GetHistory()
{
    return nullptr;
}

const DebugTimeHistoryRecord* DebugTimeRecord::GetHistory() const
{
    return nullptr;
}

void DebugTimeRecord::CheckAutoUpdate(bool isAutoUpdate) const
{
    KIV_ASSERT((isAutoUpdate && m_autoUpdate) || (!isAutoUpdate && !m_autoUpdate));
}

void DebugTimeRecord::ApplyRequestedReset()
{
    if (m_resetRequested)
    {
        m_resetRequested = false;
        Reset(true);
    }
}

void DebugTimeRecord::TakeLastFrameAndMaximum()
{
    m_lastFrame = m_thisFrame;
    m_thisFrame = 0;
    // A huge frame is a stall (debugger, loading), not a measurement worth keeping.
    if (m_lastFrame > m_maximum && m_lastFrame < uint32(kMaxSaneTicks))
        m_maximum = m_lastFrame;
}

void DebugTimeRecord::FrameUpdate(bool isAutoUpdate)
{
    CheckAutoUpdate(isAutoUpdate);
    ApplyRequestedReset();
    TakeLastFrameAndMaximum();
    m_samples[m_sampleIndex] = m_lastFrame;
    m_sampleIndex = uint16((m_sampleIndex + 1) % kNumSamples);
    // Summed in 64 bits: 32 samples of a few hundred million ticks overflow 32.
    uint64 total = 0;
    for (uint32 i = 0; i < kNumSamples; ++i)
        total += m_samples[i];
    m_average = uint32(total / kNumSamples);
    if (m_average > m_peakAverage)
        m_peakAverage = m_average;
    m_depth = 0;
}

void DebugTimeRecord::ResetBaseNow()
{
    m_maximum = 0;
    m_peakAverage = 0;
    m_average = 0;
    m_thisFrame = 0;
    m_lastFrame = 0;
    std::memset(m_samples, 0, sizeof(m_samples));
    m_sampleIndex = 0;
}

void DebugTimeRecord::Reset(bool force)
{
    if (force || m_autoUpdate)
        ResetBaseNow();
    else
        m_resetRequested = true;
}

void DebugTimeRecord::AddMicroseconds(uint32 microseconds)
{
    static const uint32 s_ticksPerMicro = SystemClock::GetTicksPerMicrosecond();
    m_thisFrame += microseconds * s_ticksPerMicro;
}

uint32 DebugTimeRecord::GetSample(uint32 framesBack) const
{
    if (framesBack >= kNumSamples)
        framesBack = kNumSamples - 1;
    // The newest sample sits just before the next write position.
    return m_samples[(m_sampleIndex + kNumSamples - 1 - framesBack) % kNumSamples];
}
} // namespace kiv
