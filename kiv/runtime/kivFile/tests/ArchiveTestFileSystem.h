#pragma once
// An in-memory leaf file system for the archive and decompressor tests: files
// are byte vectors, each Update reads (copies) one more chunk of `m_chunkSize`
// bytes into the request's read buffer (so tests control how input arrives) and
// offers everything buffered; a receiver that leaves bytes gets them again with
// the next chunk behind them, up to `m_bufferLimit` bytes. As in the Win32 leaf,
// bytes left unconsumed are moved to the start of the buffer (and the space they
// leave is overwritten) unless the receiver set the lock flag: a reader that
// keeps pointers into the buffer without locking it reads garbage.
// GetBufferedData answers the buffered bytes in place. Skips and partial
// consumption behave as the file-system contract says; Cancel turns the status
// to CANCELLED at once and the final call follows in the next Update; a missing
// file or a file shorter than the request ends the request with RequestCancelled.

#include "kivFile/FileSystem.h"
#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
typedef std::vector<uint8> Bytes;

class MemoryFileSystem : public FileSystem
{
public:
    class Request : public FileRequest
    {
    public:
        Request(MemoryFileSystem* fs, FileReceiver* receiver, const std::string& name, uint32 start)
            : m_pFs(fs), m_pReceiver(receiver), m_name(name), m_start(start)
        {
        }
        void AddRef() override { ++m_refs; }
        void Release() override
        {
            if (--m_refs == 0)
                m_pFs->Free(this);
        }
        void SetSizeHint(uint32 hint) override { m_sizeHint = hint; }
        void SetSize(uint32 size) override { m_size = size; }
        void SetBlockSize(uint32) override {}
        int GetStatus() override { return m_status; }
        void Submit(int) override
        {
            EXPECT_EQ(int(SETUP), m_status);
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
        uint32 m_sizeHint = 0;
        uint32 m_total = 0;
        uint32 m_pos = 0;
        uint32 m_readEnd = 0;       // bytes buffered: [m_pos, m_readEnd)
        std::vector<uint8> m_buffer; // the buffered bytes at m_buffer[m_bufferOffset]
        uint32 m_bufferOffset = 0;
        int m_refs = 2;
        int m_status = SETUP;
        bool m_cancel = false;
        bool m_finished = false; // the final call has been made
    };

    class MemFile : public File
    {
    public:
        MemFile(MemoryFileSystem* fs, const std::string& name) : m_pFs(fs), m_name(name) {}
        FileRequest* RequestRead(FileReceiver* receiver, const char*, uint32 startOffset) override
        {
            return m_pFs->RequestRead(receiver, m_name.c_str(), startOffset);
        }
        uint32 GetSize() override { return m_pFs->GetFileSize(m_name.c_str()); }

    private:
        MemoryFileSystem* m_pFs;
        std::string m_name;
    };

    ~MemoryFileSystem() override
    {
        for (Request* r : m_all)
            delete r;
    }

    void Add(const std::string& name, const Bytes& data) { m_files[name] = data; }
    void Remove(const std::string& name) { m_files.erase(name); }
    Bytes* Find(const std::string& name)
    {
        auto it = m_files.find(name);
        return it == m_files.end() ? nullptr : &it->second;
    }

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override
    {
        Request* r = new Request(this, receiver, fileName, startOffset);
        m_all.push_back(r);
        ++m_requestsMade;
        return r;
    }
    File* OpenFile(const char* fileName) override
    {
        // Allocated like the engine's files: callers delete them with KIV_DELETE.
        return Find(fileName) ? KIV_NEW(MemFile, GetFileMemTag(), this, fileName) : nullptr;
    }
    bool FileExists(const char* fileName) override { return Find(fileName) != nullptr; }
    uint32 GetFileSize(const char* fileName) override
    {
        Bytes* b = Find(fileName);
        return b ? uint32(b->size()) : 0;
    }
    uint64 GetFileTime(const char*) override { return 0; }
    FileSystem* GetRealFileSystem(const char*) override { return this; }
    void SetSpecMask(uint32) override {}
    uint32 GetSpecMask() override { return 0; }
    void SetEventManager(FileEventManager*) override {}
    bool IsBusy() override
    {
        for (Request* r : m_all)
            if (!r->m_finished && r->m_status != FileRequest::SETUP)
                return true;
        return false;
    }
    void Update() override
    {
        ++m_updates;
        std::vector<Request*> list = m_all;
        for (Request* r : list)
            Step(r);
    }
    void Synchronize() override
    {
        while (IsBusy())
            Update();
    }
    int CompleteRequest(FileRequest* request) override
    {
        while (request->GetStatus() != FileRequest::COMPLETE && request->GetStatus() != FileRequest::CANCELLED)
            Update();
        return request->GetStatus();
    }
    void BeginRequestBatch() override {}
    void Suspend() override {}
    bool Resume() override { return true; }
    bool IsSuspended() override { return false; }
    const void* GetBufferedData(FileRequest* request, uint32& size) override
    {
        size = 0;
        Request* r = static_cast<Request*>(request);
        if (std::find(m_all.begin(), m_all.end(), r) == m_all.end() || r->m_finished || r->m_readEnd <= r->m_pos)
            return nullptr;
        size = r->m_readEnd - r->m_pos;
        return r->m_buffer.data() + r->m_bufferOffset;
    }
    void PushSuspend(int kind, uint32) override { ++m_pushes[kind & 3]; }
    void PopSuspend(int kind) override { --m_pushes[kind & 3]; }
    bool IsSuspendedBy(int kind, uint32) override { return kind >= 0 && kind < 3 && m_pushes[kind] > 0; }
    bool GetStats(FileStats& stats) override
    {
        FileStats mine;
        mine.Clear();
        mine.m_counters[FileStats::kBytesConsumed] = m_bytesConsumed;
        stats.Add(mine);
        return true;
    }
    uint32 GetNumActiveRequests() override { return IsBusy() ? 1 : 0; }
    void GetRequestInfo(uint32, FileRequestInfo& info) override { std::memset(&info, 0, sizeof(info)); }

    uint32 m_chunkSize = 65536;
    uint32 m_bufferLimit = 1 << 20;
    uint32 m_requestsMade = 0;
    uint64 m_bytesConsumed = 0;
    uint64 m_bytesSkipped = 0;
    uint32 m_lockedOffers = 0; // offers answered with the lock flag set
    uint32 m_updates = 0;      // Update calls
    int m_pushes[4] = {0, 0, 0, 0};

private:
    void Finish(Request* r, int status)
    {
        r->m_finished = true;
        r->m_status = status;
        if (status == FileRequest::COMPLETE)
            r->m_pReceiver->RequestCompleted(r);
        else
            r->m_pReceiver->RequestCancelled(r);
        r->Release();
    }
    void Step(Request* r)
    {
        if (r->m_finished || r->m_status == FileRequest::SETUP)
            return;
        if (r->m_cancel)
            return Finish(r, FileRequest::CANCELLED);
        Bytes* file = Find(r->m_name);
        if (r->m_status == FileRequest::QUEUED)
        {
            if (!file || r->m_start > file->size())
                return Finish(r, FileRequest::CANCELLED);
            r->m_total = r->m_size ? r->m_size : uint32(file->size()) - r->m_start;
            r->m_status = FileRequest::PROCESSING;
            r->m_pReceiver->RequestStarted(r, r->m_total);
        }
        if (!file || uint64(r->m_start) + r->m_total > file->size())
            return Finish(r, FileRequest::CANCELLED); // the file ends before the request
        if (r->m_pos < r->m_total)
        {
            const uint32 room = std::max(m_bufferLimit, m_chunkSize);
            if (r->m_buffer.capacity() < room)
                r->m_buffer.reserve(room); // never reallocated while a reader holds pointers
            // One more chunk into the buffer, which never holds more than `room`.
            const uint32 readFrom = std::max(r->m_readEnd, r->m_pos);
            const uint32 end = std::min(r->m_total, readFrom + m_chunkSize);
            if (end > readFrom && r->m_bufferOffset + (end - r->m_pos) <= room)
            {
                r->m_buffer.resize(r->m_bufferOffset + (readFrom - r->m_pos));
                r->m_buffer.insert(r->m_buffer.end(), file->begin() + r->m_start + readFrom,
                                   file->begin() + r->m_start + end);
                r->m_readEnd = end;
            }
            const uint32 n = r->m_readEnd - r->m_pos;
            bool lock = false;
            const uint32 c = r->m_pReceiver->ReceiveData(r, r->m_buffer.data() + r->m_bufferOffset, n, r->m_pos, lock);
            if (r->m_status != FileRequest::PROCESSING)
                return;
            m_bytesConsumed += std::min(c, n);
            if (c > n)
                m_bytesSkipped += c - n;
            if (lock)
                ++m_lockedOffers;
            r->m_pos += c;
            if (c >= n)
            {
                // Everything taken (or skipped): the buffer starts over.
                r->m_readEnd = r->m_pos;
                r->m_buffer.clear();
                r->m_bufferOffset = 0;
            }
            else if (lock)
                r->m_bufferOffset += c;
            else if (c > 0)
            {
                // The rest moves to the front; what it leaves behind is overwritten.
                const uint32 rest = n - c;
                uint8* base = r->m_buffer.data();
                std::memmove(base, base + r->m_bufferOffset + c, rest);
                std::memset(base + rest, 0xBA, r->m_buffer.size() - rest);
                r->m_buffer.resize(rest);
                r->m_bufferOffset = 0;
            }
        }
        if (r->m_pos >= r->m_total)
            Finish(r, FileRequest::COMPLETE);
    }
    void Free(Request* r)
    {
        m_all.erase(std::remove(m_all.begin(), m_all.end(), r), m_all.end());
        delete r;
    }

    std::map<std::string, Bytes> m_files;
    std::vector<Request*> m_all;
};
} // namespace test
} // namespace kiv
