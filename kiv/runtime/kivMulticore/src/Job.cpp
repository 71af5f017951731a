#include "kivMulticore/Job.h"

#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
namespace
{
bool IsAligned16(uint32 value)
{
    return (value & 0x0F) == 0;
}
} // namespace

Job::Job()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_ready = -1;
}

void Job::CopyFrom(const Job& other)
{
    // The fixed fields end where the slots begin.
    std::memcpy(static_cast<void*>(this), &other, offsetof(Job, m_slots));
    const uint32 inputs = other.m_inputCount <= uint32(kMaxInputSourcesAndUserData) ? other.m_inputCount : 0;
    uint32 userData = other.m_userDataCount <= uint32(kMaxInputSourcesAndUserData) ? other.m_userDataCount : 0;
    if (inputs + userData > uint32(kMaxInputSourcesAndUserData))
        userData = uint32(kMaxInputSourcesAndUserData) - inputs;
    std::memcpy(m_slots, other.m_slots, inputs * sizeof(Slot));
    const uint32 firstUserSlot = uint32(kMaxInputSourcesAndUserData) - userData;
    std::memcpy(m_slots + firstUserSlot, other.m_slots + firstUserSlot, userData * sizeof(Slot));
}

void Job::AddInput(const void* buffer, uint32 sizeInBytes)
{
    KIV_ASSERT_MSG(buffer || (sizeInBytes == 0), "buffer || (sizeInBytes==0)");
    KIV_ASSERT_MSG(IsAligned16(uint32(reinterpret_cast<uintptr_t>(buffer))), "!((uint32)buffer & 0x0F)");
    KIV_ASSERT_MSG(IsAligned16(sizeInBytes), "!((uint32)sizeInBytes & 0x0F)");
    const bool room = m_userDataCount + m_inputCount < uint32(kMaxInputSourcesAndUserData);
    KIV_ASSERT_MSG(room, "m_userDataCount + m_inputCount < kMaxInputSourcesAndUserData");
    if (!room)
        return;
    m_slots[m_inputCount].m_input.m_buffer = buffer;
    m_slots[m_inputCount].m_input.m_size = sizeInBytes;
    ++m_inputCount;
}

void Job::AddUserData(uint64 value)
{
    const bool room = m_userDataCount + m_inputCount < uint32(kMaxInputSourcesAndUserData);
    KIV_ASSERT_MSG(room, "m_userDataCount + m_inputCount < kMaxInputSourcesAndUserData");
    if (!room)
        return;
    m_slots[kMaxInputSourcesAndUserData - 1 - m_userDataCount].m_userData = value;
    ++m_userDataCount;
}

void Job::AddCache(const void* buffer, uint32 sizeInBytes)
{
    KIV_ASSERT_MSG(IsAligned16(uint32(reinterpret_cast<uintptr_t>(buffer))), "!((uint32)buffer & 0x0F)");
    const bool room = m_cacheCount < uint32(kMaxCacheSources);
    KIV_ASSERT_MSG(room, "m_cacheCount < kMaxCacheSources");
    KIV_ASSERT_MSG(buffer || (sizeInBytes == 0), "buffer || (sizeInBytes==0)");
    if (!room)
        return;
    m_cacheSources[m_cacheCount].m_buffer = buffer;
    m_cacheSources[m_cacheCount].m_size = sizeInBytes;
    ++m_cacheCount;
}

void Job::SetOutput(void* buffer, uint32 sizeInBytes)
{
    KIV_ASSERT_MSG(IsAligned16(uint32(reinterpret_cast<uintptr_t>(buffer))), "!((uint32)buffer & 0x0F)");
    KIV_ASSERT_MSG(IsAligned16(sizeInBytes), "!((uint32)sizeInBytes & 0x0F)");
    m_outputBuffer = buffer;
    m_outputSize = sizeInBytes;
}

} // namespace kiv
