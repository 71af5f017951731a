#include "kivSys/AllocTrace.h"

#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"
#include "kivSys/Allocator.h"
#include "kivSys/Assert.h"
#include "kivSys/HeapAllocator.h"
#include "platform/Debugger.h"
#include "platform/RawFile.h"

#include <cstdio>
#include <cstring>
#include <new>

// The writer never allocates: heaps call it from inside their own locks, and it
// starts while the allocation globals are still being built.

namespace kiv
{
namespace
{
const uint32 kMaxString = 255;
const uint32 kMaxSitePairs = 255; // the count is one byte

void ReportTraceFileError(const char* what, const char* path)
{
    char line[512];
    std::snprintf(line, sizeof(line), "Allocation trace: %s \"%s\"; trace records are dropped from here on.\n", what,
                  path ? path : "");
    std::fputs(line, stderr);
}
} // namespace

AllocTraceOutputFile::AllocTraceOutputFile()
    : m_path(nullptr)
    , m_buffer(nullptr)
    , m_size(0)
    , m_writeOffset(0)
    , m_offset(0)
    , m_fd(platform::kInvalidRawFile)
    , m_fileNameCount(0)
    , m_valueNameCount(0)
    , m_opened(false)
    , m_createFailed(false)
    , m_writeFailed(false)
    , m_lockLive(true)
{
    m_lock.Initialize();
}

AllocTraceOutputFile::~AllocTraceOutputFile()
{
    if (m_opened)
        Close();
    if (m_lockLive)
        m_lock.Delete();
}

void AllocTraceOutputFile::Lock()
{
    m_lock.Enter();
}

void AllocTraceOutputFile::Unlock()
{
    m_lock.Leave();
}

void AllocTraceOutputFile::Open(const char* path, uint8* buffer, uint32 size, const AllocTraceInfo* info)
{
    KIV_ASSERT(size >= 2048);
    if (!buffer || size < kAllocTraceMinBufferSize)
        return;
    Lock();
    m_path = path;
    m_buffer = buffer;
    m_size = size;
    m_writeOffset = 0;
    m_offset = 0;
    m_fileNameCount = 0;
    m_valueNameCount = 0;
    m_createFailed = false;
    m_writeFailed = false;
    m_opened = true;

    AllocTraceInfo facts;
    if (info)
    {
        facts = *info;
    }
    else
    {
        facts.m_pageSize = 4096;
        facts.m_alignment = 16;
        Allocator* heap = Alloc::GetDefaultHeapAllocator();
        if (heap && heap->GetType() == Allocator::kTypeHeap)
        {
            facts.m_pageSize = static_cast<HeapAllocator*>(heap)->GetPageSize();
            facts.m_alignment = heap->GetAlignment();
        }
        facts.m_debugHeadSize = Alloc::GetDebugInfoHeadSize();
        facts.m_debugTailSize = Alloc::GetDebugTailSize();
    }

    Write(4, "HEAP");
    WriteU32(kAllocTraceVersion);
    WriteU32(facts.m_pageSize);
    WriteU32(facts.m_alignment);
    WriteU32(facts.m_debugHeadSize);
    WriteU32(facts.m_debugTailSize);
    Commit();
    for (uint32 tag = 0; tag < kMaxMemTags; ++tag)
    {
        WriteString(Alloc::GetMemTagName(tag), false);
        Commit();
    }
    Unlock();
}

void AllocTraceOutputFile::Write(uint32 bytes, const void* data)
{
    if (!m_opened)
        return;
    // A single record must fit the buffer beside what is already pending of it;
    // records are bounded (strings of 255 bytes), so only misuse gets here.
    KIV_ASSERT(bytes + (m_offset - m_writeOffset) <= m_size);
    KIV_ASSERT((const uint8*)data + bytes < m_buffer || m_buffer + m_size < (const uint8*)data);
    if (bytes + (m_offset - m_writeOffset) > m_size)
        return;
    if (m_offset + bytes > m_size)
        Flush();
    KIV_ASSERT(m_offset + bytes <= m_size);
    if (m_offset + bytes > m_size)
        return;
    std::memcpy(m_buffer + m_offset, data, bytes);
    m_offset += bytes;
}

void AllocTraceOutputFile::Flush()
{
    Lock();
    if (m_opened && m_writeOffset > 0)
    {
        if (m_fd == platform::kInvalidRawFile && !m_createFailed)
        {
            m_fd = platform::RawFileCreate(m_path);
            if (m_fd == platform::kInvalidRawFile)
            {
                // Never retried: a file created later would miss its header.
                m_createFailed = true;
                ReportTraceFileError("cannot create", m_path);
            }
        }
        if (m_fd != platform::kInvalidRawFile && !m_writeFailed)
        {
            if (!platform::RawFileWrite(m_fd, m_buffer, m_writeOffset))
            {
                // Stop at the last complete write so the file stays readable.
                m_writeFailed = true;
                ReportTraceFileError("cannot write", m_path);
            }
        }
        // Keep the incomplete record (if any) at the front of the buffer.
        std::memmove(m_buffer, m_buffer + m_writeOffset, m_offset - m_writeOffset);
        m_offset -= m_writeOffset;
        m_writeOffset = 0;
    }
    Unlock();
}

void AllocTraceOutputFile::Close()
{
    Lock();
    Flush();
    platform::RawFileClose(m_fd);
    m_fd = platform::kInvalidRawFile;
    m_opened = false;
    Unlock();
    // Nobody else may be inside the writer when its lock goes away.
    const bool free = m_lock.TryEnter();
    KIV_ASSERT_MSG(free, "TryEnterCriticalSection(&m_criticalSection)");
    if (free)
    {
        m_lock.Leave();
        m_lock.Delete();
        m_lockLive = false;
    }
}

void AllocTraceOutputFile::WriteU8(uint32 v)
{
    const uint8 b = (uint8)v;
    Write(1, &b);
}

void AllocTraceOutputFile::WriteU16(uint32 v)
{
    const uint8 b[2] = {(uint8)v, (uint8)(v >> 8)};
    Write(2, b);
}

void AllocTraceOutputFile::WriteU32(uint32 v)
{
    const uint8 b[4] = {(uint8)v, (uint8)(v >> 8), (uint8)(v >> 16), (uint8)(v >> 24)};
    Write(4, b);
}

void AllocTraceOutputFile::WriteString(const char* text, bool cut)
{
    uint32 len = text ? (uint32)std::strlen(text) : 0;
    if (!cut)
        KIV_ASSERT_MSG(len < 256, "len < 256");
    // The length is one byte: a longer text is cut rather than misframing every
    // record behind it.
    if (len > kMaxString)
        len = kMaxString;
    WriteU8(len);
    if (len)
        Write(len, text);
}

uint16 AllocTraceOutputFile::Number(const char* name, const char** table, uint16& count, AllocTraceRecord record)
{
    for (uint16 i = 0; i < count; ++i)
    {
        if (table[i] == name)
            return i;
    }
    if (count >= kAllocTraceNameTableSize)
        return kAllocTraceNoName;
    if (record == kTraceFileName)
        KIV_ASSERT_MSG(!name || strlen(name) < 256, "strlen(filename) < 256");
    else
        KIV_ASSERT_MSG(!name || strlen(name) < 256, "strlen(name) < 256");
    WriteU8(record);
    WriteString(name, true);
    Commit();
    table[count] = name;
    return count++;
}

uint16 AllocTraceOutputFile::GetFileNumber(const char* file)
{
    Lock();
    const uint16 n = Number(file, m_fileNames, m_fileNameCount, kTraceFileName);
    Unlock();
    return n;
}

uint16 AllocTraceOutputFile::GetValueNameNumber(const char* name)
{
    Lock();
    const uint16 n = Number(name, m_valueNames, m_valueNameCount, kTraceValueName);
    Unlock();
    return n;
}

void AllocTraceOutputFile::WriteLabel(const char* label)
{
    Lock();
    KIV_ASSERT_MSG(!label || strlen(label) < 256, "strlen(label) < 256");
    WriteU8(kTraceLabel);
    WriteString(label, true);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteAlloc(uint32 tag, uint32 alignment, uint32 offset, uint32 size, uint32 overhead,
                                      uint16 allocatorId)
{
    KIV_ASSERT_MSG(tag < 2048, "kind < 2048");
    const uint16 overhead16 = (uint16)overhead;
    KIV_ASSERT_MSG((size_t)overhead16 == overhead, "(size_t)EndianL16(overhead16) == overhead");
    Lock();
    WriteU8(kTraceAlloc);
    WriteU16(tag);
    WriteU32(alignment);
    WriteU32(offset);
    WriteU32(size);
    WriteU16(overhead16);
    WriteU16(allocatorId);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteRealloc(uint32 oldOffset, uint32 newOffset, uint32 size, uint32 overhead,
                                        uint16 allocatorId)
{
    const uint16 overhead16 = (uint16)overhead;
    KIV_ASSERT_MSG((size_t)overhead16 == overhead, "(size_t)EndianL16(overhead16) == overhead");
    Lock();
    WriteU8(kTraceRealloc);
    WriteU32(oldOffset);
    WriteU32(newOffset);
    WriteU32(size);
    WriteU16(overhead16);
    WriteU16(allocatorId);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteFree(uint32 offset, uint16 allocatorId)
{
    Lock();
    WriteU8(kTraceFree);
    WriteU32(offset);
    WriteU16(allocatorId);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteTagName(uint32 tag, const char* name)
{
    KIV_ASSERT_MSG(tag < 2048, "kind < 2048");
    KIV_ASSERT_MSG(!name || strlen(name) < 256, "strlen(name) < 256");
    Lock();
    WriteU8(kTraceTagName);
    WriteU16(tag);
    WriteString(name, true);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteAllocSite(const char* file, uint32 line)
{
    Lock();
    // Number every file first: new names are records of their own and must come
    // before the site record that refers to them.
    uint16 files[kMaxSitePairs];
    uint16 lines[kMaxSitePairs];
    uint32 numAllocLocs = 0;
    files[numAllocLocs] = Number(file, m_fileNames, m_fileNameCount, kTraceFileName);
    lines[numAllocLocs++] = (uint16)line;
    for (const AllocSite* site = Alloc::GetAllocGlobals()->m_siteChain; site && numAllocLocs < kMaxSitePairs;
         site = site->m_next)
    {
        files[numAllocLocs] = Number(site->m_file, m_fileNames, m_fileNameCount, kTraceFileName);
        lines[numAllocLocs++] = (uint16)site->m_line;
    }
    WriteU8(kTraceSite);
    WriteU8(numAllocLocs);
    uint32 counter2 = 0;
    for (; counter2 < numAllocLocs; ++counter2)
    {
        WriteU16(files[counter2]);
        WriteU16(lines[counter2]);
    }
    KIV_ASSERT(counter2 == numAllocLocs);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteRetag(uint32 tag, uint32 offset, uint16 allocatorId)
{
    KIV_ASSERT_MSG(tag < 2048, "kind < 2048");
    Lock();
    WriteU8(kTraceRetag);
    WriteU16(tag);
    WriteU32(offset);
    WriteU16(allocatorId);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteValueText(uint32 value, const char* text)
{
    KIV_ASSERT_MSG(!text || strlen(text) < 256, "len < 256");
    Lock();
    WriteU8(kTraceValueText);
    WriteU32(value);
    WriteString(text, true);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteAllocatorName(uint16 allocatorId, const char* name)
{
    KIV_ASSERT_MSG(!name || strlen(name) < 256, "strlen(allocName) < 256");
    Lock();
    WriteU8(kTraceAllocatorName);
    WriteU16(allocatorId);
    WriteString(name, true);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteStreamLabel(const char* label)
{
    KIV_ASSERT_MSG(!label || strlen(label) < 256, "strlen(label) < 256");
    Lock();
    WriteU8(kTraceStreamLabel);
    WriteString(label, true);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteMarker()
{
    Lock();
    WriteU8(kTraceMarker);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteNamedBool(const char* name, bool value)
{
    Lock();
    const uint16 n = Number(name, m_valueNames, m_valueNameCount, kTraceValueName);
    WriteU8(kTraceNamedBool);
    WriteU16(n);
    WriteU8(value ? 1 : 0);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteNamedInt(const char* name, int32 value)
{
    Lock();
    const uint16 n = Number(name, m_valueNames, m_valueNameCount, kTraceValueName);
    WriteU8(kTraceNamedInt);
    WriteU16(n);
    WriteU32((uint32)value);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteNamedUInt(const char* name, uint32 value)
{
    Lock();
    const uint16 n = Number(name, m_valueNames, m_valueNameCount, kTraceValueName);
    WriteU8(kTraceNamedUInt);
    WriteU16(n);
    WriteU32(value);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteNamedFloat(const char* name, float value)
{
    uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Lock();
    const uint16 n = Number(name, m_valueNames, m_valueNameCount, kTraceValueName);
    WriteU8(kTraceNamedFloat);
    WriteU16(n);
    WriteU32(bits);
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteNamedString(const char* name, const char* value, AllocTraceRecord kind)
{
    KIV_ASSERT(kind == kTraceNamedString || kind == kTraceNamedString2 || kind == kTraceNamedString3);
    if (kind != kTraceNamedString2 && kind != kTraceNamedString3)
        kind = kTraceNamedString;
    Lock();
    const uint16 n = Number(name, m_valueNames, m_valueNameCount, kTraceValueName);
    WriteU8(kind);
    WriteU16(n);
    WriteString(value, true); // keeps the first 255 bytes
    Commit();
    Unlock();
}

void AllocTraceOutputFile::WriteNamedEvent(const char* name)
{
    Lock();
    const uint16 n = Number(name, m_valueNames, m_valueNameCount, kTraceValueName);
    WriteU8(kTraceNamedEvent);
    WriteU16(n);
    Commit();
    Unlock();
}
} // namespace kiv
