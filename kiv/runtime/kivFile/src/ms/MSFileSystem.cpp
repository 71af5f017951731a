// The Win32 leaf: construction, mounts, the request queue and its Update.
// The file operations, suspension and statistics are in MSFileSystemOps.cpp.
#include "MSFileSystemInternal.h"

#include "kivFile/FileEvents.h"
#include "kivFile/FileOptions.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace kiv
{
// --- Request ---

MSFileSystem::Request::Request()
    : m_pOwner(nullptr), m_pSource(nullptr), m_handle(0), m_pendingSkip(0), m_key(DEFAULT_KEY),
      m_initialised(false), m_ownsHandle(false), m_cancelled(false), m_failed(false), m_queued(false), m_submitted(false),
      m_pFile(nullptr), m_pReceiver(nullptr), m_status(SETUP), m_ref(0), m_blockSize(DEFAULT_BLOCK_SIZE),
      m_bytesRead(0), m_bytesDelivered(0), m_readState(READ_STATE_OPEN), m_startOffset(0), m_size(0),
      m_pNext(nullptr)
{
    m_name[0] = 0;
    m_stats.Clear();
}

void MSFileSystem::Request::Init(MSFileSystem* owner, MSFileSource* source, MSFileHandle handle, const char* path,
                                 FileReceiver* receiver, uint32 startOffset, MSFile* file)
{
    KIV_ASSERT_MSG(!m_initialised, "Filerequest already initialised!");
    KIV_ASSERT_MSG(m_ref == 0, "m_Ref == 0");
    m_pOwner = owner;
    m_pSource = source;
    m_handle = handle;
    std::snprintf(m_name, sizeof(m_name), "%s", path);
    m_pendingSkip = 0;
    m_key = DEFAULT_KEY;
    m_initialised = true;
    m_ownsHandle = false;
    m_cancelled = false;
    m_failed = false;
    m_queued = false;
    m_submitted = false;
    m_pFile = file;
    m_pReceiver = receiver;
    m_status = SETUP;
    m_ref = 2;
    m_blockSize = DEFAULT_BLOCK_SIZE;
    m_bytesRead = 0;
    m_bytesDelivered = 0;
    m_readState = READ_STATE_OPEN;
    m_startOffset = startOffset;
    m_size = 0;
    m_pNext = nullptr;
    m_stats.Clear();
    m_userData = 0;
}

void MSFileSystem::Request::AddRef()
{
    ++m_ref;
}

void MSFileSystem::Request::Release()
{
    --m_ref;
    KIV_ASSERT_MSG(m_ref >= 0, "m_Ref >= 0");
    // Never submitted, it never finishes: the file system's own reference
    // goes with the caller's last one, or the pool would lose the slot.
    if (!m_submitted && m_ref == 1)
        m_ref = 0;
    if (m_ref == 0)
        m_pOwner->FreeRequest(this);
    else if (m_ref < 0)
        m_ref = 0;
}

void MSFileSystem::Request::Submit(int priority)
{
    KIV_ASSERT_MSG(m_status == SETUP, "m_Status == SETUP");
    if (m_status != SETUP || !m_initialised)
        return;
    if (!KIV_VERIFY(priority >= 0 && priority <= LOWEST_PRIORITY))
        priority = priority < 0 ? 0 : int(LOWEST_PRIORITY);
    m_key = (uint32(priority) << 29) | m_pOwner->m_sequence;
    m_status = QUEUED;
    m_submitted = true;
    m_pOwner->Enqueue(this);
}

void MSFileSystem::Request::Cancel()
{
    if (m_status == SETUP || m_readState == READ_STATE_DONE)
    {
        // Never submitted or already finished: nothing will call the receiver.
        if (m_status == SETUP)
            m_status = CANCELLED;
        return;
    }
    m_cancelled = true;
    m_status = CANCELLED;
    m_pOwner->SignalEvent();
}

// --- construction and mounts ---

MSFileSystem::MSFileSystem()
    : m_mounts(nullptr), m_numMounts(0), m_maxMounts(0), m_pDefaultMount(nullptr), m_sequence(0),
      m_pBufferBlock(nullptr), m_pBuffer(nullptr), m_bufferBytes(0), m_bufferOffset(0), m_fileOffset(0),
      m_savedBufferBytes(0), m_savedBufferOffset(0), m_savedFileOffset(0), m_savedReadState(READ_STATE_OPEN),
      m_wrapState(WRAP_NONE), m_wrapBytes(0), m_savedWrapState(WRAP_NONE), m_savedWrapBytes(0),
      m_pPausedRequest(nullptr), m_yieldMark(0), m_pRequests(nullptr), m_pFreeList(nullptr), m_pQueue(nullptr),
      m_queueLength(0), m_pOpenFiles(nullptr), m_readCount(0), m_callbackDepth(0), m_suspendCount(0),
      m_orderedCount(0), m_lastUpdateTime(0)
{
    Allocator* allocator = Alloc::GetDefaultAllocator();
    // The read buffer starts on a page: the host copies whole pages of its
    // cache into it, and a target that does not share their alignment makes
    // that copy several times slower on some processors.
    m_pBufferBlock = static_cast<uint8*>(KIV_ALLOC(allocator, READ_BUFFER_SIZE + kBufferAlignment, GetFileMemTag()));
    KIV_VERIFY(m_pBufferBlock != nullptr);
    if (m_pBufferBlock)
        m_pBuffer = m_pBufferBlock + ((kBufferAlignment - (uintptr_t(m_pBufferBlock) & (kBufferAlignment - 1))) &
                                      (kBufferAlignment - 1));
    m_pRequests = static_cast<Request*>(KIV_ALLOC(allocator, sizeof(Request) * MAX_REQUESTS, GetFileMemTag()));
    if (KIV_VERIFY(m_pRequests != nullptr))
    {
        for (int i = MAX_REQUESTS - 1; i >= 0; --i)
        {
            Request* r = new (&m_pRequests[i]) Request();
            r->m_pNext = m_pFreeList;
            m_pFreeList = r;
        }
    }
    m_stats.Clear();
    m_lastUpdateTime = platform::ReadPerformanceCounter();
}

MSFileSystem::~MSFileSystem()
{
    Allocator* allocator = Alloc::GetDefaultAllocator();
    for (uint32 i = 0; i < m_numMounts; ++i)
        KIV_DELETE_ON(allocator, m_mounts[i].m_pSource);
    if (m_mounts)
        allocator->Free(m_mounts);
    // Files outliving the file system must not reach back into it.
    for (MSFile* f = m_pOpenFiles; f; f = f->m_pNext)
        f->m_pOwner = nullptr;
    if (m_pRequests)
    {
        for (int i = 0; i < MAX_REQUESTS; ++i)
            m_pRequests[i].~Request();
        allocator->Free(m_pRequests);
    }
    if (m_pBufferBlock)
        allocator->Free(m_pBufferBlock);
}

void MSFileSystem::AddMount(const char* name, const char* root)
{
    if (!KIV_VERIFY(name != nullptr))
        return;
    Allocator* allocator = Alloc::GetDefaultAllocator();
    if (m_numMounts == m_maxMounts)
    {
        const uint32 newMax = m_maxMounts ? m_maxMounts * 2 : 4;
        Mount* grown = static_cast<Mount*>(KIV_ALLOC(allocator, sizeof(Mount) * newMax, GetFileMemTag()));
        if (!KIV_VERIFY(grown != nullptr))
            return;
        const ptrdiff_t defaultIndex = m_pDefaultMount ? m_pDefaultMount - m_mounts : -1;
        if (m_mounts)
        {
            std::memcpy(grown, m_mounts, sizeof(Mount) * m_numMounts);
            allocator->Free(m_mounts);
        }
        m_mounts = grown;
        m_maxMounts = newMax;
        if (defaultIndex >= 0)
            m_pDefaultMount = &m_mounts[defaultIndex];
    }
    Mount& mount = m_mounts[m_numMounts];
    mount.m_name = name;
    mount.m_nameLength = uint32(std::strlen(name));
    mount.m_root[0] = 0;
    if (root && *root)
    {
        const size_t len = std::strlen(root);
        const bool hasSep = root[len - 1] == '\\' || root[len - 1] == '/';
        if (!KIV_VERIFY(len + 2 <= sizeof(mount.m_root)))
            return;
        std::snprintf(mount.m_root, sizeof(mount.m_root), "%s%s", root, hasSep ? "" : "\\");
    }
    mount.m_pSource = KIV_NEW(MSFileSourceDisk, GetFileMemTag(), "");
    ++m_numMounts;
}

void MSFileSystem::SetDefaultMount(const char* name)
{
    for (uint32 i = 0; i < m_numMounts; ++i)
    {
        if (name && ::strcasecmp(m_mounts[i].m_name, name) == 0)
        {
            m_pDefaultMount = &m_mounts[i];
            return;
        }
    }
}

namespace
{
char FoldAZ(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

MSFileSource* MSFileSystem::ResolveName(const char* name, char* path, uint32 pathSize) const
{
    if (name[0] == '\\' && name[1] == '\\')
    {
        const char* rest = name + 2;
        const size_t restLen = std::strlen(rest);
        for (uint32 i = 0; i < m_numMounts; ++i)
        {
            const Mount& mount = m_mounts[i];
            if (mount.m_nameLength > restLen)
                continue;
            bool match = true;
            for (uint32 c = 0; c < mount.m_nameLength && match; ++c)
                match = FoldAZ(rest[c]) == FoldAZ(mount.m_name[c]);
            if (!match)
                continue;
            // Drop the two backslashes, the mount name and one separator.
            const size_t skip = mount.m_nameLength + 3;
            const char* tail = skip <= std::strlen(name) ? name + skip : "";
            std::snprintf(path, pathSize, "%s%s", mount.m_root, tail);
            return mount.m_pSource;
        }
    }
    else if (std::strchr(name, ':'))
    {
        std::snprintf(path, pathSize, "%s", name);
        return m_pDefaultMount ? m_pDefaultMount->m_pSource : nullptr;
    }
    std::snprintf(path, pathSize, "%s%s", m_pDefaultMount ? m_pDefaultMount->m_root : "", name);
    return m_pDefaultMount ? m_pDefaultMount->m_pSource : nullptr;
}

// --- pool and queue ---

MSFileSystem::Request* MSFileSystem::AllocRequest()
{
    KIV_ASSERT_MSG(m_pFreeList != nullptr, "Too many file requests scheduled\n Contact a programmer\n");
    Request* r = m_pFreeList;
    if (r)
    {
        m_pFreeList = r->m_pNext;
        r->m_pNext = nullptr;
    }
    return r;
}

void MSFileSystem::FreeRequest(Request* request)
{
    request->m_initialised = false;
    if (request->m_queued)
    {
        // The file system still holds the request (a caller released twice):
        // it returns to the pool when it leaves the queue.
        return;
    }
    request->m_pNext = m_pFreeList;
    m_pFreeList = request;
}

uint32 MSFileSystem::GetNumFreeRequests() const
{
    uint32 n = 0;
    for (const Request* r = m_pFreeList; r; r = r->m_pNext)
        ++n;
    return n;
}

void MSFileSystem::SignalEvent()
{
    m_events.Signal();
}

namespace
{
// An interrupt that stepped aside holds its bytes in the interrupt half of the
// buffer: nothing may be queued in front of it.
bool IsPausedInterrupt(const MSFileSystem::Request* r)
{
    return r->m_readState == MSFileSystem::READ_STATE_PAUSED && r->IsInterrupt();
}
} // namespace

void MSFileSystem::Enqueue(Request* request)
{
    if (m_orderedCount > 0 && request->m_key >= INTERRUPT_KEY_LIMIT)
        request->m_key = DEFAULT_KEY;
    request->m_queued = true;
    request->m_pNext = nullptr;

    if (!m_pQueue)
        m_pQueue = request;
    else
    {
        // The head is being read and is never displaced.
        Request* prev = m_pQueue;
        Request* cur = m_pQueue->m_pNext;
        const uint32 key = request->m_key;
        const bool interrupt = request->IsInterrupt();
        if ((key >> 29) == 1)
        {
            while (cur && (cur->m_key < key || cur->m_readState == READ_STATE_PAUSED))
            {
                prev = cur;
                cur = cur->m_pNext;
            }
        }
        else if (FileOptions::SortReads().Get() || m_orderedCount > 0)
        {
            while (cur)
            {
                if (cur->m_readState == READ_STATE_PAUSED && (!interrupt || IsPausedInterrupt(cur)))
                {
                    prev = cur;
                    cur = cur->m_pNext;
                    continue;
                }
                if (cur->m_key > key)
                    break;
                if (cur->m_key == key && request->m_handle != 0 && cur->m_handle == request->m_handle &&
                    cur->m_startOffset > request->m_startOffset)
                    break;
                prev = cur;
                cur = cur->m_pNext;
            }
        }
        else
        {
            while (cur && !(cur->m_key > key && (interrupt || cur->m_readState != READ_STATE_PAUSED) &&
                            !IsPausedInterrupt(cur)))
            {
                prev = cur;
                cur = cur->m_pNext;
            }
        }
        request->m_pNext = cur;
        prev->m_pNext = request;
    }
    ++m_queueLength;
    SignalEvent();
}

void MSFileSystem::Unlink(Request* request)
{
    KIV_ASSERT_MSG(m_pQueue != nullptr, "Nothing in file request queue!");
    Request** link = &m_pQueue;
    while (*link && *link != request)
        link = &(*link)->m_pNext;
    if (*link)
    {
        *link = request->m_pNext;
        request->m_pNext = nullptr;
        --m_queueLength;
    }
    request->m_queued = false;
    if (m_pPausedRequest == request)
        m_pPausedRequest = nullptr;
}

uint8* MSFileSystem::HalfOf(const Request* request) const
{
    return m_pBuffer + (request->IsInterrupt() ? BUFFER_HALF_SIZE : 0);
}

void MSFileSystem::Pause()
{
    Request* head = m_pQueue;
    KIV_ASSERT_MSG(head->m_pNext != nullptr, "m_Queue->m_Next != 0");
    m_savedBufferBytes = m_bufferBytes;
    m_savedBufferOffset = m_bufferOffset;
    m_savedFileOffset = m_fileOffset;
    m_savedReadState = head->m_readState;
    m_savedWrapState = m_wrapState;
    m_savedWrapBytes = m_wrapBytes;
    m_wrapState = WRAP_NONE;
    m_wrapBytes = 0;
    head->m_readState = READ_STATE_PAUSED;
    m_pPausedRequest = head;
    // The next request leads; the paused one goes behind the run of interrupts.
    m_pQueue = head->m_pNext;
    Request* last = m_pQueue;
    while (last->m_pNext && last->m_pNext->IsInterrupt())
        last = last->m_pNext;
    head->m_pNext = last->m_pNext;
    last->m_pNext = head;
}

bool MSFileSystem::ShouldYield(const Request* head) const
{
    // An interrupt that has not taken a single byte, whose receiver has just
    // refused everything it was offered while no more can be read for it, may
    // be waiting for the request it preempted (one container decoded at a time
    // above the leaf): leading on would stop both for good.
    if (!head->IsInterrupt() || !m_pPausedRequest || m_pPausedRequest == head)
        return false;
    if (head->m_bytesDelivered != 0 || head->m_pendingSkip != 0 || m_bufferBytes == 0)
        return false;
    return head->m_bytesRead >= head->m_size || ReadRoom(head) == 0;
}

bool MSFileSystem::ShouldRetryYielded(const Request* head) const
{
    // Only an interrupt that stepped aside is ever paused behind an ordinary
    // head; it tries again once the head has moved on (so that it waits no
    // longer than needed, and one Update cannot swap the two for ever).
    return m_pPausedRequest && m_pPausedRequest->IsInterrupt() && !head->IsInterrupt() &&
           head->m_bytesDelivered + head->m_pendingSkip != m_yieldMark;
}

void MSFileSystem::Yield()
{
    // The two requests read into different halves of the buffer, so they only
    // swap cursors: the paused one continues where it stopped, the interrupt
    // keeps its buffered bytes and is paused right behind it. While it waits
    // there, no other interrupt may run (it would reuse its half of the buffer):
    // Enqueue keeps new requests behind a paused interrupt, and no second
    // request is paused while one is.
    Request* head = m_pQueue;
    Request* resumed = m_pPausedRequest;
    Request** link = &head->m_pNext;
    while (*link && *link != resumed)
        link = &(*link)->m_pNext;
    KIV_ASSERT_MSG(*link == resumed, "the paused request is queued");
    if (*link != resumed)
        return;

    const uint32 bytes = m_bufferBytes;
    const uint32 offset = m_bufferOffset;
    const uint32 fileOffset = m_fileOffset;
    const int state = head->m_readState;
    const int wrapState = m_wrapState;
    const uint32 wrapBytes = m_wrapBytes;
    m_bufferBytes = m_savedBufferBytes;
    m_bufferOffset = m_savedBufferOffset;
    m_fileOffset = m_savedFileOffset;
    resumed->m_readState = m_savedReadState;
    m_wrapState = m_savedWrapState;
    m_wrapBytes = m_savedWrapBytes;
    m_savedBufferBytes = bytes;
    m_savedBufferOffset = offset;
    m_savedFileOffset = fileOffset;
    m_savedReadState = state;
    m_savedWrapState = wrapState;
    m_savedWrapBytes = wrapBytes;
    head->m_readState = READ_STATE_PAUSED;
    m_pPausedRequest = head;
    *link = resumed->m_pNext;
    resumed->m_pNext = head;
    m_pQueue = resumed;
    m_yieldMark = resumed->m_bytesDelivered + resumed->m_pendingSkip;
}

namespace
{
// True when the head may be preempted by the request behind it. Only an
// ordinary request is paused, and only one at a time: interrupts share the
// second buffer half and there is one saved cursor.
bool ShouldPause(const MSFileSystem::Request* head, const MSFileSystem::Request* pausedAlready)
{
    const MSFileSystem::Request* next = head->m_pNext;
    return next && next->IsInterrupt() && next->m_key < head->m_key && !head->IsInterrupt() && !pausedAlready;
}
} // namespace

// --- delivery ---

// Bytes the next block read of the head request may take behind its buffered
// bytes: 0 when the space left is too small to be worth a read (the buffered
// bytes then move to the front once the receiver has taken some) or nothing is
// left to read.
uint32 MSFileSystem::ReadRoom(const Request* r) const
{
    if (r->m_bytesRead >= r->m_size || m_wrapState != WRAP_NONE)
        return 0;
    const uint32 used = m_bufferOffset + m_bufferBytes;
    const uint32 room = used < uint32(BUFFER_USE) ? uint32(BUFFER_USE) - used : 0;
    const uint32 wanted = r->m_size - r->m_bytesRead;
    const uint32 worthwhile = wanted < uint32(MIN_BLOCK_READ) ? wanted : uint32(MIN_BLOCK_READ);
    if (room < worthwhile)
        return 0;
    return wanted < room ? wanted : room;
}

uint32 MSFileSystem::WrapRoom(const Request* r) const
{
    // Buffered bytes that a pending skip passes over all go first, so that a
    // long skip still becomes a seek.
    if (r->m_bytesRead >= r->m_size || m_wrapState != WRAP_NONE || m_bufferBytes == 0 ||
        r->m_pendingSkip >= m_bufferBytes)
        return 0;
    // Whole sectors in front of the buffered bytes, which were all consumed.
    const uint32 room = m_bufferOffset & ~uint32(SECTOR_SIZE - 1);
    const uint32 wanted = r->m_size - r->m_bytesRead;
    const uint32 worthwhile = wanted < uint32(MIN_BLOCK_READ) ? wanted : uint32(MIN_BLOCK_READ);
    if (room < worthwhile)
        return 0;
    return wanted < room ? wanted : room;
}

void MSFileSystem::BufferConsumed(bool reading)
{
    if (m_wrapState == WRAP_READY)
    {
        m_bufferOffset = 0;
        m_bufferBytes = m_wrapBytes;
        m_wrapBytes = 0;
        m_wrapState = WRAP_NONE;
        return;
    }
    m_bufferOffset = reading ? m_bufferOffset + m_bufferBytes : 0;
    m_bufferBytes = 0;
}

void MSFileSystem::JoinWrapped(const Request* request)
{
    // Buffered bytes B at [offset, offset + b), the block W read into the
    // front at [0, w), w <= offset: rotate B in front of W, then shift both so
    // that the next read target stays 4-byte aligned.
    uint8* half = HalfOf(request);
    std::rotate(half, half + m_bufferOffset, half + m_bufferOffset + m_bufferBytes);
    const uint32 total = m_bufferBytes + m_wrapBytes;
    const uint32 newOffset = (0u - total) & 3u;
    if (newOffset)
        std::memmove(half + newOffset, half, total);
    m_bufferOffset = newOffset;
    m_bufferBytes = total;
    m_wrapBytes = 0;
    m_wrapState = WRAP_NONE;
}

void MSFileSystem::Deliver(Request* request, bool reading)
{
    if (m_bufferBytes == 0)
        return;
    FileStats& stats = request->m_stats;
    const uint32 skip = request->m_pendingSkip;
    stats.m_counters[FileStats::kBytesSkipped] += skip;
    if (skip)
        ++stats.m_counters[FileStats::kSkips];

    if (skip >= m_bufferBytes)
    {
        request->m_bytesDelivered += m_bufferBytes;
        request->m_pendingSkip -= m_bufferBytes;
        BufferConsumed(reading);
        return;
    }

    uint8* half = HalfOf(request);
    const uint32 offered = m_bufferBytes - skip;
    bool lock = false;
    ++m_callbackDepth;
    const uint32 c = request->m_pReceiver->ReceiveData(request, half + m_bufferOffset + skip, offered,
                                                       request->m_bytesDelivered + skip, lock);
    --m_callbackDepth;
    ++stats.m_counters[FileStats::kReceiveCalls];
    uint32 consumed;
    if (c <= offered)
    {
        stats.m_counters[FileStats::kBytesConsumed] += c;
        consumed = skip + c;
        request->m_pendingSkip = 0;
    }
    else
    {
        stats.m_counters[FileStats::kBytesConsumed] += offered;
        consumed = m_bufferBytes;
        request->m_pendingSkip = c - offered;
    }

    if (consumed == m_bufferBytes)
    {
        request->m_bytesDelivered += consumed;
        BufferConsumed(reading);
        return;
    }
    if (m_wrapState == WRAP_READY)
    {
        // The receiver takes nothing more of the bytes behind the block read
        // into the front: it may need them and the next ones in one piece.
        if (consumed == 0 && !reading && !lock)
            JoinWrapped(request);
        else
        {
            request->m_bytesDelivered += consumed;
            m_bufferBytes -= consumed;
            m_bufferOffset += consumed;
        }
        return;
    }
    if (consumed == 0 && m_bufferOffset < 5)
        return;
    request->m_bytesDelivered += consumed;
    m_bufferBytes -= consumed;
    m_bufferOffset += consumed;
    // The rest moves to the front only when the space behind it is too small for
    // the next read: every move is a copy of bytes already in memory.
    if (!reading && !lock && m_wrapState == WRAP_NONE && request->m_bytesRead < request->m_size &&
        ReadRoom(request) == 0 && WrapRoom(request) == 0)
    {
        // Keep the following read target 4-byte aligned.
        const uint32 newOffset = (0u - m_bufferBytes) & 3u;
        std::memmove(half + newOffset, half + m_bufferOffset, m_bufferBytes);
        m_bufferOffset = newOffset;
    }
}

// --- Update ---

bool MSFileSystem::Step(Request* r)
{
    switch (r->m_readState)
    {
    case READ_STATE_OPEN:
    {
        if (r->m_cancelled)
        {
            r->m_readState = READ_STATE_FINISH;
            return true;
        }
        if (m_suspendCount > 0)
            return false;
        if (!r->m_handle)
        {
            r->m_handle = r->m_pSource ? r->m_pSource->Open(r->m_name) : 0;
            if (!r->m_handle)
            {
                FatalError("Can't open file %s\n", r->m_name);
                r->m_failed = true;
                r->m_readState = READ_STATE_FINISH;
                return true;
            }
            r->m_ownsHandle = true;
        }
        const uint32 fileSize = r->m_pSource->GetFileSize(r->m_handle, r->m_name);
        if (r->m_size == 0)
        {
            // To the end of the file from the start offset (not the whole file
            // size again, which would run past the end).
            r->m_size = fileSize > r->m_startOffset ? fileSize - r->m_startOffset : 0;
        }
        r->m_status = FileRequest::PROCESSING;
        ++m_callbackDepth;
        r->m_pReceiver->RequestStarted(r, r->m_size);
        --m_callbackDepth;
        r->m_bytesRead = 0;
        r->m_bytesDelivered = 0;
        m_bufferBytes = 0;
        m_bufferOffset = 0;
        m_wrapState = WRAP_NONE;
        m_wrapBytes = 0;
        m_fileOffset = r->m_startOffset;
        r->m_readState = READ_STATE_READ;
        return true;
    }
    case READ_STATE_READ:
    {
        if (r->m_cancelled)
        {
            r->m_readState = READ_STATE_FINISH;
            return true;
        }
        if (m_suspendCount > 0)
            return false;
        if (ShouldPause(r, m_pPausedRequest))
        {
            Pause();
            return true;
        }
        if (ShouldRetryYielded(r))
        {
            Yield();
            return true;
        }
        const uint64 desired = uint64(r->m_pendingSkip) + r->m_bytesDelivered;
        KIV_ASSERT_MSG(desired <= r->m_size, "desiredOffset <= request->m_Size");
        if (desired >= r->m_size)
        {
            // A skip past the end only ends the request.
            r->m_stats.m_counters[FileStats::kBytesSkippedAtEnd] += r->m_size - r->m_bytesDelivered;
            ++r->m_stats.m_counters[FileStats::kRequestsFinished];
            r->m_bytesDelivered = r->m_size;
            r->m_pendingSkip = 0;
            r->m_readState = READ_STATE_FINISH;
            return true;
        }
        if (r->m_pendingSkip > SEEK_THRESHOLD && m_bufferBytes == 0)
        {
            const uint32 target = (m_fileOffset + r->m_pendingSkip) & ~uint32(SECTOR_SIZE - 1);
            const uint32 distance = target > m_fileOffset ? target - m_fileOffset : 0;
            m_fileOffset += distance;
            r->m_bytesRead += distance;
            r->m_bytesDelivered += distance;
            r->m_pendingSkip -= distance;
            ++r->m_stats.m_counters[FileStats::kSeeks];
            r->m_stats.m_counters[FileStats::kBytesSeeked] += distance;
        }
        uint8* half = HalfOf(r);
        uint8* target = half + m_bufferOffset + m_bufferBytes;
        uint32 count = ReadRoom(r);
        // No room behind the buffered bytes: read into the consumed space in
        // front of them, so the next block is on its way while they are
        // delivered.
        const uint32 wrapRoom = count == 0 ? WrapRoom(r) : 0;
        if (wrapRoom)
        {
            target = half;
            count = wrapRoom;
        }
        KIV_ASSERT_MSG(r->m_blockSize != 0, "request->m_BlockSize != 0");
        if (r->m_blockSize && count > r->m_blockSize)
            count = r->m_blockSize;
        if (count > MAX_BLOCK_READ)
            count = MAX_BLOCK_READ;
        if (count != 0)
        {
            count = (count + SECTOR_SIZE - 1) & ~uint32(SECTOR_SIZE - 1);
            if (wrapRoom ? count > wrapRoom : m_bufferOffset + m_bufferBytes + count > BUFFER_HALF_SIZE)
                count -= SECTOR_SIZE;
        }
        if (count == 0)
        {
            r->m_readState = READ_STATE_DELIVER;
            return false;
        }
        KIV_ASSERT_MSG((m_fileOffset % SECTOR_SIZE) == 0, "(m_FileOffset % SECTOR_SIZE) == 0");
        KIV_ASSERT_MSG((uintptr_t(target) % 4) == 0, "((uint32) buffer) % sizeof(DWORD) == 0");
#if !KIV_FINAL
        // The development build marks the target so a short read shows in a
        // debugger; the shipping build leaves it to the read thread, which then
        // takes the lines straight instead of from this thread's cache.
        std::memset(target, 0xBA, count);
#endif
        m_readCount = count;
        if (!r->m_pSource->BeginRead(r->m_handle, m_fileOffset, count, target, r->m_name))
            return false; // tried again at the next Update
        m_wrapState = wrapRoom ? WRAP_READING : WRAP_NONE;
        r->m_readState = READ_STATE_WAIT;
        // The bytes already here go to the receiver while the read is in flight.
        Deliver(r, true);
        return false;
    }
    case READ_STATE_WAIT:
    {
        uint32 n = 0;
        const int result = r->m_pSource->PollRead(r->m_handle, n, r->m_name);
        if (result == MSFileSource::POLL_PENDING)
        {
            Deliver(r, true);
            return false;
        }
        if (result == MSFileSource::POLL_RETRY)
        {
            m_wrapState = WRAP_NONE;
            r->m_readState = READ_STATE_READ;
            return false;
        }
        if (result != MSFileSource::POLL_DONE)
        {
            r->m_failed = true;
            r->m_readState = READ_STATE_FINISH;
            return true;
        }
        if (n > m_readCount)
            n = m_readCount;
        uint32 arrived = n;
        m_fileOffset += n;
        r->m_bytesRead += n;
        if (r->m_bytesRead > r->m_size)
        {
            arrived -= r->m_bytesRead - r->m_size;
            r->m_bytesRead = r->m_size;
        }
        if (m_wrapState == WRAP_READING)
        {
            // The block went to the front: it follows the buffered bytes, or
            // becomes the buffer when they are gone already.
            m_wrapState = WRAP_READY;
            m_wrapBytes = arrived;
            if (m_bufferBytes == 0)
                BufferConsumed(false);
        }
        else
            m_bufferBytes += arrived;
        if (n < m_readCount && r->m_bytesRead < r->m_size)
        {
            // The file ended before the request did (truncated, or a size or
            // offset from damaged data): fail it rather than wait for ever.
            DebugPrintf("Read of %s failed: the file ends %u bytes before the request\n", r->m_name,
                        r->m_size - r->m_bytesRead);
            r->m_failed = true;
            r->m_readState = READ_STATE_FINISH;
            return true;
        }
        // With room behind them, the next block is read while these bytes are
        // delivered: the read thread does not wait for the receiver.
        r->m_readState = (r->m_bytesRead < r->m_size && (ReadRoom(r) != 0 || WrapRoom(r) != 0) && !r->m_cancelled)
                             ? READ_STATE_READ
                             : READ_STATE_DELIVER;
        return true;
    }
    case READ_STATE_DELIVER:
    {
        if (r->m_cancelled)
        {
            r->m_readState = READ_STATE_FINISH;
            return true;
        }
        Deliver(r, false);
        if (ShouldYield(r))
        {
            Yield();
            return true;
        }
        if (r->m_bytesRead < r->m_size)
            r->m_readState = READ_STATE_READ;
        else if (r->m_bytesDelivered + r->m_pendingSkip < r->m_size)
        {
            if (ShouldPause(r, m_pPausedRequest))
            {
                Pause();
                return true;
            }
            if (ShouldRetryYielded(r))
            {
                Yield();
                return true;
            }
            return false; // wait for the receiver to consume
        }
        else
        {
            r->m_readState = READ_STATE_READ; // counts the end and finishes
        }
        return true;
    }
    case READ_STATE_PAUSED:
    {
        KIV_ASSERT_MSG(m_pPausedRequest == r, "m_Queue->m_ReadState == READ_STATE_PAUSED");
        m_bufferBytes = m_savedBufferBytes;
        m_bufferOffset = m_savedBufferOffset;
        m_fileOffset = m_savedFileOffset;
        m_wrapState = m_savedWrapState;
        m_wrapBytes = m_savedWrapBytes;
        r->m_readState = m_savedReadState;
        m_pPausedRequest = nullptr;
        return true;
    }
    case READ_STATE_FINISH:
    {
        m_stats.Add(r->m_stats);
        if (r->m_ownsHandle && r->m_handle)
        {
            r->m_pSource->Close(r->m_handle);
            r->m_handle = 0;
            r->m_ownsHandle = false;
        }
        r->m_readState = READ_STATE_DONE;
        if (r->m_cancelled || r->m_failed)
        {
            r->m_status = FileRequest::CANCELLED;
            r->m_pReceiver->RequestCancelled(r);
        }
        else
        {
            r->m_status = FileRequest::COMPLETE;
            r->m_pReceiver->RequestCompleted(r);
        }
        if (r->m_pFile && r->m_pFile->m_pLastRequest == r)
            r->m_pFile->m_pLastRequest = nullptr;
        Unlink(r);
        r->Release();
        return true;
    }
    default:
        return false;
    }
}

void MSFileSystem::Update()
{
    if (FileOptions::StallFileSystem().Get())
        return;
    // From inside RequestStarted or ReceiveData the head request is half way
    // through a step: running it again would deliver its data twice.
    KIV_ASSERT_MSG(m_callbackDepth == 0, "MSFileSystem::Update called from inside a receiver callback");
    if (m_callbackDepth != 0)
        return;
    const uint64 now = platform::ReadPerformanceCounter();
    const uint64 elapsed = now - m_lastUpdateTime;
    m_lastUpdateTime = now;
    bool timed = false;
    for (;;)
    {
        Request* r = m_pQueue;
        while (r && r->m_readState == READ_STATE_DONE)
            r = r->m_pNext;
        if (!r)
            break;
        if (!timed)
        {
            r->m_stats.m_counters[FileStats::kQueueHeadTime] += elapsed;
            timed = true;
        }
        if (!Step(r))
            break;
    }
}
} // namespace kiv
