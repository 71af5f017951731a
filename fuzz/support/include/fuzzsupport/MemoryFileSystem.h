#pragma once
// kiv::fuzz::MemoryFileSystem: a leaf file system over byte vectors, driven
// on the calling thread, keeping the leaf's contract: each Update reads one
// more chunk of at most GetChunkSize() bytes into the request's read buffer
// (which holds at most kBufferLimit bytes) and offers everything buffered; a
// result beyond the offer skips forward. Bytes left unconsumed move to the
// front of the buffer, and the room they leave is overwritten, unless the
// receiver set the lock flag; GetBufferedData answers the buffered bytes in
// place. Cancel makes the status CANCELLED at once, the final call follows in
// the next Update (CompleteRequest updates until it came). A missing file or
// one shorter than the request ends the request with RequestCancelled (where
// the game's leaf would report a file it cannot open). Each file and each
// read buffer is its own allocation, so a loader reading past one is caught
// by the address sanitizer.

#include "kivFile/FileSystem.h"

#include <map>
#include <string>
#include <vector>

namespace kiv
{
namespace fuzz
{
class FuzzFiles;

class MemoryFileSystem : public FileSystem
{
public:
    enum : uint32
    {
        kBufferLimit = 1u << 20,
    };

    MemoryFileSystem();
    ~MemoryFileSystem() override;

    // Adds (or replaces) a file; the bytes are copied.
    void Add(const std::string& name, const uint8* data, uint32 size);
    // Adds every file of an input.
    void AddAll(const FuzzFiles& files);
    void Clear();
    // Bytes offered per Update and request (at least 1).
    void SetChunkSize(uint32 bytes) { m_chunkSize = bytes ? bytes : 1; }
    uint32 GetChunkSize() const { return m_chunkSize; }
    // Requests made and not yet returned to the pool.
    uint32 GetNumLiveRequests() const { return uint32(m_requests.size()); }

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    File* OpenFile(const char* fileName) override;
    bool FileExists(const char* fileName) override;
    uint32 GetFileSize(const char* fileName) override;
    uint64 GetFileTime(const char*) override { return 0; }
    FileSystem* GetRealFileSystem(const char*) override { return this; }
    void SetSpecMask(uint32 mask) override { m_specMask = mask; }
    uint32 GetSpecMask() override { return m_specMask; }
    void SetEventManager(FileEventManager*) override {}
    bool IsBusy() override;
    void Update() override;
    void Synchronize() override;
    int CompleteRequest(FileRequest* request) override;
    void BeginRequestBatch() override {}
    void Suspend() override { ++m_suspended; }
    bool Resume() override;
    bool IsSuspended() override { return m_suspended > 0; }
    const void* GetBufferedData(FileRequest* request, uint32& size) override;
    void PushSuspend(int kind, uint32 argument) override;
    void PopSuspend(int kind) override;
    bool IsSuspendedBy(int kind, uint32 argument) override;
    bool GetStats(FileStats& stats) override;
    uint32 GetNumActiveRequests() override;
    void GetRequestInfo(uint32 index, FileRequestInfo& info) override;

private:
    class Request;
    class MemFile;
    friend class Request;

    const std::vector<uint8>* Find(const std::string& name) const;
    void Step(Request* request);
    void Finish(Request* request, int status);
    void Free(Request* request);

    std::map<std::string, std::vector<uint8>> m_files;
    std::vector<Request*> m_requests;
    uint32 m_chunkSize;
    uint32 m_specMask;
    int32 m_suspended;
    int32 m_pushes[3];
};
} // namespace fuzz
} // namespace kiv
