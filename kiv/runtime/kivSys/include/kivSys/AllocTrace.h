#pragma once
// Allocation trace: streams every allocation, reallocation and free of one heap
// into a binary "HEAP" (version 3) file for offline analysis, together with the
// allocation sites, memory tag names, allocator names, re-tag events and text
// labels the game writes at milestones.
//
// File layout (little-endian, packed, no alignment):
//   "HEAP", u32 version 3, u32 page size, u32 alignment, u32 debug head size,
//   u32 debug tail size, then for tags 0..2047: u8 length + name bytes, then
//   records until the end of the file, each a u8 type (AllocTraceRecord) and
//   its fields (see the writers below).
//
// Tracing is off unless a file name is configured before the allocation globals
// are built; then the default heap is traced. g_traceFile (the open writer) and
// g_traceHeap (the traced allocator) tell the heaps whether to record.
//
// Locking: a heap takes its own lock first, then the writer's (Lock/Unlock, a
// recursive lock), and keeps the writer's lock from the site record to the
// allocation record so the two stay adjacent. Label and named-value functions
// take only the writer's lock.

#include "kivSys/Types.h"
#include "platform/CriticalSection.h"

namespace kiv
{
class Allocator;
class AllocTraceOutputFile;

enum AllocTraceRecord : uint8
{
    kTraceLabel = 0,          // u8 n, n bytes
    kTraceAlloc = 1,          // u16 tag, u32 alignment, u32 offset, u32 size, u16 overhead, u16 allocator id
    kTraceRealloc = 2,        // u32 old offset, u32 new offset, u32 size, u16 overhead, u16 allocator id
    kTraceFree = 3,           // u32 offset, u16 allocator id
    kTraceTagName = 4,        // u16 tag, u8 n, n bytes
    kTraceFileName = 5,       // u8 n, n bytes (file names numbered 0, 1, 2 ... in order of appearance)
    kTraceSite = 7,           // u8 count, count x (u16 file number, u16 line)
    kTraceRetag = 8,          // u16 tag, u32 offset, u16 allocator id
    kTraceValueText = 10,     // u32 value, u8 n, n bytes
    kTraceAllocatorName = 11, // u16 allocator id, u8 n, n bytes
    kTraceStreamLabel = 12,   // u8 n, n bytes
    kTraceMarker = 13,        // nothing
    kTraceValueName = 14,     // u8 n, n bytes (value names numbered like file names)
    kTraceNamedBool = 15,     // u16 name, u8 value
    kTraceNamedInt = 16,      // u16 name, u32 value
    kTraceNamedUInt = 17,     // u16 name, u32 value
    kTraceNamedFloat = 18,    // u16 name, u32 IEEE single
    kTraceNamedString = 19,   // u16 name, u8 n, n bytes
    kTraceNamedEvent = 20,    // u16 name
    kTraceNamedString2 = 21,  // u16 name, u8 n, n bytes
    kTraceNamedString3 = 22,  // u16 name, u8 n, n bytes
};

static const uint32 kAllocTraceVersion = 3;
static const uint32 kAllocTraceHeaderBytes = 24;
static const uint32 kAllocTraceBufferSize = 16 * 1024;
static const uint32 kAllocTraceMinBufferSize = 2048;
static const uint32 kAllocTraceNameTableSize = 1024;
// Name number returned when a name table is full (the name is then not written).
static const uint16 kAllocTraceNoName = 0xFFFF;

// Header facts of a trace; Open takes them from the traced heap when not given.
struct AllocTraceInfo
{
    uint32 m_pageSize;
    uint32 m_alignment;
    uint32 m_debugHeadSize;
    uint32 m_debugTailSize;
};

extern AllocTraceOutputFile* g_traceFile; // the open writer, null when not tracing
extern Allocator* g_traceHeap;            // the traced allocator, null when not tracing
extern size_t g_traceStartMem;            // offset base of the C-runtime heap trace

class AllocTraceOutputFile
{
public:
    AllocTraceOutputFile();
    ~AllocTraceOutputFile();

    // Starts a trace into `path` (not copied; must outlive the writer) over the
    // caller's buffer (size >= 2048): writes the header and the 2048 tag names.
    // The file itself is created at the first flush. `info` null: page size and
    // alignment of the default heap, debug sizes of the allocation globals.
    void Open(const char* path, uint8* buffer, uint32 size, const AllocTraceInfo* info);
    // Appends raw bytes to the record being built; flushes complete records
    // first when the bytes do not fit. A record larger than the buffer is refused.
    void Write(uint32 bytes, const void* data);
    // Marks everything written so far as complete records.
    void Commit() { m_writeOffset = m_offset; }
    // Writes the complete records to the file (created or truncated the first
    // time). When the file cannot be created, records are dropped after one
    // logged error: the trace continues in memory only.
    void Flush();
    // Flushes and closes the file; nobody else may hold the lock.
    void Close();
    bool IsOpen() const { return m_opened; }

    void Lock();
    void Unlock();

    // Record writers: each takes the lock, writes one record and commits it.
    // Strings are at most 255 bytes (asserted; longer ones are cut so the file
    // stays readable), except the named strings which keep their first 255 bytes
    // by design. Offsets are block starts relative to the traced heap's base.
    void WriteLabel(const char* label);
    void WriteAlloc(uint32 tag, uint32 alignment, uint32 offset, uint32 size, uint32 overhead, uint16 allocatorId);
    void WriteRealloc(uint32 oldOffset, uint32 newOffset, uint32 size, uint32 overhead, uint16 allocatorId);
    void WriteFree(uint32 offset, uint16 allocatorId);
    void WriteTagName(uint32 tag, const char* name);
    // The immediate site, then the enclosing sites of the allocation globals'
    // chain; file names are numbered (record 5) the first time they are seen.
    void WriteAllocSite(const char* file, uint32 line);
    void WriteRetag(uint32 tag, uint32 offset, uint16 allocatorId);
    void WriteValueText(uint32 value, const char* text);
    void WriteAllocatorName(uint16 allocatorId, const char* name);
    void WriteStreamLabel(const char* label);
    void WriteMarker();
    void WriteNamedBool(const char* name, bool value);
    void WriteNamedInt(const char* name, int32 value);
    void WriteNamedUInt(const char* name, uint32 value);
    void WriteNamedFloat(const char* name, float value);
    // kind: kTraceNamedString, kTraceNamedString2 or kTraceNamedString3.
    void WriteNamedString(const char* name, const char* value, AllocTraceRecord kind);
    void WriteNamedEvent(const char* name);

    // Name numbers (tables compared by address): writes record 5 / 14 for a
    // new name. kAllocTraceNoName when the 1024-entry table is full.
    uint16 GetFileNumber(const char* file);
    uint16 GetValueNameNumber(const char* name);

    uint32 GetPendingBytes() const { return m_offset; }
    uint32 GetCommittedBytes() const { return m_writeOffset; }

private:
    void WriteU8(uint32 v);
    void WriteU16(uint32 v);
    void WriteU32(uint32 v);
    void WriteString(const char* text, bool cut);
    uint16 Number(const char* name, const char** table, uint16& count, AllocTraceRecord record);

    const char* m_path;
    uint8* m_buffer;
    uint32 m_size;
    uint32 m_writeOffset;
    uint32 m_offset;
    int m_fd;
    const char* m_fileNames[kAllocTraceNameTableSize];
    uint16 m_fileNameCount;
    const char* m_valueNames[kAllocTraceNameTableSize];
    uint16 m_valueNameCount;
    bool m_opened;
    bool m_createFailed;
    bool m_writeFailed;
    bool m_lockLive;
    platform::CriticalSection m_lock;
};

// Starts tracing `allocator` into `filename` (kiv::Alloc::GetAllocTraceFileName
// at initialisation) when nothing is traced yet and the name is non-null, over the static 16 KiB buffer; writes the allocator names
// registered before the file existed.
void StartAllocTrace(Allocator* allocator, const char* filename);
// The same for the C-runtime heap allocator (offsets from g_traceStartMem = 0).
void StartAllocTraceCHeap(Allocator* allocator, const char* filename);
// Closes the writer and clears g_traceFile and g_traceHeap (process exit).
void StopAllocTrace();
// Writes everything recorded so far (fatal errors call this before reporting).
void FlushAllocTrace();

// Called by the Allocator constructor: record 11 when the trace is open; when
// only a file name is configured (kiv::Alloc::SetAllocTraceFileName), kept (up to 128) until StartAllocTrace.
void RegisterAllocatorName(uint16 id, const char* name);

// Milestone records: write and flush at once when a trace is open, else nothing.
void AllocTraceLabel(const char* label);
void AllocTraceStreamLabel(const char* label);
void AllocTraceMarker();
void AllocTraceValueText(uint32 value, const char* text);
void AllocTraceNamedBool(const char* name, bool value);
void AllocTraceNamedInt(const char* name, int32 value);
void AllocTraceNamedUInt(const char* name, uint32 value);
void AllocTraceNamedFloat(const char* name, float value);
void AllocTraceNamedString(const char* name, const char* value, AllocTraceRecord kind = kTraceNamedString);
void AllocTraceNamedEvent(const char* name);
} // namespace kiv
