#include "kivSys/StringHash.h"

namespace kiv
{
uint32 StringHash(const char* text)
{
    uint32 h = 0;
    if (!text)
        return h;
    for (const char* p = text; *p; ++p)
    {
        const int32 c = static_cast<int8>(*p);
        h ^= (h << 5) + (h >> 2) + uint32(c);
    }
    return h;
}

uint32 HashStringNoCase(const char* text, uint32 seed)
{
    uint32 h = seed;
    if (!text)
        return h;
    for (const char* p = text; *p; ++p)
    {
        uint8 b = uint8(*p);
        if (b >= 'A' && b <= 'Z')
            b = uint8(b + 32);
        const int32 c = static_cast<int8>(b);
        h ^= (h << 5) + (h >> 2) + uint32(c);
    }
    return h;
}

namespace
{
struct CrcTable
{
    uint32 m_entries[256];
    CrcTable()
    {
        for (uint32 i = 0; i < 256; ++i)
        {
            uint32 c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
            m_entries[i] = c;
        }
    }
};
} // namespace

uint32 CRC32(const void* buffer, uint32 length)
{
    // Built on the first call (thread-safe local static).
    static const CrcTable s_table;
    const uint8* p = static_cast<const uint8*>(buffer);
    uint32 crc = 0xFFFFFFFFu;
    for (uint32 i = 0; i < length; ++i)
        crc = (crc << 8) ^ s_table.m_entries[(crc >> 24) ^ p[i]];
    return ~crc;
}
} // namespace kiv
