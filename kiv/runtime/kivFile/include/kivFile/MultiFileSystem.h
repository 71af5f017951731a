#pragma once
// MultiFileSystem: a file system made of several members asked in order. A
// name is served by the first member that has it (else by member 0); the
// other operations go to every member. Members are not owned.
//
// Changes to the member list take the file-system lock (kiv::LockFileSystem),
// since the "FileSystem" thread may be inside the stack below the threaded
// file system.

#include "kivFile/FileSystem.h"

namespace kiv
{
class MultiFileSystem : public FileSystem
{
public:
    enum
    {
        MAX_SYSTEMS = 35, // at most MAX_SYSTEMS - 1 members
        MAX_NAME = 32,
    };

    MultiFileSystem();
    // Releases the references it holds to requests still in its map.
    ~MultiFileSystem() override;

    // Adds a member at the front or the back, named "Unnamed". A `promote`
    // member moves to the front the first time a name is found in it while it
    // is not first. False (asserted) for null or a full table.
    bool Add(FileSystem* fileSystem, bool promote, bool atFront);
    // Removes the first entry holding `fileSystem`.
    void Remove(FileSystem* fileSystem);
    // Names every entry holding `fileSystem` (cut to 31 characters).
    void SetName(FileSystem* fileSystem, const char* format, ...) __attribute__((format(printf, 3, 4)));

    uint32 GetNumSystems() const { return m_numSystems; }
    FileSystem* GetSystem(uint32 index) const { return index < m_numSystems ? m_systems[index].m_pFileSystem : nullptr; }
    const char* GetSystemName(uint32 index) const { return index < m_numSystems ? m_systems[index].m_name : ""; }

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    File* OpenFile(const char* fileName) override;
    bool FileExists(const char* fileName) override;
    uint32 GetFileSize(const char* fileName) override;
    uint64 GetFileTime(const char* fileName) override;
    FileSystem* GetRealFileSystem(const char* fileName) override;
    void SetSpecMask(uint32 specMask) override;
    // Member 0's mask, 0xFFFFFFFF without members.
    uint32 GetSpecMask() override;
    void SetEventManager(FileEventManager* manager) override;
    bool IsBusy() override;
    void Update() override;
    void Synchronize() override;
    int CompleteRequest(FileRequest* request) override;
    void BeginRequestBatch() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override;
    const void* GetBufferedData(FileRequest* request, uint32& size) override;
    void PushSuspend(int kind, uint32 argument) override;
    void PopSuspend(int kind) override;
    bool IsSuspendedBy(int kind, uint32 argument) override;
    bool GetStats(FileStats& stats) override;
    uint32 GetNumActiveRequests() override;
    void GetRequestInfo(uint32 index, FileRequestInfo& info) override;

private:
    struct Entry
    {
        FileSystem* m_pFileSystem;
        char m_name[MAX_NAME];
        bool m_promote;
    };
    struct MapEntry
    {
        FileRequest* m_pRequest;
        FileSystem* m_pMember;
    };

    // The member serving `fileName` (null without members); may promote it.
    FileSystem* FindSystem(const char* fileName);
    bool InsertEntry(FileSystem* fileSystem, bool promote, bool atFront);
    uint32 FindRequest(FileRequest* request) const; // index, or m_numRequests
    void Sweep();

    Entry m_systems[MAX_SYSTEMS];
    uint32 m_numSystems;
    MapEntry* m_pRequests; // sorted by request address
    uint32 m_numRequests;
    uint32 m_maxRequests;
};
} // namespace kiv
