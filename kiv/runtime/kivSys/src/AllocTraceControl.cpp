// Starting and ending the allocation trace, the allocator names registered
// before it opens, and the milestone functions the game calls.

#include "kivSys/AllocTrace.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/HeapAllocator.h"

#include <new>

namespace kiv
{
AllocTraceOutputFile* g_traceFile = nullptr;
Allocator* g_traceHeap = nullptr;
size_t g_traceStartMem = 0;

namespace
{
// Static: the trace starts while the allocation globals are being built, before
// any heap could serve the writer.
alignas(16) uint8 s_traceBuffer[kAllocTraceBufferSize];
alignas(AllocTraceOutputFile) uint8 s_writerStorage[sizeof(AllocTraceOutputFile)];

// Allocator names registered while a trace file name is configured but the trace
// is not open yet (the default heap is built before its trace starts).
const uint32 kMaxBufferedNames = 128;
struct BufferedName
{
    uint16 m_id;
    const char* m_name;
};
BufferedName s_bufferedNames[kMaxBufferedNames];
uint32 s_bufferedNameCount = 0;

void Start(Allocator* allocator, const char* filename)
{
    if (g_traceHeap || !filename)
        return;
    KIV_ASSERT(g_traceFile == 0);
    if (g_traceFile)
        return;
    g_traceHeap = allocator;
    // The header describes the traced heap; other allocators take the default heap's facts.
    AllocTraceInfo info;
    const AllocTraceInfo* infoPtr = nullptr;
    if (allocator && allocator->GetType() == Allocator::kTypeHeap)
    {
        info.m_pageSize = static_cast<HeapAllocator*>(allocator)->GetPageSize();
        info.m_alignment = allocator->GetAlignment();
        info.m_debugHeadSize = Alloc::GetDebugInfoHeadSize();
        info.m_debugTailSize = Alloc::GetDebugTailSize();
        infoPtr = &info;
    }
    AllocTraceOutputFile* writer = new (s_writerStorage) AllocTraceOutputFile();
    writer->Open(filename, s_traceBuffer, kAllocTraceBufferSize, infoPtr);
    for (uint32 i = 0; i < s_bufferedNameCount; ++i)
        writer->WriteAllocatorName(s_bufferedNames[i].m_id, s_bufferedNames[i].m_name);
    s_bufferedNameCount = 0;
    g_traceFile = writer;
}
} // namespace

void StartAllocTrace(Allocator* allocator, const char* filename)
{
    Start(allocator, filename);
}

void StartAllocTraceCHeap(Allocator* allocator, const char* filename)
{
    if (g_traceHeap || !filename)
        return;
    g_traceStartMem = 0;
    Start(allocator, filename);
}

void StopAllocTrace()
{
    AllocTraceOutputFile* writer = g_traceFile;
    if (!writer)
        return;
    // Heaps test g_traceFile before taking the writer's lock: clear it under the
    // lock so no record is half-written when the file closes.
    writer->Lock();
    g_traceFile = nullptr;
    g_traceHeap = nullptr;
    writer->Unlock();
    writer->Close();
    writer->~AllocTraceOutputFile();
}

void FlushAllocTrace()
{
    if (g_traceFile)
        g_traceFile->Flush();
}

void RegisterAllocatorName(uint16 id, const char* name)
{
    if (g_traceFile)
    {
        g_traceFile->WriteAllocatorName(id, name);
        return;
    }
    if (!Alloc::GetAllocTraceFileName())
        return;
    if (!KIV_VERIFY(s_bufferedNameCount < kMaxBufferedNames))
        return; // the name is missing from the trace; the allocator works regardless
    s_bufferedNames[s_bufferedNameCount].m_id = id;
    s_bufferedNames[s_bufferedNameCount].m_name = name;
    ++s_bufferedNameCount;
}

void AllocTraceLabel(const char* label)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteLabel(label);
        f->Flush();
    }
}

void AllocTraceStreamLabel(const char* label)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteStreamLabel(label);
        f->Flush();
    }
}

void AllocTraceMarker()
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteMarker();
        f->Flush();
    }
}

void AllocTraceValueText(uint32 value, const char* text)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteValueText(value, text);
        f->Flush();
    }
}

void AllocTraceNamedBool(const char* name, bool value)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteNamedBool(name, value);
        f->Flush();
    }
}

void AllocTraceNamedInt(const char* name, int32 value)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteNamedInt(name, value);
        f->Flush();
    }
}

void AllocTraceNamedUInt(const char* name, uint32 value)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteNamedUInt(name, value);
        f->Flush();
    }
}

void AllocTraceNamedFloat(const char* name, float value)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteNamedFloat(name, value);
        f->Flush();
    }
}

void AllocTraceNamedString(const char* name, const char* value, AllocTraceRecord kind)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteNamedString(name, value, kind);
        f->Flush();
    }
}

void AllocTraceNamedEvent(const char* name)
{
    if (AllocTraceOutputFile* f = g_traceFile)
    {
        f->WriteNamedEvent(name);
        f->Flush();
    }
}
} // namespace kiv
