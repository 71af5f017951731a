// The message data ring and its payload builders.
#include "kivWorld/MessageRing.h"

#include "kivObjects/Instance.h"
#include "kivSys/Assert.h"
#include "kivSys/GameFrame.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
alignas(16) uint8 s_ring[State::kRingBytes];
uint32 s_cursor = 0;          // offset of the next free byte
uint32 s_allocated = 0;       // bytes handed out in the frame of the last allocation
uint32 s_span = 0;            // ring bytes this frame's payloads cover, skipped tail included
uint32 s_lastFrame = 0;
bool s_anyFrame = false;
uint32 s_peak = 0;
uint32 s_peakFrame = 0;
uint64 s_peakSum = 0;
uint64 s_allocatedSum = 0;
uint32 s_refused = 0;
State::PausedQuery s_paused = nullptr;

// The instances' default query answers (positions, matrices) go into the ring.
struct RingForInstanceAnswers
{
    RingForInstanceAnswers() { Instance::SetMessageDataAllocator(&State::Allocate); }
} s_ringForInstanceAnswers;

TraceLog& RingLog()
{
    static TraceLog s_log("MessageRing", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

template <class T>
void Put(void* record, uint32 offset, T value)
{
    std::memcpy(static_cast<uint8*>(record) + offset, &value, sizeof(T));
}

void PutVector(void* record, uint32 offset, const Vector3* v)
{
    if (v)
        std::memcpy(static_cast<uint8*>(record) + offset, v, 16);
    else
        std::memset(static_cast<uint8*>(record) + offset, 0, 16);
}
} // namespace

void* State::Allocate(uint32 size)
{
    KIV_ASSERT_MSG(size > 0 && size < kRingBytes - 3, "size > 0 && size < (32768) - 3");
    if (size == 0 || size >= kRingBytes - 3)
        return nullptr;
    KIV_ASSERT_MSG(!s_paused || !s_paused(),
                   "(!(((&gameTrackerX))->gameMode == GTF_MODE_PAUSE) || (((&gameTrackerX)->gameFlags) & "
                   "0x40000000UL)) || (((&gameTrackerX)->gameFlags) & 0x20000000UL)");
    size = (size + 15u) & ~15u;
    const uint32 frame = g_gameFrameCount;
    if (!s_anyFrame || frame != s_lastFrame)
    {
        if (s_allocated > s_peak || frame - s_peakFrame > kPeakFrames)
        {
            s_peak = s_allocated;
            s_peakFrame = frame;
        }
        s_lastFrame = frame;
        s_anyFrame = true;
        s_peakSum += s_peak;
        s_allocated = 0;
        s_span = 0;
    }
    // Where the record goes: at the cursor, or at the ring's start when it
    // does not fit before the end (the tail is skipped).
    const bool wraps = s_cursor + size > kRingBytes;
    const uint32 at = wraps ? 0u : s_cursor;
    const uint32 skipped = wraps && s_span != 0 ? kRingBytes - s_cursor : 0u;
    if (uint64(s_span) + skipped + size > kRingBytes)
    {
        // It would reach a payload handed out in this frame, still to be read.
        ++s_refused;
        TraceLogPrintf(RingLog().GetIndex(), "Message payload of %u bytes refused: %u bytes already in this frame\n",
                       size, s_allocated);
        KIV_ASSERT_MSG(false, "gCircAllocAllocated < (32768)");
        return nullptr;
    }
    s_span += skipped + size;
    s_allocated += size;
    s_allocatedSum += size;
    s_cursor = at + size;
    if (s_cursor == kRingBytes)
        s_cursor = 0;
    return s_ring + at;
}

bool State::CanAllocate(uint32 size)
{
    const uint32 now = (s_anyFrame && g_gameFrameCount == s_lastFrame) ? s_allocated : 0u;
    return uint64(size) + now < kRingBytes;
}

void* State::GetMessageData(uint32 data)
{
    KIV_ASSERT_MSG(data != 0, "dataIn != 0");
    return reinterpret_cast<void*>(uintptr_t(data));
}

void State::SetPausedQuery(PausedQuery query)
{
    s_paused = query;
}

uint32 State::GetAllocatedThisFrame()
{
    return s_allocated;
}

uint32 State::GetPeak()
{
    return s_peak;
}

uint32 State::GetPeakFrame()
{
    return s_peakFrame;
}

uint32 State::GetRefusedCount()
{
    return s_refused;
}

const uint8* State::GetRingStart()
{
    return s_ring;
}

void State::Reset()
{
    s_cursor = s_allocated = s_span = s_lastFrame = 0;
    s_anyFrame = false;
    s_peak = s_peakFrame = 0;
    s_peakSum = s_allocatedSum = 0;
    s_refused = 0;
}

namespace MessagePayload
{
void* PackTwoWords(uint32 a1, uint32 a2)
{
    void* r = State::Allocate(8);
    if (r)
    {
        Put(r, 0, a1);
        Put(r, 4, a2);
    }
    return r;
}

void* PackFourWords(uint32 a1, uint32 a2, uint32 a3, uint32 a4)
{
    void* r = State::Allocate(16);
    if (r)
    {
        Put(r, 0, a1);
        Put(r, 4, a2);
        Put(r, 8, a3);
        Put(r, 12, a4);
    }
    return r;
}

void* PackVector(float x, float y, float z)
{
    void* r = State::Allocate(16);
    if (r)
    {
        Put(r, 0, x);
        Put(r, 4, y);
        Put(r, 8, z);
    }
    return r;
}

void* PackVectorCopy(const Vector3* v)
{
    void* r = State::Allocate(16);
    if (r)
        PutVector(r, 0, v);
    return r;
}

void* PackMatrix(const Matrix* m)
{
    KIV_ASSERT_MSG(m, "pMatrix");
    if (!m)
        return nullptr;
    void* r = State::Allocate(64);
    if (r)
        std::memcpy(r, m, 64);
    return r;
}

void* PackEventData(float a1, float a2, uint32 a3, uint32 a4, uint32 a5)
{
    void* r = State::Allocate(24);
    if (r)
    {
        Put(r, 0, a1);
        Put(r, 4, a2);
        Put(r, 8, a3);
        Put(r, 12, a5);
        Put(r, 16, a4);
    }
    return r;
}

void* PackInteractData(uint32 a1, uint32 a2, uint32 a3, float a4, uint32 a5, uint32 a6)
{
    void* r = State::Allocate(24);
    if (r)
    {
        Put(r, 0, a4);
        Put(r, 4, a1);
        Put(r, 8, a2);
        Put(r, 12, a3);
        Put(r, 16, a5);
        Put(r, 20, a6);
    }
    return r;
}

void* PackHandleData(const Instance* a1, uint32 a2, uint32 a3)
{
    void* r = State::Allocate(16);
    if (r)
    {
        const InstanceHandle h = a1 ? a1->GetHandle() : InstanceHandle();
        Put(r, 0, h.m_index);
        Put(r, 4, h.m_uniqueId);
        Put(r, 8, a2);
        Put(r, 12, a3);
    }
    return r;
}

void* PackSevenWords(uint32 a1, uint32 a2, uint32 a3, uint32 a4, uint32 a5, uint32 a6, uint32 a7)
{
    void* r = State::Allocate(28);
    if (r)
    {
        const uint32 words[7] = {a1, a2, a3, a4, a5, a6, a7};
        std::memcpy(r, words, sizeof(words));
    }
    return r;
}

void* PackWordAndVector(uint32 a1, const Vector3* a2)
{
    void* r = State::Allocate(32);
    if (r)
    {
        Put(r, 0, a1);
        PutVector(r, 16, a2);
    }
    return r;
}

void* PackMotionData(float a1, float a2, float a3, float a4, float a5, float a6, float a7)
{
    void* r = State::Allocate(48);
    if (r)
    {
        Put(r, 0, a1);
        Put(r, 4, a2);
        Put(r, 8, a3);
        Put(r, 12, a7);
        Put(r, 16, a4);
        Put(r, 20, a5);
        Put(r, 24, a6);
        Put(r, 28, 0u);
        std::memset(static_cast<uint8*>(r) + 32, 0, 16);
    }
    return r;
}

void* PackTwoVectors(uint32 a1, uint32 a2, const Vector3* a3, uint32 a4, uint32 a5, const Vector3* a6)
{
    void* r = State::Allocate(48);
    if (r)
    {
        PutVector(r, 0, a3);
        PutVector(r, 16, a6);
        Put(r, 32, a1);
        Put(r, 36, a2);
        Put(r, 40, a4);
        Put(r, 44, a5);
    }
    return r;
}

void* PackPlayerData(uint16 a1, const Vector3* a2, uint16 a3, uint16 a4, uint16 a5, uint16 a6, uint32 a7)
{
    void* r = State::Allocate(64);
    if (r)
    {
        Put(r, 0, a1);
        Put(r, 2, a4);
        Put(r, 4, a3);
        Put(r, 6, a5);
        Put(r, 8, a6);
        PutVector(r, 16, a2);
        Put(r, 48, a7);
    }
    return r;
}

void* PackHealthData(uint32 a1, uint32 a2, uint32 a3, uint32 a4, const Vector3* a5, const Vector3* a6, float a7,
                     float a8, uint32 a9, uint32 a10)
{
    void* r = State::Allocate(64);
    if (r)
    {
        Put(r, 0, a2);
        Put(r, 4, a1);
        Put(r, 8, a3);
        Put(r, 12, a4);
        PutVector(r, 16, a5);
        PutVector(r, 32, a6);
        Put(r, 48, a7);
        Put(r, 52, a8);
        Put(r, 56, a9);
        Put(r, 60, a10);
    }
    return r;
}

void* PackHitData(uint32 a1, float a2, float a3, float a4, uint32 a5, uint32 a6, uint16 a7, uint16 a8, uint32 a9,
                  const float* a10to16, uint32 a17, uint32 a18)
{
    void* r = State::Allocate(68);
    if (r)
    {
        Put(r, 0, a1);
        Put(r, 4, a9);
        for (uint32 i = 0; i < 7; ++i)
            Put(r, 8 + 4 * i, a10to16 ? a10to16[i] : 0.0f);
        Put(r, 36, a2);
        Put(r, 40, a3);
        Put(r, 44, a4);
        Put(r, 48, a5);
        Put(r, 52, a6);
        Put(r, 56, a7);
        Put(r, 58, a8);
        Put(r, 60, a17);
        Put(r, 64, a18);
    }
    return r;
}

void* SetMessageScratch(uint32 a1, Instance* instance, const Vector3* v3, const Vector3* v4, const Vector3* v5,
                        const Vector3* v6, uint32 value)
{
    alignas(16) static uint8 s_scratch[80];
    if (v3)
        PutVector(s_scratch, 0, v3);
    else if (instance)
        std::memcpy(s_scratch, &instance->position, 16);
    else
        PutVector(s_scratch, 0, nullptr);
    PutVector(s_scratch, 16, v4);
    PutVector(s_scratch, 32, v5);
    PutVector(s_scratch, 48, v6);
    Put(s_scratch, 64, uint32(uintptr_t(instance)));
    Put(s_scratch, 68, value);
    Put(s_scratch, 72, a1);
    return s_scratch;
}
} // namespace MessagePayload
} // namespace kiv
