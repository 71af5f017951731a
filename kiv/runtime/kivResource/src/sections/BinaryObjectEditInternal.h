#pragma once
// What the two halves of live edit share: the bounded reader of a message's
// fields and the resource of the message being applied.

#include "kivSys/Types.h"

#include <cstring>

namespace kiv
{
namespace BinaryObjectEdit
{
// Reads a payload's fields in order; a read past the end marks it failed and
// yields 0, so a short message is detected once, after its fields are read.
struct EditReader
{
    const uint8* m_at;
    uint32 m_left;
    bool m_ok;

    EditReader(const uint8* at, uint32 left) : m_at(at), m_left(left), m_ok(true) {}
    bool Take(void* out, uint32 bytes)
    {
        if (!m_ok || bytes > m_left)
        {
            m_ok = false;
            std::memset(out, 0, bytes);
            return false;
        }
        std::memcpy(out, m_at, bytes);
        m_at += bytes;
        m_left -= bytes;
        return true;
    }
    uint32 U32()
    {
        uint32 v;
        Take(&v, 4);
        return v;
    }
    uint16 U16()
    {
        uint16 v;
        Take(&v, 2);
        return v;
    }
    uint8 U8()
    {
        uint8 v;
        Take(&v, 1);
        return v;
    }
    // Text ended by its terminator within the payload; null (and failed) otherwise.
    const char* Text()
    {
        const void* end = m_ok ? std::memchr(m_at, 0, m_left) : nullptr;
        if (!end)
        {
            m_ok = false;
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(m_at);
        const uint32 n = uint32(static_cast<const uint8*>(end) - m_at) + 1;
        m_at += n;
        m_left -= n;
        return text;
    }
};

// Checks a SetRTResourceObject message (whole message, `length` bytes) for a
// batch's validation pass: its resource has a binary object and its
// reference resolves.
bool CheckReference(const uint8* message, uint32 length);

// The resource id of the message being applied (0 between messages).
uint32 GetCurrentResourceId();
void SetCurrentResourceId(uint32 id);
} // namespace BinaryObjectEdit
} // namespace kiv
