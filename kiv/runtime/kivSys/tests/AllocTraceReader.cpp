#include "AllocTraceReader.h"

#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "platform/RawFile.h"

#include <cstring>

namespace kiv
{
namespace test
{
bool AllocTraceReader::Load(const std::string& path)
{
    platform::RawFileHandle f = platform::RawFileOpenRead(path.c_str());
    if (f == platform::kInvalidRawFile)
    {
        m_error = "cannot open " + path;
        return false;
    }
    std::vector<uint8> bytes;
    uint8 chunk[4096];
    for (;;)
    {
        const int32 n = platform::RawFileRead(f, chunk, sizeof(chunk));
        if (n < 0)
        {
            platform::RawFileClose(f);
            m_error = "cannot read " + path;
            return false;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    platform::RawFileClose(f);
    return Parse(bytes);
}

bool AllocTraceReader::Fail(const char* what)
{
    m_error = std::string(what) + " at offset " + std::to_string(m_pos);
    return false;
}

bool AllocTraceReader::Need(uint32 bytes)
{
    return m_pos + bytes <= m_bytes->size();
}

uint32 AllocTraceReader::U8()
{
    return (*m_bytes)[m_pos++];
}

uint32 AllocTraceReader::U16()
{
    const uint32 v = (*m_bytes)[m_pos] | ((*m_bytes)[m_pos + 1] << 8);
    m_pos += 2;
    return v;
}

uint32 AllocTraceReader::U32()
{
    const uint32 v = U16();
    return v | (U16() << 16);
}

std::string AllocTraceReader::Str()
{
    const uint32 n = U8();
    std::string s(reinterpret_cast<const char*>(m_bytes->data()) + m_pos, n);
    m_pos += n;
    return s;
}

bool AllocTraceReader::Parse(const std::vector<uint8>& bytes)
{
    m_bytes = &bytes;
    m_pos = 0;
    m_records.clear();
    m_tagNames.clear();
    m_fileNames.clear();
    m_valueNames.clear();
    if (!Need(kAllocTraceHeaderBytes) || std::memcmp(bytes.data(), "HEAP", 4) != 0)
        return Fail("no HEAP header");
    m_pos = 4;
    m_version = U32();
    if (m_version != kAllocTraceVersion)
        return Fail("unknown version");
    m_pageSize = U32();
    m_alignment = U32();
    m_headSize = U32();
    m_tailSize = U32();
    for (uint32 tag = 0; tag < kMaxMemTags; ++tag)
    {
        if (!Need(1) || !Need(1 + bytes[m_pos]))
            return Fail("short tag name table");
        m_tagNames.push_back(Str());
    }

    // Each record: its type, fixed-width fields, then (for some) a string.
    while (m_pos < bytes.size())
    {
        const uint32 start = m_pos;
        TraceRecord r;
        r.m_type = (uint8)U8();
        struct Layout
        {
            uint8 type;
            uint8 widths[6]; // field widths in bytes, 0 ends
            bool text;
        };
        static const Layout kLayouts[] = {
            {kTraceLabel, {0}, true},
            {kTraceAlloc, {2, 4, 4, 4, 2, 2}, false},
            {kTraceRealloc, {4, 4, 4, 2, 2, 0}, false},
            {kTraceFree, {4, 2, 0}, false},
            {kTraceTagName, {2, 0}, true},
            {kTraceFileName, {0}, true},
            {kTraceRetag, {2, 4, 2, 0}, false},
            {kTraceValueText, {4, 0}, true},
            {kTraceAllocatorName, {2, 0}, true},
            {kTraceStreamLabel, {0}, true},
            {kTraceMarker, {0}, false},
            {kTraceValueName, {0}, true},
            {kTraceNamedBool, {2, 1, 0}, false},
            {kTraceNamedInt, {2, 4, 0}, false},
            {kTraceNamedUInt, {2, 4, 0}, false},
            {kTraceNamedFloat, {2, 4, 0}, false},
            {kTraceNamedString, {2, 0}, true},
            {kTraceNamedEvent, {2, 0}, false},
            {kTraceNamedString2, {2, 0}, true},
            {kTraceNamedString3, {2, 0}, true},
        };
        if (r.m_type == kTraceSite)
        {
            if (!Need(1))
                return Fail("short site record");
            const uint32 count = U8();
            if (!Need(count * 4))
                return Fail("short site record");
            for (uint32 i = 0; i < count; ++i)
            {
                const uint16 file = (uint16)U16();
                const uint16 line = (uint16)U16();
                r.m_sites.emplace_back(file, line);
            }
            m_records.push_back(r);
            continue;
        }
        const Layout* layout = nullptr;
        for (const Layout& l : kLayouts)
        {
            if (l.type == r.m_type)
                layout = &l;
        }
        if (!layout)
        {
            m_pos = start;
            return Fail("unknown record type");
        }
        for (uint8 w : layout->widths)
        {
            if (w == 0)
                break;
            if (!Need(w))
                return Fail("short record");
            r.m_fields.push_back(w == 1 ? U8() : w == 2 ? U16() : U32());
        }
        if (layout->text)
        {
            if (!Need(1) || !Need(1 + bytes[m_pos]))
                return Fail("short string");
            r.m_text = Str();
        }
        if (r.m_type == kTraceFileName)
            m_fileNames.push_back(r.m_text);
        if (r.m_type == kTraceValueName)
            m_valueNames.push_back(r.m_text);
        m_records.push_back(r);
    }
    return true;
}

std::vector<TraceRecord> AllocTraceReader::OfType(uint8 type) const
{
    std::vector<TraceRecord> out;
    for (const TraceRecord& r : m_records)
    {
        if (r.m_type == type)
            out.push_back(r);
    }
    return out;
}
} // namespace test
} // namespace kiv
