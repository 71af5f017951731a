#include "fuzzsupport/MemoryFileSystem.h"

#include "fuzzsupport/FuzzFiles.h"
#include "kivSys/Alloc.h"

#include <algorithm>
#include <cstring>

namespace kiv
{
namespace fuzz
{
class MemoryFileSystem::Request : public FileRequest
{
public:
    Request(MemoryFileSystem* fs, FileReceiver* receiver, const char* name, uint32 start)
        : m_pFs(fs), m_pReceiver(receiver), m_name(name), m_start(start)
    {
    }
    void AddRef() override { ++m_refs; }
    void Release() override
    {
        if (--m_refs == 0)
            m_pFs->Free(this);
    }
    void SetSizeHint(uint32) override {}
    void SetSize(uint32 size) override { m_size = size; }
    void SetBlockSize(uint32) override {}
    int GetStatus() override { return m_status; }
    void Submit(int) override
    {
        if (m_status == SETUP)
            m_status = QUEUED;
    }
    void Cancel() override
    {
        m_cancel = true;
        if (m_status == QUEUED || m_status == PROCESSING)
            m_status = CANCELLED;
    }

    MemoryFileSystem* m_pFs;
    FileReceiver* m_pReceiver;
    std::string m_name;
    uint32 m_start;
    uint32 m_size = 0;
    uint32 m_total = 0;
    uint32 m_pos = 0;     // the first byte not consumed (request offset)
    uint32 m_readEnd = 0; // bytes [m_pos, m_readEnd) are buffered
    std::vector<uint8> m_buffer; // those bytes start at m_buffer[m_bufferOffset]
    uint32 m_bufferOffset = 0;
    int m_refs = 2;
    int m_status = SETUP;
    bool m_cancel = false;
    bool m_finished = false; // the final call was made
    bool m_dead = false;
};

class MemoryFileSystem::MemFile : public File
{
public:
    MemFile(MemoryFileSystem* fs, const char* name) : m_pFs(fs), m_name(name) {}
    FileRequest* RequestRead(FileReceiver* receiver, const char*, uint32 startOffset) override
    {
        return m_pFs->RequestRead(receiver, m_name.c_str(), startOffset);
    }
    uint32 GetSize() override { return m_pFs->GetFileSize(m_name.c_str()); }

private:
    MemoryFileSystem* m_pFs;
    std::string m_name;
};

namespace
{
// Requests released inside Update are deleted when the update ends, so the
// update's own list never points at freed memory.
int s_memoryFsUpdateDepth = 0;
std::vector<FileRequest*> s_memoryFsGraveyard;

void FlushMemoryFsGraveyard()
{
    for (FileRequest* r : s_memoryFsGraveyard)
        delete r;
    s_memoryFsGraveyard.clear();
}
} // namespace

MemoryFileSystem::MemoryFileSystem() : m_chunkSize(65536), m_specMask(1), m_suspended(0), m_pushes{0, 0, 0} {}

MemoryFileSystem::~MemoryFileSystem()
{
    for (Request* r : m_requests)
        delete r;
    FlushMemoryFsGraveyard();
}

void MemoryFileSystem::Add(const std::string& name, const uint8* data, uint32 size)
{
    m_files[name].assign(data, data + size);
}

void MemoryFileSystem::AddAll(const FuzzFiles& files)
{
    for (uint32 i = 0; i < files.GetCount(); ++i)
        Add(files.Get(i).m_name, files.Get(i).m_data, files.Get(i).m_size);
}

void MemoryFileSystem::Clear()
{
    m_files.clear();
}

const std::vector<uint8>* MemoryFileSystem::Find(const std::string& name) const
{
    auto it = m_files.find(name);
    return it == m_files.end() ? nullptr : &it->second;
}

FileRequest* MemoryFileSystem::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    if (!receiver || !fileName)
        return nullptr;
    Request* r = new Request(this, receiver, fileName, startOffset);
    m_requests.push_back(r);
    return r;
}

File* MemoryFileSystem::OpenFile(const char* fileName)
{
    // Allocated like the engine's files: callers delete them with KIV_DELETE.
    return fileName && Find(fileName) ? KIV_NEW(MemFile, GetFileMemTag(), this, fileName) : nullptr;
}

bool MemoryFileSystem::FileExists(const char* fileName)
{
    return fileName && Find(fileName) != nullptr;
}

uint32 MemoryFileSystem::GetFileSize(const char* fileName)
{
    const std::vector<uint8>* b = fileName ? Find(fileName) : nullptr;
    return b ? uint32(b->size()) : 0;
}

bool MemoryFileSystem::IsBusy()
{
    for (Request* r : m_requests)
        if (!r->m_finished && r->m_status != FileRequest::SETUP)
            return true;
    return false;
}

void MemoryFileSystem::Update()
{
    if (m_suspended > 0)
        return;
    ++s_memoryFsUpdateDepth;
    const std::vector<Request*> list = m_requests;
    for (Request* r : list)
        if (!r->m_dead)
            Step(r);
    if (--s_memoryFsUpdateDepth == 0)
        FlushMemoryFsGraveyard();
}

void MemoryFileSystem::Synchronize()
{
    // Bounded: a receiver that never takes its bytes must not hang the caller.
    for (uint32 i = 0; i < 1000000 && IsBusy() && m_suspended == 0; ++i)
        Update();
}

int MemoryFileSystem::CompleteRequest(FileRequest* request)
{
    // As the game's file systems do, until the request has had its final call
    // (a request cancelled on the way, by its receiver too, gets it as well).
    Request* r = static_cast<Request*>(request);
    for (uint32 i = 0; i < 1000000 && m_suspended == 0; ++i)
    {
        if (r->m_finished || r->m_status == FileRequest::SETUP)
            break;
        Update();
    }
    return request->GetStatus();
}

bool MemoryFileSystem::Resume()
{
    if (m_suspended > 0)
        --m_suspended;
    return true;
}

const void* MemoryFileSystem::GetBufferedData(FileRequest* request, uint32& size)
{
    size = 0;
    Request* r = static_cast<Request*>(request);
    if (std::find(m_requests.begin(), m_requests.end(), r) == m_requests.end() || r->m_finished ||
        r->m_readEnd <= r->m_pos)
        return nullptr;
    size = r->m_readEnd - r->m_pos;
    return r->m_buffer.data() + r->m_bufferOffset;
}

void MemoryFileSystem::PushSuspend(int kind, uint32)
{
    if (kind >= 0 && kind < 3)
        ++m_pushes[kind];
}

void MemoryFileSystem::PopSuspend(int kind)
{
    if (kind >= 0 && kind < 3 && m_pushes[kind] > 0)
        --m_pushes[kind];
}

bool MemoryFileSystem::IsSuspendedBy(int kind, uint32)
{
    return kind >= 0 && kind < 3 && m_pushes[kind] > 0;
}

bool MemoryFileSystem::GetStats(FileStats& stats)
{
    FileStats mine;
    mine.Clear();
    stats.Add(mine);
    return true;
}

uint32 MemoryFileSystem::GetNumActiveRequests()
{
    uint32 n = 0;
    for (Request* r : m_requests)
        if (!r->m_finished && r->m_status != FileRequest::SETUP)
            ++n;
    return n;
}

void MemoryFileSystem::GetRequestInfo(uint32, FileRequestInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    info.m_name[0] = '?';
}

void MemoryFileSystem::Finish(Request* r, int status)
{
    r->m_finished = true;
    r->m_status = status;
    if (status == FileRequest::COMPLETE)
        r->m_pReceiver->RequestCompleted(r);
    else
        r->m_pReceiver->RequestCancelled(r);
    r->Release();
}

void MemoryFileSystem::Step(Request* r)
{
    if (r->m_finished || r->m_status == FileRequest::SETUP)
        return;
    if (r->m_cancel)
        return Finish(r, FileRequest::CANCELLED);
    const std::vector<uint8>* file = Find(r->m_name);
    if (r->m_status == FileRequest::QUEUED)
    {
        if (!file || r->m_start > file->size())
            return Finish(r, FileRequest::CANCELLED);
        r->m_total = r->m_size ? r->m_size : uint32(file->size()) - r->m_start;
        r->m_status = FileRequest::PROCESSING;
        r->m_pReceiver->RequestStarted(r, r->m_total);
        // A cancel from inside the call ends the request on the next step.
        if (r->m_status != FileRequest::PROCESSING || r->m_cancel)
            return;
    }
    if (!file || uint64(r->m_start) + r->m_total > file->size())
        return Finish(r, FileRequest::CANCELLED); // the file ends before the request
    if (r->m_pos < r->m_total)
    {
        // Never more than the request needs: a read buffer is cheap to make.
        uint32 room = kBufferLimit > m_chunkSize ? kBufferLimit : m_chunkSize;
        if (room > r->m_total)
            room = r->m_total;
        // Reserved once: the buffer never moves while a reader holds pointers into it.
        if (r->m_buffer.capacity() < room)
            r->m_buffer.reserve(room);
        const uint32 readFrom = r->m_readEnd > r->m_pos ? r->m_readEnd : r->m_pos;
        const uint32 end = std::min(r->m_total, readFrom + m_chunkSize);
        if (end > readFrom && r->m_bufferOffset + (end - r->m_pos) <= room)
        {
            r->m_buffer.resize(r->m_bufferOffset + (readFrom - r->m_pos));
            const uint8* from = file->data() + r->m_start;
            r->m_buffer.insert(r->m_buffer.end(), from + readFrom, from + end);
            r->m_readEnd = end;
        }
        const uint32 offered = r->m_readEnd - r->m_pos;
        bool lock = false;
        const uint32 taken =
            r->m_pReceiver->ReceiveData(r, r->m_buffer.data() + r->m_bufferOffset, offered, r->m_pos, lock);
        if (r->m_status != FileRequest::PROCESSING)
            return;
        r->m_pos = uint64(r->m_pos) + taken >= r->m_total ? r->m_total : r->m_pos + taken;
        if (taken >= offered)
        {
            // Everything taken or skipped: the buffer starts over.
            r->m_readEnd = r->m_pos;
            r->m_buffer.clear();
            r->m_bufferOffset = 0;
        }
        else if (lock)
            r->m_bufferOffset += taken;
        else if (taken > 0)
        {
            // The rest moves to the front; the room it leaves is overwritten, so a
            // reader that kept pointers without locking reads garbage.
            const uint32 rest = offered - taken;
            uint8* base = r->m_buffer.data();
            std::memmove(base, base + r->m_bufferOffset + taken, rest);
            std::memset(base + rest, 0xBA, r->m_buffer.size() - rest);
            r->m_buffer.resize(rest);
            r->m_bufferOffset = 0;
        }
    }
    if (r->m_pos >= r->m_total)
        Finish(r, FileRequest::COMPLETE);
}

void MemoryFileSystem::Free(Request* r)
{
    m_requests.erase(std::remove(m_requests.begin(), m_requests.end(), r), m_requests.end());
    r->m_dead = true;
    if (s_memoryFsUpdateDepth > 0)
        s_memoryFsGraveyard.push_back(r);
    else
        delete r;
}
} // namespace fuzz
} // namespace kiv
