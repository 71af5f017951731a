#pragma once
// ArchiveFileSystem: the layer that reads the older bigfile format
// (kivFile/ArchiveIndex.h): the index at the start of "<base>.000", the data
// over parts of 0x7FF00000 bytes named "<base>.%03d". Used when the ".dadez"
// index is missing or the option "kivResource/Dadez/Allow Dadez Archive" is off.
//
// Lookup, variants, the kind-2 suspension, GetArchiveInfo and the access list
// behave as for kiv::DadezArchiveFileSystem. Every read sets the request's size
// and its size hint from the record.

#include "kivFile/ArchiveFileSystemBase.h"
#include "kivFile/ArchiveIndex.h"

namespace kiv
{
class ArchiveFileSystem : public ArchiveFileSystemBase
{
public:
    enum
    {
        kMaxParts = 16,
    };

    explicit ArchiveFileSystem(FileSystem* below);
    ~ArchiveFileSystem() override;

    // `name` is "<base>.<ext>" ("BIGFILE.000"); the base is cut at the last '.'.
    // False when a part is missing or the index is damaged (logged).
    bool OpenArchive(const char* name) override;
    const char* GetArchiveInfo() override;

    // A name not in the archive: fatal report ("Can't open file %s\n") and null.
    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    File* OpenFile(const char* fileName) override;
    bool FileExists(const char* fileName) override;
    uint32 GetFileSize(const char* fileName) override;
    void SetSpecMask(uint32 specMask) override;
    uint32 GetSpecMask() override { return m_specMask; }
    void PushSuspend(int kind, uint32 argument) override;
    void PopSuspend(int kind) override;
    bool IsSuspendedBy(int kind, uint32 argument) override;

    // The record for `fileName` under the current mask, null when none.
    const BigfileRecord* FindRecord(const char* fileName) const;
    // Reads `size` bytes of the record from `startOffset`; sets the size hint.
    FileRequest* ReadRecord(FileReceiver* receiver, const char* fileName, const BigfileRecord* record,
                            uint32 startOffset);
    uint32 GetNumFiles() const { return m_numFiles; }
    uint32 GetNumParts() const { return m_numParts; }

private:
    void Close();

    uint32 m_specMask;
    File* m_parts[kMaxParts];
    uint32 m_numParts;
    uint8* m_pIndex;
    const uint32* m_pHashes;
    const BigfileRecord* m_pRecords;
    uint32 m_numFiles;
    int32 m_archivesSuspended;
    char m_configName[64];
};

class ArchiveFile : public File
{
public:
    ArchiveFile(ArchiveFileSystem* archive, const BigfileRecord* record) : m_pArchive(archive), m_pRecord(record) {}
    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    uint32 GetSize() override { return m_pRecord->m_size; }

private:
    ArchiveFileSystem* m_pArchive;
    const BigfileRecord* m_pRecord;
};
} // namespace kiv
