#pragma once
// kiv::DadezArchiveFileSystem: the layer that reads a ".dadez" archive
// (kivFile/ArchiveIndex.h): "<name>.dadez" holds the index and part 0; part i
// (1 <= i < 16) is the name with its last three characters replaced by i in
// three digits, ".dadez" appended ("BIGFILE.000" -> "BIGFILE.001.dadez").
//
// A name is found by its hash and the variant whose specialisation mask has
// every bit of the archive's mask (initially 1). A read becomes one request on
// the part file at the record's offset, sized to the record.
//
// Names that start with '>' at a 4-byte aligned address are
// DadezDirectOffsetRequest records: a stretch of this archive without a name.
//
// While SUSPEND_ARCHIVES (kind 2) is pushed, loose files below win: FileExists,
// GetFileSize and OpenFile ask the file system below; RequestRead reads from
// below when it reports a non-zero size for the name.
//
// Options: "kivResource/Dadez/Archive read breakpoint" ("DadezReadBreak",
// "part:offset") breaks into the debugger when a read delivers that byte;
// "kivResource/Dadez/Write file access list to tigerorder.txt"
// ("writetigerfileorder") writes every name read, once, to "tigerorder.txt".
//
// Driven by the thread that drives the stack; OpenArchive takes the file-system
// lock. No two open archives may share an archive id (asserted; the second open
// fails).

#include "kivFile/ArchiveFileSystemBase.h"
#include "kivFile/ArchiveIndex.h"
#include "kivSys/Option.h"

namespace kiv
{
class DadezArchiveFileSystem : public ArchiveFileSystemBase
{
public:
    explicit DadezArchiveFileSystem(FileSystem* below);
    // Frees the index, deletes the part files and releases the archive id.
    ~DadezArchiveFileSystem() override;

    bool OpenArchive(const char* name) override;
    const char* GetArchiveInfo() override;

    // A name not in the archive: an assertion-free fatal report ("Can't open file
    // %s\n") and null. A start at or past the file's size: asserted, null.
    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    // Null when the name is not in the archive.
    File* OpenFile(const char* fileName) override;
    bool FileExists(const char* fileName) override;
    uint32 GetFileSize(const char* fileName) override;
    // `specMask` must not be 0 (asserted and ignored).
    void SetSpecMask(uint32 specMask) override;
    uint32 GetSpecMask() override { return m_specMask; }
    void PushSuspend(int kind, uint32 argument) override;
    void PopSuspend(int kind) override;
    bool IsSuspendedBy(int kind, uint32 argument) override;

    // The record serving `fileName` for the current mask, null when none.
    const DadezRecord* FindRecord(const char* fileName) const;
    // Reads `size` bytes of part `part` from `partOffset` into `receiver` (one
    // request on the part's file). Null when the part does not exist.
    FileRequest* ReadRecord(FileReceiver* receiver, const char* fileName, uint32 part, uint32 partOffset,
                            uint32 size);

    // The size of part `part` of the open archive whose id has the low seven
    // bits `archiveId` (as locations carry it): true with the size (0 for a
    // part the archive does not have), false when no such archive is open.
    static bool GetOpenPartSize(uint32 archiveId, uint32 part, uint32& size);

    int32 GetArchiveId() const { return m_archiveId; }
    uint32 GetNumParts() const { return m_numParts; }
    uint32 GetNumRecords() const { return m_numRecords; }
    bool IsOpen() const { return m_pIndex != nullptr; }

private:
    void Close();
    bool ReadIndex(File* part0, const char* indexName, void* dest, uint32 size);
    void NoteAccess(const char* fileName);

    uint32 m_specMask;
    File* m_parts[kDadezMaxParts];
    uint32 m_numParts;
    uint8* m_pIndex;             // header followed by the records
    const DadezRecord* m_pRecords;
    uint32 m_numRecords;
    int32 m_archivesSuspended;
    int32 m_archiveId;           // -1 until opened
    char m_configName[32];
};

class DadezArchiveFile : public File
{
public:
    DadezArchiveFile(DadezArchiveFileSystem* archive, const DadezRecord* record)
        : m_pArchive(archive), m_pRecord(record)
    {
    }
    // Reads the record from `startOffset` (asserted below its size).
    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    uint32 GetSize() override { return m_pRecord->m_size; }

private:
    DadezArchiveFileSystem* m_pArchive;
    const DadezRecord* m_pRecord;
};

namespace ArchiveOptions
{
// "kivResource/Dadez/Archive read breakpoint" ("DadezReadBreak", text, "").
Option<const char*>& ReadBreakpoint();
// "kivResource/Dadez/Write file access list to tigerorder.txt"
// ("writetigerfileorder", false).
Option<bool>& WriteFileOrder();
} // namespace ArchiveOptions

// Shared by both archive kinds: requests `size` bytes of `partFile` from
// `partOffset` for `receiver`, wrapping the receiver when the read breakpoint is
// armed for (`partIndex`, an offset inside the read). Null when the part file
// gives no request.
FileRequest* RequestArchiveRead(File* partFile, uint32 partIndex, FileReceiver* receiver, const char* fileName,
                                uint32 partOffset, uint32 size);
// Adds `fileName` to "tigerorder.txt" when that option is on (once per hash);
// the first call writes "@config=<configName>".
void RecordArchiveAccess(const char* fileName, const char* configName);
// Closes "tigerorder.txt" and forgets the names written; the next recorded
// access starts a new list in the current folder. Called at shutdown.
void CloseArchiveAccessList();
} // namespace kiv
