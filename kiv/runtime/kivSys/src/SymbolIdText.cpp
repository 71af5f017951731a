#include "kivSys/SymbolIdText.h"

#include "kivSys/Alloc.h"
#include "kivSys/DebugPrintf.h"

#include <string.h>

namespace kiv
{
namespace
{
// Reads a decimal number of at most 9 digits (enough for every valid id or
// count) at `p`, optionally negative. False when there is no digit or too many.
bool ReadNumber(const char*& p, const char* end, int32* value)
{
    bool negative = false;
    if (p < end && *p == '-')
    {
        negative = true;
        ++p;
    }
    int32 v = 0;
    int digits = 0;
    while (p < end && *p >= '0' && *p <= '9')
    {
        if (++digits > 9)
            return false;
        v = v * 10 + (*p - '0');
        ++p;
    }
    if (digits == 0)
        return false;
    *value = negative ? -v : v;
    return true;
}

const char* LineEnd(const char* p, const char* end)
{
    while (p < end && *p != '\n')
        ++p;
    return p;
}

bool StartsWith(const char* s, const char* prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

Allocator* IdTextHeap()
{
    return Alloc::GetDefaultAllocator();
}
} // namespace

SymbolIdText::SymbolIdText() : m_buffer(nullptr), m_names(nullptr), m_maxId(0), m_count(0), m_rejected(0)
{
}

SymbolIdText::~SymbolIdText()
{
    Clear();
}

void SymbolIdText::Clear()
{
    if (m_buffer)
        IdTextHeap()->Free(m_buffer);
    if (m_names)
        IdTextHeap()->Free(m_names);
    m_buffer = nullptr;
    m_names = nullptr;
    m_maxId = 0;
    m_count = 0;
    m_rejected = 0;
}

const char* SymbolIdText::GetName(uint32 id) const
{
    if (id == 0 || id > m_maxId || !m_names || !m_names[id])
        return "";
    return m_names[id];
}

bool SymbolIdText::Parse(const char* path, const char* text, uint32 size)
{
    Clear();
    if (!text && size != 0)
        size = 0;
    const uint32 tag = SymbolManager::GetMemTag();
    m_buffer = static_cast<char*>(KIV_ALLOC(IdTextHeap(), size + 1, tag));
    if (!m_buffer)
    {
        DebugPrintf("SymbolManager: no memory for id file %s (%u bytes)", path, size);
        return false;
    }
    if (size)
        memcpy(m_buffer, text, size);
    m_buffer[size] = 0;

    const char* p = m_buffer;
    const char* end = m_buffer + size;
    int32 maxId = 0;
    int32 count = 0;
    bool headerOk = ReadNumber(p, end, &maxId) && p < end && *p++ == ',' && ReadNumber(p, end, &count);
    if (!headerOk || maxId < 0 || count < 0 || uint32(maxId) > kMaxId)
    {
        DebugPrintf("SymbolManager: %s has no valid header \"maxId,count\" (ids 0..%u); file ignored", path, kMaxId);
        Clear();
        return false;
    }
    m_maxId = uint32(maxId);
    m_count = uint32(count);
    m_names = static_cast<const char**>(KIV_ALLOC(IdTextHeap(), (m_maxId + 1) * sizeof(const char*), tag));
    if (!m_names)
    {
        DebugPrintf("SymbolManager: no memory for the %u ids of %s", m_maxId, path);
        Clear();
        return false;
    }
    memset(m_names, 0, (m_maxId + 1) * sizeof(const char*));

    p = LineEnd(p, end);
    uint32 line = 1;
    for (uint32 n = 0; n < m_count; ++n)
    {
        if (p < end)
            ++p; // past the line feed
        if (p >= end)
        {
            DebugPrintf("SymbolManager: %s ends after %u of %u entries", path, n, m_count);
            break;
        }
        ++line;
        char* lineStart = const_cast<char*>(p);
        char* lineEnd = const_cast<char*>(LineEnd(p, end));
        p = lineEnd;

        const char* q = lineStart;
        int32 id = 0;
        if (!ReadNumber(q, lineEnd, &id) || q >= lineEnd || *q != ',')
        {
            DebugPrintf("SymbolManager: %s line %u: expected \"id,name\"; line skipped", path, line);
            ++m_rejected;
            continue;
        }
        if (id < 1 || uint32(id) > m_maxId)
        {
            DebugPrintf("SymbolManager: %s line %u: id %d outside 1..%u; line skipped", path, line, id, m_maxId);
            ++m_rejected;
            continue;
        }
        if (m_names[id])
        {
            DebugPrintf("SymbolManager: %s line %u: id %d listed twice; line skipped", path, line, id);
            ++m_rejected;
            continue;
        }
        // The name runs to the next comma, carriage return or line end.
        char* name = const_cast<char*>(q) + 1;
        char* nameEnd = name;
        while (nameEnd < lineEnd && *nameEnd != ',' && *nameEnd != '\r')
            ++nameEnd;
        *nameEnd = 0;

        if (StartsWith(name, "zplacement") || StartsWith(name, "zimf"))
            continue;
        if (!strchr(name, '\\'))
        {
            if (char* colon = strrchr(name, ':'))
                name = colon + 1;
        }
        if (*name)
            m_names[id] = name;
    }
    return true;
}
} // namespace kiv
