#pragma once
// kiv::FileSystemLayer: a file system that forwards every operation unchanged
// to the file system below it. Archive layers, the variant-list layer,
// the section loader's layer and the resource decompressor derive from it and
// override what they change.

#include "kivFile/FileSystem.h"

namespace kiv
{
class FileSystemLayer : public FileSystem
{
public:
    // `below` is not owned and must outlive the layer.
    explicit FileSystemLayer(FileSystem* below) : m_pNext(below) {}

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override
    {
        return m_pNext->RequestRead(receiver, fileName, startOffset);
    }
    File* OpenFile(const char* fileName) override { return m_pNext->OpenFile(fileName); }
    bool FileExists(const char* fileName) override { return m_pNext->FileExists(fileName); }
    uint32 GetFileSize(const char* fileName) override { return m_pNext->GetFileSize(fileName); }
    uint64 GetFileTime(const char* fileName) override { return m_pNext->GetFileTime(fileName); }
    FileSystem* GetRealFileSystem(const char* fileName) override { return m_pNext->GetRealFileSystem(fileName); }
    void SetSpecMask(uint32 specMask) override { m_pNext->SetSpecMask(specMask); }
    uint32 GetSpecMask() override { return m_pNext->GetSpecMask(); }
    void SetEventManager(FileEventManager* manager) override { m_pNext->SetEventManager(manager); }
    bool IsBusy() override { return m_pNext->IsBusy(); }
    void Update() override { m_pNext->Update(); }
    void Synchronize() override { m_pNext->Synchronize(); }
    int CompleteRequest(FileRequest* request) override { return m_pNext->CompleteRequest(request); }
    void BeginRequestBatch() override { m_pNext->BeginRequestBatch(); }
    void Suspend() override { m_pNext->Suspend(); }
    bool Resume() override { return m_pNext->Resume(); }
    bool IsSuspended() override { return m_pNext->IsSuspended(); }
    const void* GetBufferedData(FileRequest* request, uint32& size) override
    {
        return m_pNext->GetBufferedData(request, size);
    }
    void PushSuspend(int kind, uint32 argument) override { m_pNext->PushSuspend(kind, argument); }
    void PopSuspend(int kind) override { m_pNext->PopSuspend(kind); }
    bool IsSuspendedBy(int kind, uint32 argument) override { return m_pNext->IsSuspendedBy(kind, argument); }
    bool GetStats(FileStats& stats) override { return m_pNext->GetStats(stats); }
    uint32 GetNumActiveRequests() override { return m_pNext->GetNumActiveRequests(); }
    void GetRequestInfo(uint32 index, FileRequestInfo& info) override { m_pNext->GetRequestInfo(index, info); }

    FileSystem* GetNext() const { return m_pNext; }

protected:
    FileSystem* m_pNext;
};
} // namespace kiv
