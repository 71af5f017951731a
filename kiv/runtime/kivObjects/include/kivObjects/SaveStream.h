#pragma once
// kiv::SaveWriter / kiv::SaveReader: the byte streams that savable components
// write their state into and read it back from. Little-endian, packed. A
// writer in counting mode only adds up the length, so a save is two passes:
// count, then write into a buffer of exactly that size. A write or read that
// does not fit answers false and moves nothing.

#include "kivSys/Types.h"

#include <cstring>

namespace kiv
{
class SaveWriter
{
public:
    // Counting writer: no buffer, unlimited.
    SaveWriter() : m_buffer(nullptr), m_capacity(0xFFFFFFFFu), m_position(0), m_counting(true) {}
    SaveWriter(void* buffer, uint32 capacity)
        : m_buffer(static_cast<uint8*>(buffer)), m_capacity(capacity), m_position(0), m_counting(false)
    {
    }

    bool WriteBytes(const void* data, uint32 size)
    {
        if (size > m_capacity - m_position)
            return false;
        if (!m_counting && size)
            std::memcpy(m_buffer + m_position, data, size);
        m_position += size;
        return true;
    }
    template <class T>
    bool Write(T value)
    {
        return WriteBytes(&value, sizeof(T));
    }

    uint32 GetPosition() const { return m_position; }
    bool IsCounting() const { return m_counting; }

private:
    uint8* m_buffer;
    uint32 m_capacity;
    uint32 m_position;
    bool m_counting;
};

class SaveReader
{
public:
    SaveReader(const void* buffer, uint32 capacity)
        : m_buffer(static_cast<const uint8*>(buffer)), m_capacity(capacity), m_position(0)
    {
    }

    bool ReadBytes(void* out, uint32 size)
    {
        if (size > m_capacity - m_position)
            return false;
        if (size)
            std::memcpy(out, m_buffer + m_position, size);
        m_position += size;
        return true;
    }
    template <class T>
    bool Read(T& out)
    {
        return ReadBytes(&out, sizeof(T));
    }

    uint32 GetPosition() const { return m_position; }
    uint32 GetRemaining() const { return m_capacity - m_position; }

private:
    const uint8* m_buffer;
    uint32 m_capacity;
    uint32 m_position;
};
} // namespace kiv
