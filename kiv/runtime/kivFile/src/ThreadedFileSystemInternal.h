#pragma once
// The threaded file system's proxy request, internal receiver and file.

#include "kivFile/ThreadedFileSystem.h"

namespace kiv
{
class ThreadedFileSystem::Request : public FileRequest
{
public:
    Request();

    void AddRef() override;
    void Release() override;
    void SetSizeHint(uint32 hint) override;
    void SetSize(uint32 size) override;
    void SetBlockSize(uint32 blockSize) override;
    int GetStatus() override { return m_status; }
    void Submit(int priority) override;
    void Cancel() override;
    float GetFloatValue() override;

    ThreadedFileSystem* m_pOwner;
    FileRequest* m_pInner;
    FileReceiver* m_pReceiver;
    Request* m_pNext;          // free or pending list
    int m_ref;
    volatile int m_status;
    int m_priority;
    bool m_started;            // the caller's RequestStarted was called
    bool m_finishedBelow;
    bool m_failedBelow;        // the layer below ended it cancelled
    bool m_onActive;
    bool m_done;               // the caller's final callback was made
    bool m_submitted;
    uint8* m_pData;            // staged data
    uint32 m_dataCount;
    // Bytes that follow m_pData's run in the file, staged in the other region
    // (only while m_pData's run lies in the region not being filled).
    uint8* m_pMore;
    uint32 m_moreCount;
    uint32 m_requestOffset;
    uint32 m_fileSize;
    uint32 m_skipCarry;
};

class ThreadedFileSystem::Receiver : public FileReceiver
{
public:
    explicit Receiver(ThreadedFileSystem* owner) : m_pOwner(owner) {}

    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestStarted(FileRequest* request, uint32 fileSize) override;
    void RequestCancelled(FileRequest* request) override;
    void RequestCompleted(FileRequest* request) override;

private:
    void Finished(FileRequest* request, bool cancelled);

    ThreadedFileSystem* m_pOwner;
};

class ThreadedFileSystem::TFile : public File
{
public:
    TFile(ThreadedFileSystem* owner, File* below, const char* name);
    ~TFile() override;

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    uint32 GetSize() override;

private:
    ThreadedFileSystem* m_pOwner;
    File* m_pBelow;
    char m_name[256];
};
} // namespace kiv
