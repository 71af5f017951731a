#include "kivResource/IdMap.h"

#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
IdMap* s_pHead;
uint32 s_numIdMapsLoaded;
IdMap::ToolLinkQuery s_toolLinkQuery;

// The map's bookkeeping (pointers, counts, the pair table) beside its two
// blocks, as the size report counts it.
const uint32 kFixedStateSize = 325;
const char kLinkFormat[] = "$<Link Caption=\"%s\" Category=\"vuv\" DATID=\"%s\"/>$";
// Names longer than this are cut in the texts built from them.
const uint32 kNameBuffer = 1024;

uint32 IdMapTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/IDMAP");
    return s_tag;
}

Allocator* IdMapHeap()
{
    return Alloc::GetDefaultHeapAllocator();
}

bool IsPrintable(char c)
{
    return c >= 32 && c <= 126;
}

// Reads a decimal number of at least one digit at `p`; false when there is
// none or it does not fit in 32 bits.
bool ReadNumber(const char*& p, const char* end, uint32& out)
{
    uint64 value = 0;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9')
    {
        value = value * 10 + uint64(*p - '0');
        if (value > 0xFFFFFFFFull)
            return false;
        ++p;
    }
    out = uint32(value);
    return p != start;
}

// One line of the text: [begin, end) without its line break; `next` is the
// start of the following line.
struct Line
{
    const char* begin;
    const char* end;
    const char* next;
};

Line NextLine(const char* p, const char* textEnd)
{
    Line line = {p, p, p};
    while (line.end < textEnd && *line.end != '\r' && *line.end != '\n')
        ++line.end;
    line.next = line.end;
    if (line.next < textEnd && *line.next == '\r')
        ++line.next;
    if (line.next < textEnd && *line.next == '\n')
        ++line.next;
    return line;
}

bool StartsWith(const char* begin, const char* end, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return size_t(end - begin) >= n && std::memcmp(begin, prefix, n) == 0;
}

// An entry line taken apart: the id and the name as stored (cut after its last
// colon when it has no backslash).
enum EntryResult
{
    kEntryName,
    kEntrySkipped,  // a placement line, or an empty name: no name, no complaint
    kEntryRejected, // malformed
};

EntryResult ReadEntry(const Line& line, uint32 maxId, uint32& id, const char*& nameBegin, const char*& nameEnd,
                      const char*& why)
{
    const char* p = line.begin;
    if (!ReadNumber(p, line.end, id) || p >= line.end || *p != ',')
    {
        why = "no id and comma";
        return kEntryRejected;
    }
    if (id == 0 || id > maxId)
    {
        why = "id outside 1..max id";
        return kEntryRejected;
    }
    nameBegin = ++p;
    while (p < line.end && *p != ',')
        ++p;
    nameEnd = p;
    if (StartsWith(nameBegin, nameEnd, "zplacement") || StartsWith(nameBegin, nameEnd, "zimf"))
        return kEntrySkipped;
    const char* lastColon = nullptr;
    bool backslash = false;
    for (const char* c = nameBegin; c < nameEnd; ++c)
    {
        if (!IsPrintable(*c))
        {
            why = "a name character outside printable ASCII";
            return kEntryRejected;
        }
        if (*c == ':')
            lastColon = c;
        else if (*c == '\\')
            backslash = true;
    }
    if (lastColon && !backslash)
        nameBegin = lastColon + 1;
    return nameBegin < nameEnd ? kEntryName : kEntrySkipped;
}

// snprintf that cuts without complaint: the texts built here have fixed
// limits, and a name too long for them is cut on purpose.
void FormatCut(char* out, uint32 capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FormatCut(char* out, uint32 capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, capacity, format, args);
    va_end(args);
}

struct PairCount
{
    uint16 pair; // first * 256 + second
    uint16 count;
};
} // namespace

IdMap::IdMap()
    : m_pText(nullptr), m_textSize(0), m_pNames(nullptr), m_numSlots(0), m_maxId(0), m_lineCount(0), m_numNames(0),
      m_numRejected(0), m_created(false), m_linked(false), m_pPrev(nullptr), m_pNext(nullptr)
{
    std::memset(m_pairs, 0, sizeof(m_pairs));
}

IdMap::~IdMap()
{
    Free();
}

IdMap* IdMap::Create()
{
    IdMap* map = KIV_NEW(IdMap, IdMapTag());
    if (map)
        map->m_created = true;
    return map;
}

void IdMap::Destroy(IdMap* map)
{
    KIV_DELETE(map);
}

bool IdMap::Load(const char* fileName)
{
    Free();
    m_numRejected = 0;
    uint32 size = 0;
    m_pText = g_pFS && fileName ? reinterpret_cast<char*>(LoadFile(fileName, IdMapHeap(), IdMapTag(), &size)) : nullptr;
    if (!m_pText)
    {
        TraceLogPrintf(GetResolveLogId(), "couldn't open %s for IDMap\n", fileName ? fileName : "(null)");
        return false;
    }
    m_textSize = size + 1;
    if (!Parse(fileName, size))
    {
        Free();
        return false;
    }
    Link();
    return true;
}

bool IdMap::Parse(const char* fileName, uint32 fileSize)
{
    const char* const text = m_pText;
    const char* const end = text + fileSize;
    Line header = NextLine(text, end);
    const char* p = header.begin;
    uint32 maxId = 0;
    uint32 lineCount = 0;
    if (!ReadNumber(p, header.end, maxId) || p >= header.end || *p != ',' || !ReadNumber(++p, header.end, lineCount))
    {
        TraceLogPrintf(GetResolveLogId(), "ID MAP: %s has no \"max id,line count\" first line; not used\n", fileName);
        return false;
    }
    if (maxId > kMaxIdLimit)
    {
        TraceLogPrintf(GetResolveLogId(), "ID MAP: %s declares max id %u (at most %u); not used\n", fileName, maxId,
                       uint32(kMaxIdLimit));
        return false;
    }
    TraceLogPrintf(GetResolveLogId(), "ID MAP: %s num ids %d\n", fileName, int(maxId));

    // First pass: the most frequent adjacent pairs become the packing table.
    PairCount* counts =
        static_cast<PairCount*>(KIV_ALLOC(IdMapHeap(), uint32(sizeof(PairCount)) * 65536u, IdMapTag()));
    if (!counts)
    {
        TraceLogPrintf(GetResolveLogId(), "ID MAP: out of memory reading %s\n", fileName);
        return false;
    }
    for (uint32 i = 0; i < 65536u; ++i)
        counts[i] = PairCount{uint16(i), 0};
    // The name table is sized by the highest id the file names, not by the
    // header: a few bytes declaring the largest max id would otherwise cost
    // a 64 MiB table and a walk over it.
    uint32 highestId = 0;
    const char* pos = header.next;
    for (uint32 n = 0; n < lineCount && pos < end; ++n)
    {
        const Line line = NextLine(pos, end);
        pos = line.next;
        uint32 id;
        const char *nb, *ne, *why;
        if (ReadEntry(line, maxId, id, nb, ne, why) != kEntryName)
            continue;
        highestId = std::max(highestId, id);
        for (const char* c = nb; c + 1 < ne; ++c)
        {
            PairCount& pc = counts[uint8(c[0]) * 256u + uint8(c[1])];
            if (pc.count != 0xFFFF)
                ++pc.count;
        }
    }
    // Only the first kNumPairs places matter: most frequent first, equal counts
    // in pair order. A partial sort by that total order picks them without
    // sorting all 65,536 counts.
    std::partial_sort(counts, counts + kNumPairs, counts + 65536u, [](const PairCount& a, const PairCount& b) {
        return a.count != b.count ? a.count > b.count : a.pair < b.pair;
    });
    // Pair lookup over printable characters: 0, or the packed byte.
    uint8 lookup[95][95];
    std::memset(lookup, 0, sizeof(lookup));
    for (uint32 k = 0; k < kNumPairs; ++k)
    {
        const uint8 a = uint8(counts[k].pair >> 8), b = uint8(counts[k].pair);
        m_pairs[k][0] = a;
        m_pairs[k][1] = b;
        if (IsPrintable(char(a)) && IsPrintable(char(b)) && !lookup[a - 32][b - 32])
            lookup[a - 32][b - 32] = uint8(96 + k);
    }
    KIV_FREE(IdMapHeap(), counts);

    // Second pass: pack each name in place, over text already read. A packed
    // name is never longer than its source plus the terminator, and every line
    // starts with at least "1,", so writing never overtakes reading.
    m_numSlots = highestId + 1;
    m_pNames = static_cast<const uint8**>(KIV_ALLOC(IdMapHeap(), m_numSlots * uint32(sizeof(uint8*)), IdMapTag()));
    if (!m_pNames)
    {
        TraceLogPrintf(GetResolveLogId(), "ID MAP: out of memory for %u ids of %s\n", highestId, fileName);
        m_numSlots = 0;
        return false;
    }
    std::memset(m_pNames, 0, m_numSlots * sizeof(uint8*));
    m_maxId = maxId;
    m_lineCount = lineCount;
    uint8* write = reinterpret_cast<uint8*>(m_pText);
    pos = header.next;
    for (uint32 n = 0; n < lineCount && pos < end; ++n)
    {
        const Line line = NextLine(pos, end);
        pos = line.next;
        uint32 id = 0;
        const char *nb = nullptr, *ne = nullptr, *why = "";
        const EntryResult result = ReadEntry(line, maxId, id, nb, ne, why);
        if (result == kEntryRejected || (result == kEntryName && m_pNames[id]))
        {
            ++m_numRejected;
            TraceLogPrintf(GetResolveLogId(), "ID MAP: %s line %u skipped: %s\n", fileName, n + 2,
                           result == kEntryRejected ? why : "id already named");
            continue;
        }
        if (result != kEntryName)
            continue;
        m_pNames[id] = write;
        for (const char* c = nb; c < ne;)
        {
            const uint8 pair = c + 1 < ne ? lookup[c[0] - 32][c[1] - 32] : 0;
            if (pair)
            {
                *write++ = pair;
                c += 2;
            }
            else
                *write++ = uint8(*c++ - 31);
        }
        *write++ = 0;
        ++m_numNames;
    }

    // Keep only the packed names.
    const uint32 used = uint32(write - reinterpret_cast<uint8*>(m_pText));
    char* shrunk = used ? static_cast<char*>(KIV_ALLOC(IdMapHeap(), used, IdMapTag())) : nullptr;
    if (shrunk || !used)
    {
        if (used)
            std::memcpy(shrunk, m_pText, used);
        for (uint32 id = 0; id < m_numSlots; ++id)
        {
            if (m_pNames[id])
                m_pNames[id] = reinterpret_cast<const uint8*>(shrunk) + (m_pNames[id] - reinterpret_cast<uint8*>(m_pText));
        }
        KIV_FREE(IdMapHeap(), m_pText);
        m_pText = shrunk;
        m_textSize = used;
    }
    TraceLogPrintf(GetResolveLogId(), "ID MAP: new size is %d\n", int(GetTotalSize()));
    return true;
}

void IdMap::Free()
{
    if (m_pText)
        KIV_FREE(IdMapHeap(), m_pText);
    if (m_pNames)
        KIV_FREE(IdMapHeap(), m_pNames);
    m_pText = nullptr;
    m_pNames = nullptr;
    m_textSize = 0;
    m_maxId = 0;
    m_numSlots = 0;
    m_lineCount = 0;
    m_numNames = 0;
    Unlink();
}

uint32 IdMap::GetTotalSize() const
{
    return m_textSize + (m_pNames ? m_numSlots * uint32(sizeof(uint8*)) : 0) + kFixedStateSize;
}

const uint8* IdMap::GetPackedName(uint32 id) const
{
    return m_pNames && id != 0 && id < m_numSlots ? m_pNames[id] : nullptr;
}

uint32 IdMap::Unpack(const uint8* packed, char* out, uint32 capacity) const
{
    uint32 n = 0;
    for (; *packed; ++packed)
    {
        const uint8 b = *packed;
        if (b < 96)
        {
            if (n + 1 >= capacity)
                break;
            out[n++] = char(b + 31);
        }
        else
        {
            if (n + 2 >= capacity)
                break;
            out[n++] = char(m_pairs[b - 96][0]);
            out[n++] = char(m_pairs[b - 96][1]);
        }
    }
    out[n] = 0;
    return n;
}

const char* IdMap::GetText(char* out, uint32 capacity, uint32 id, bool link) const
{
    KIV_ASSERT(out && capacity);
    if (!out || !capacity)
        return out;
    out[0] = 0;
    const uint8* packed = GetPackedName(id);
    if (!packed)
        return out;
    if (!link || !IsToolLinkConnected())
    {
        Unpack(packed, out, capacity);
        return out;
    }
    char name[kNameBuffer];
    Unpack(packed, name, kNameBuffer);
    FormatCut(out, std::min<uint32>(capacity, kMaxLinkText + 1), kLinkFormat, name, name);
    return out;
}

const char* IdMap::GetShortText(char* out, uint32 capacity, uint32 id, bool link) const
{
    KIV_ASSERT(out && capacity);
    if (!out || !capacity)
        return out;
    out[0] = 0;
    const uint8* packed = GetPackedName(id);
    if (!packed)
        return out;
    char name[kNameBuffer];
    Unpack(packed, name, kNameBuffer);
    const char* slash = std::strrchr(name, '\\');
    const char* shortName = slash ? slash + 1 : name;
    if (link && IsToolLinkConnected())
        FormatCut(out, std::min<uint32>(capacity, kMaxLinkShortText + 1), kLinkFormat, shortName, name);
    else
        FormatCut(out, capacity, "%s", shortName);
    return out;
}

uint32 IdMap::FindId(const char* name) const
{
    if (!name || !*name || !m_pNames)
        return 0;
    for (uint32 id = 1; id < m_numSlots; ++id)
    {
        const uint8* packed = m_pNames[id];
        if (!packed)
            continue;
        const char* t = name;
        bool same = true;
        for (; *packed && same; ++packed)
        {
            char pair[2] = {char(*packed + 31), 0};
            uint32 n = 1;
            if (*packed >= 96)
            {
                pair[0] = char(m_pairs[*packed - 96][0]);
                pair[1] = char(m_pairs[*packed - 96][1]);
                n = 2;
            }
            for (uint32 k = 0; k < n && same; ++k, ++t)
                same = *t && std::tolower(uint8(*t)) == std::tolower(uint8(pair[k]));
        }
        if (same && !*t)
            return id;
    }
    return 0;
}

void IdMap::Link()
{
    if (m_linked)
        return;
    m_pPrev = nullptr;
    m_pNext = s_pHead;
    if (s_pHead)
        s_pHead->m_pPrev = this;
    s_pHead = this;
    m_linked = true;
    ++s_numIdMapsLoaded;
}

void IdMap::Unlink()
{
    if (!m_linked)
        return;
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        s_pHead = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    m_pPrev = m_pNext = nullptr;
    m_linked = false;
    --s_numIdMapsLoaded;
}

void IdMap::FreeAll()
{
    while (IdMap* map = s_pHead)
    {
        map->Free();
        if (map->m_created)
            Destroy(map);
    }
}

uint32 IdMap::GetNumLoaded()
{
    return s_numIdMapsLoaded;
}

void IdMap::SetToolLinkQuery(ToolLinkQuery query)
{
    s_toolLinkQuery = query;
}

bool IdMap::IsToolLinkConnected()
{
    return s_toolLinkQuery && s_toolLinkQuery();
}
} // namespace kiv
