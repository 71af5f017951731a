// The threaded file system's data path: the internal receiver (on the
// "FileSystem" thread), the main thread's Update and CompleteRequest.
#include "ThreadedFileSystemInternal.h"

#include "kivFile/FileEvents.h"
#include "kivSys/Assert.h"
#include "platform/Clock.h"

#include <cstring>

namespace kiv
{
// --- internal receiver ---

void ThreadedFileSystem::Receiver::RequestStarted(FileRequest* request, uint32 fileSize)
{
    m_pOwner->Lock();
    Request* proxy = m_pOwner->FindPending(request);
    KIV_ASSERT_MSG(proxy != nullptr, "pProxyRequest");
    if (proxy)
        proxy->m_fileSize = fileSize;
    m_pOwner->Unlock();
}

void ThreadedFileSystem::Receiver::Finished(FileRequest* request, bool cancelled)
{
    m_pOwner->Lock();
    Request* proxy = m_pOwner->FindPending(request);
    KIV_ASSERT_MSG(proxy != nullptr, "pProxyRequest");
    if (proxy)
    {
        m_pOwner->RemovePending(proxy);
        proxy->m_finishedBelow = true;
        proxy->m_failedBelow = cancelled;
        m_pOwner->AppendActive(proxy);
    }
    m_pOwner->Unlock();
}

void ThreadedFileSystem::Receiver::RequestCancelled(FileRequest* request)
{
    Finished(request, true);
}

void ThreadedFileSystem::Receiver::RequestCompleted(FileRequest* request)
{
    Finished(request, false);
}

uint32 ThreadedFileSystem::Receiver::ReceiveData(FileRequest* request, const void* data, uint32 n, uint32 offset,
                                                 bool& lockData)
{
    KIV_ASSERT_MSG(!lockData, "Buffer locking is not supported for this file system layer.");
    lockData = false;
    ThreadedFileSystem* fs = m_pOwner;
    fs->Lock();
    uint32 result = 0;
    Request* reentrant = fs->m_pReentrantRequest;
    if (fs->m_inUpdate.load() > 0 && reentrant && reentrant->m_pInner == request)
    {
        // A receiver callback waits for this request: hand it over directly.
        if (fs->m_dataInReentrantBuffer == 0)
        {
            result = n < uint32(REENTRANT_BUFFER_SIZE) ? n : uint32(REENTRANT_BUFFER_SIZE);
            std::memcpy(fs->m_pReentrantBuffer, data, result);
            fs->m_dataInReentrantBuffer = result;
            fs->m_reentrantOffset = offset;
        }
        if (result < n)
            fs->m_refusedBelow.store(true, std::memory_order_relaxed);
        fs->Unlock();
        return result;
    }

    Request* proxy = fs->FindPending(request);
    KIV_ASSERT_MSG(proxy != nullptr, "pProxyRequest");
    if (!proxy)
    {
        fs->Unlock();
        return n; // nobody wants these bytes
    }
    if (proxy == fs->m_pFilling)
    {
        fs->m_refusedBelow.store(true, std::memory_order_relaxed);
        fs->Unlock();
        return 0; // its bytes before these are being copied
    }
    const uint32 k = proxy->m_skipCarry;
    proxy->m_skipCarry = 0;
    if (k >= n)
    {
        fs->Unlock();
        return k;
    }
    uint32 fill = fs->m_fillRegion;
    if (fs->m_regionBytes[fill] == 0)
        fs->m_bufferWriteOffset = 0; // everything staged there was handed out
    uint8* writeAt = fs->m_pBuffer + fill * BUFFER_SIZE + fs->m_bufferWriteOffset;
    // The proxy's bytes grow its last run where that ends at the write point;
    // otherwise they start a run, the second one only while the first lies in
    // the region not being filled.
    const uint8* tailEnd = proxy->m_moreCount ? proxy->m_pMore + proxy->m_moreCount
                                              : proxy->m_pData + proxy->m_dataCount;
    // (A run that ends where the region being filled starts lies in the
    // other region: it does not grow across the boundary.)
    bool grows = proxy->m_dataCount && tailEnd == writeAt && (proxy->m_moreCount || fs->RegionOf(proxy->m_pData) == fill);
    if (proxy->m_dataCount && !grows && (proxy->m_moreCount || fs->RegionOf(proxy->m_pData) == fill))
    {
        fs->m_refusedBelow.store(true, std::memory_order_relaxed);
        fs->Unlock();
        return k; // offered again once the run before it was handed out
    }
    uint32 m = n - k;
    uint32 space = BUFFER_SIZE - fs->m_bufferWriteOffset;
    if (m > space && fs->m_regionBytes[1 - fill] == 0 && !proxy->m_moreCount)
    {
        // The other region is free: the whole block goes there rather than
        // part of it here (the layer below would offer the rest again).
        fill = fs->m_fillRegion = 1 - fill;
        fs->m_bufferWriteOffset = 0;
        writeAt = fs->m_pBuffer + fill * BUFFER_SIZE;
        space = BUFFER_SIZE;
        grows = false;
    }
    if (m > space)
    {
        if (reentrant && !reentrant->m_finishedBelow && proxy->m_priority == FileRequest::INTERRUPT &&
            fs->m_inUpdate.load() > 0)
            FatalError("unable to complete request before reentrant (interrupt) request. the game would hang!");
        m = space;
    }
    if (m)
    {
        KIV_ASSERT_MSG(fs->m_bufferWriteOffset + m <= BUFFER_SIZE, "(m_bufferWriteOffset + size) <= BUFFER_SIZE");
        // The room is taken first: it counts as staged, so the main thread
        // neither refills nor hands out these bytes before they are attached.
        fs->m_bufferWriteOffset += m;
        fs->m_regionBytes[fill] += m;
        const uint8* from = static_cast<const uint8*>(data) + k;
        if (s_pBelowUpdate == fs)
        {
            // On the "FileSystem" thread inside the lower layers' Update: the
            // copy runs without the lock (taken twice: there and here), so the
            // main thread hands out the other region meanwhile. Its calls into
            // the layers below then come as they would from inside this
            // callback; its bytes for this request wait until these are attached.
            fs->m_pFilling = proxy;
            fs->Unlock();
            fs->Unlock();
            std::memcpy(writeAt, from, m);
            fs->Lock();
            fs->Lock();
            fs->m_pFilling = nullptr;
        }
        else
            std::memcpy(writeAt, from, m);
        // Bytes the receiver skipped past meanwhile are dropped.
        const uint32 drop = proxy->m_skipCarry < m ? proxy->m_skipCarry : m;
        proxy->m_skipCarry -= drop;
        fs->m_regionBytes[fill] -= drop;
        fs->Attach(proxy, writeAt + drop, m - drop, offset + k + drop);
    }
    if (k + m < n)
        fs->m_refusedBelow.store(true, std::memory_order_relaxed);
    fs->Unlock();
    return k + m;
}

// With the lock held: `bytes` staged at `dest` follow the proxy's staged
// bytes (at `offset` in the file when it has none).
void ThreadedFileSystem::Attach(Request* p, uint8* dest, uint32 bytes, uint32 offset)
{
    if (!bytes)
        return;
    if (!p->m_dataCount)
    {
        p->m_pData = dest;
        p->m_dataCount = bytes;
        p->m_requestOffset = offset;
        AppendActive(p);
    }
    else if (p->m_moreCount)
    {
        KIV_ASSERT_MSG(p->m_pMore + p->m_moreCount == dest, "pMore + moreCount == dest");
        p->m_moreCount += bytes;
    }
    else if (p->m_pData + p->m_dataCount == dest && RegionOf(p->m_pData) == RegionOf(dest))
        p->m_dataCount += bytes;
    else
    {
        p->m_pMore = dest;
        p->m_moreCount = bytes;
    }
}

// --- main thread ---

// Called with the lock held; returns with it held. The callbacks run without
// it, so that the "FileSystem" thread keeps reading while a receiver works.
void ThreadedFileSystem::FinishProxy(Request* p)
{
    FileReceiver* receiver = p->m_pReceiver;
    if (!p->m_started && p->m_status != FileRequest::CANCELLED && !p->m_failedBelow)
    {
        // An empty file still tells its receiver the size before it ends.
        p->m_started = true;
        p->m_status = FileRequest::PROCESSING;
        Unlock();
        receiver->RequestStarted(p, p->m_fileSize);
        Lock();
    }
    p->m_done = true;
    if (p->m_status == FileRequest::CANCELLED || p->m_failedBelow)
    {
        p->m_status = FileRequest::CANCELLED;
        Unlock();
        receiver->RequestCancelled(p);
    }
    else
    {
        KIV_ASSERT_MSG(p->m_requestOffset > 0 || p->m_fileSize == 0, "pRequest->m_requestOffset > 0");
        p->m_status = FileRequest::COMPLETE;
        Unlock();
        receiver->RequestCompleted(p);
    }
    p->Release();
    Lock();
}

void ThreadedFileSystem::Update()
{
    const bool nested = m_inUpdate.fetch_add(1) > 0;

    Lock();
    bool blocked = nested;
    for (uint32 i = 0; i < m_numActive; ++i)
    {
        Request* p = m_pActive[i];
        if (!p)
            continue;
        if (p->m_status == FileRequest::CANCELLED && !p->m_done && p->m_dataCount)
        {
            DropStaged(p, nested);
            if (!p->m_finishedBelow)
            {
                m_pActive[i] = nullptr;
                p->m_onActive = false;
                continue;
            }
        }
        if (blocked && p->m_priority != FileRequest::INTERRUPT)
            continue;
        if (p->m_dataCount)
        {
            // The callbacks run without the lock: the "FileSystem" thread only
            // appends behind the staged bytes handed out here, and fills a
            // region again only once none of its bytes are still counted, so
            // they stay put.
            FileReceiver* receiver = p->m_pReceiver;
            if (!p->m_started)
            {
                p->m_started = true;
                if (p->m_status != FileRequest::CANCELLED)
                    p->m_status = FileRequest::PROCESSING;
                Unlock();
                receiver->RequestStarted(p, p->m_fileSize);
                Lock();
            }
            uint32 consumed = 0;
            uint32 offered = 0;
            if (p->m_dataCount)
            {
                uint8* data = p->m_pData;
                offered = p->m_dataCount;
                const uint32 offset = p->m_requestOffset;
                bool lockData = false;
                Unlock();
                consumed = receiver->ReceiveData(p, data, offered, offset, lockData);
                Lock();
            }
            // The staged run may have grown while the callback ran (the
            // "FileSystem" thread appends behind it): count from what is
            // staged now.
            Consumed(p, consumed, consumed < offered);
            if (!p->m_dataCount)
            {
                if (m_pActive[i] == p)
                    m_pActive[i] = nullptr;
                p->m_onActive = false;
            }
        }
        if (!p->m_finishedBelow || p->m_dataCount || (p == m_pReentrantRequest && m_dataInReentrantBuffer))
        {
            blocked = true;
            continue;
        }
        if (m_pActive[i] == p)
            m_pActive[i] = nullptr;
        p->m_onActive = false;
        if (!p->m_done)
            FinishProxy(p);
    }

    if (m_reentrantPreset && !nested)
        SettlePresetReentrant();
    if (!nested)
        Compact();
    WakeBelow();
    Unlock();
    m_inUpdate.fetch_sub(1);
}

// The "FileSystem" thread sleeps until an event: the layers below signal their
// own when a read is queued, cancelled or has arrived. What only this thread
// can change is the room for bytes the internal receiver had to refuse; it
// wakes the thread for that at once, and otherwise at most once a millisecond
// (for anything below that only looks again when it is updated).
void ThreadedFileSystem::WakeBelow()
{
    if (!m_pWakeEvent)
        return;
    const uint64 now = platform::ReadPerformanceCounter();
    const uint64 idle = platform::GetPerformanceFrequency() / 1000;
    if (m_refusedBelow.exchange(false, std::memory_order_relaxed) || now - m_lastWake >= idle)
    {
        m_lastWake = now;
        m_pWakeEvent->Signal();
    }
}

// With the lock held: `consumed` bytes of the proxy's staged data were taken;
// `leftSome` when the receiver left some of what it was offered.
void ThreadedFileSystem::Consumed(Request* p, uint32 consumed, bool leftSome)
{
    const uint32 count = p->m_dataCount;
    p->m_requestOffset += consumed;
    if (consumed < count)
    {
        m_regionBytes[RegionOf(p->m_pData)] -= consumed;
        p->m_pData += consumed;
        p->m_dataCount -= consumed;
        // A receiver that leaves bytes may wait for the ones after them: make
        // them follow in one run.
        if (leftSome && p->m_moreCount)
            Glue(p);
        return;
    }
    if (count)
        m_regionBytes[RegionOf(p->m_pData)] -= count;
    uint32 skip = consumed - count;
    p->m_pData = nullptr;
    p->m_dataCount = 0;
    if (p->m_moreCount)
    {
        const uint32 more = p->m_moreCount;
        const uint32 taken = skip < more ? skip : more;
        m_regionBytes[RegionOf(p->m_pMore)] -= taken;
        if (taken < more)
        {
            p->m_pData = p->m_pMore + taken;
            p->m_dataCount = more - taken;
        }
        skip -= taken;
        p->m_pMore = nullptr;
        p->m_moreCount = 0;
    }
    p->m_skipCarry = skip;
}

// With the lock held: forgets the proxy's staged bytes. Inside a callback
// (`hold`) their room is given back only by the outermost Update: the
// callback that waits may still be reading them.
void ThreadedFileSystem::DropStaged(Request* p, bool hold)
{
    uint32* bytes = hold ? m_heldBytes : m_regionBytes;
    if (p->m_dataCount)
        bytes[RegionOf(p->m_pData)] += hold ? p->m_dataCount : 0u - p->m_dataCount;
    if (p->m_moreCount)
        bytes[RegionOf(p->m_pMore)] += hold ? p->m_moreCount : 0u - p->m_moreCount;
    p->m_pData = p->m_pMore = nullptr;
    p->m_dataCount = p->m_moreCount = 0;
}

// With the lock held. The proxy's first run lies alone in the region not
// being filled: move it to that region's start and copy as much of its
// second run behind it as fits, so the receiver is offered them together.
// (With other bytes in that region the run waits, as a run blocked behind
// another request's bytes does.)
void ThreadedFileSystem::Glue(Request* p)
{
    const uint32 region = RegionOf(p->m_pData);
    if (m_regionBytes[region] != p->m_dataCount)
        return;
    uint8* base = m_pBuffer + region * BUFFER_SIZE;
    if (p->m_pData != base)
        std::memmove(base, p->m_pData, p->m_dataCount);
    p->m_pData = base;
    uint32 x = BUFFER_SIZE - p->m_dataCount;
    if (x > p->m_moreCount)
        x = p->m_moreCount;
    std::memcpy(base + p->m_dataCount, p->m_pMore, x);
    p->m_dataCount += x;
    m_regionBytes[region] += x;
    m_regionBytes[RegionOf(p->m_pMore)] -= x;
    p->m_pMore += x;
    p->m_moreCount -= x;
    if (!p->m_moreCount)
        p->m_pMore = nullptr;
}

// Closes the gaps in the list of active requests. The staged bytes stay
// where they are: a region is filled again from its start once all of it was
// handed out.
void ThreadedFileSystem::Compact()
{
    uint32 write = 0;
    for (uint32 i = 0; i < m_numActive; ++i)
        if (m_pActive[i])
            m_pActive[write++] = m_pActive[i];
    m_numActive = write;
    for (uint32 region = 0; region < 2; ++region)
    {
        m_regionBytes[region] -= m_heldBytes[region];
        m_heldBytes[region] = 0;
    }
    if (m_regionBytes[m_fillRegion] == 0)
        m_bufferWriteOffset = 0;
}

int ThreadedFileSystem::CompleteRequest(FileRequest* request)
{
    Request* r = static_cast<Request*>(request);
    if (!r)
        return FileRequest::CANCELLED;
    if (m_inUpdate.load() == 0)
    {
        while (!r->m_done && r->m_submitted)
        {
            Update();
            if (r->m_done)
                break;
            if (IsSuspended())
            {
                KIV_ASSERT_MSG(false, "CompleteRequest on a suspended file system");
                break;
            }
            Sleep(10);
        }
        return r->m_status;
    }

    KIV_ASSERT_MSG(r->m_priority == FileRequest::INTERRUPT,
                   "!m_inUpdate || static_cast<Request *>(pRequest)->m_priority == FileRequest::INTERRUPT");
    // The outer Update runs its callbacks without the lock, so the
    // "FileSystem" thread reads the request while this one waits.
    Lock();
    if (m_pReentrantRequest != r && m_reentrantPreset)
        SettlePresetReentrant();
    m_pReentrantRequest = r;
    m_reentrantPreset = false;
    Unlock();
    while (!r->m_done && r->m_submitted)
    {
        Update();
        if (r->m_done)
            break;
        Sleep(1);
        Lock();
        if (m_dataInReentrantBuffer)
            DeliverReentrant(r);
        Unlock();
    }
    Lock();
    m_pReentrantRequest = nullptr;
    m_reentrantPreset = false;
    m_dataInReentrantBuffer = 0;
    Unlock();
    return r->m_status;
}

// With the lock held; returns with it held. Only the main thread empties the
// side buffer; the "FileSystem" thread fills it only while it is empty, so the
// bytes stay put while the receiver takes them without the lock.
void ThreadedFileSystem::DeliverReentrant(Request* r)
{
    const uint32 bytes = m_dataInReentrantBuffer;
    const uint32 offset = m_reentrantOffset;
    FileReceiver* receiver = r->m_pReceiver;
    const bool start = !r->m_started;
    if (start)
    {
        r->m_started = true;
        if (r->m_status != FileRequest::CANCELLED)
            r->m_status = FileRequest::PROCESSING;
    }
    Unlock();
    if (start)
        receiver->RequestStarted(r, r->m_fileSize);
    bool lockData = false;
    const uint32 consumed = receiver->ReceiveData(r, m_pReentrantBuffer, bytes, offset, lockData);
    KIV_ASSERT_MSG(consumed == bytes, "bytesConsumed == m_dataInReentrantBuffer");
    KIV_ASSERT_MSG(!lockData, "!lockData");
    Lock();
    r->m_requestOffset = offset + bytes;
    m_dataInReentrantBuffer = 0;
}

// With the lock held. An INTERRUPT request submitted from inside a callback
// is taken as the one that callback will wait for, before the "FileSystem"
// thread can offer its data (they would find the staging buffer full while the
// main thread waits). When the callback returned without waiting for it, what
// reached the side buffer goes to it now, and it continues as any other.
void ThreadedFileSystem::SettlePresetReentrant()
{
    Request* r = m_pReentrantRequest;
    if (r && m_dataInReentrantBuffer)
        DeliverReentrant(r);
    m_pReentrantRequest = nullptr;
    m_reentrantPreset = false;
}
} // namespace kiv
