#pragma once
// The ".drm" stream parser: consumes a DRM file front to back in chunks of any
// size, as a file system delivers them, starts each loadable section through its
// client, hands every section's data to the client where it lies (never copied),
// applies each section's relocation table once its data is complete and reports
// the section as loaded.
//
//   DRMStreamParser parser(&client, "levels\\a.drm");
//   parser.SetSpecMask(fs->GetSpecMask());
//   while (...) consumed = parser.Consume(chunk, size, offset);  // see Consume
//   bool ok = parser.Finish();                                     // at end of stream
//
// The header and tables (header, section table, both lists, archive records) are
// gathered into a buffer of the parser's own, so they parse whatever the chunk
// sizes are. Everything read from the file is checked in every build; a damaged
// file puts the parser into kStateFailed with a logged error naming the file,
// after which it consumes and ignores all further bytes.

#include "kivResource/DRMFormat.h"

namespace kiv
{
class DRMStreamParser;
class IRelocationTargets;

// What the parser asks of the loader that runs it. All calls come from inside
// Consume or Finish.
class IDRMParserClient
{
public:
    enum TablesResult
    {
        kTablesContinue = 0,
        kTablesSuspend = 1,  // stop here: the parser consumes nothing more (the caller drops the read)
        kTablesFail = 2,     // the load is refused; the parser fails
    };

    // The header and tables have been read and checked (lists, section table and
    // archive records are readable through `parser`); no section is started yet.
    virtual TablesResult OnTablesParsed(DRMStreamParser& parser) = 0;
    // Starts loadable section `index` (in table order, each once): returns its
    // rtrID; sets `skip` when its data needs no reading (resident, refused).
    // INVALID_RTRID means "not started" and must come with `skip` set.
    virtual int32 StartSection(uint32 index, const DRMSectionHeader& header, bool& skip) = 0;
    // Every loadable section has been started.
    virtual void OnSectionsStarted(DRMStreamParser& parser) { (void)parser; }
    // `size` bytes of section `index`'s data, `offset` bytes into it; returns how
    // many it took (<= size). Taking fewer makes the parser stop and offer the
    // rest again on the next Consume.
    virtual uint32 HandleSectionData(uint32 index, int32 rtrID, const uint8* data, uint32 size, uint32 offset) = 0;
    // The section's data are complete and relocated.
    virtual void OnSectionLoaded(uint32 index, int32 rtrID, const DRMSectionHeader& header) = 0;
    // Handler queries for relocation; must not be null when a section has a table.
    virtual IRelocationTargets* GetRelocationTargets() = 0;
    // The parser has just failed (its error is logged; GetError tells it).
    virtual void OnParseFailed(DRMStreamParser& parser) { (void)parser; }

protected:
    ~IDRMParserClient() {}
};

class DRMStreamParser
{
public:
    enum : uint32
    {
        kMaxDecodeRatio = 1032, // the most a zlib stream expands
    };
    enum State
    {
        kStateHeader = 0,
        kStateSkip = 1,
        kStateFindNext = 2,
        kStateRelocationSize = 3,
        kStateRelocation = 4,
        kStateData = 6,
        kStateDone = 8,
        kStateStall = 9,
        kStateFailed = 10,
        kStateSuspended = 11,
    };

    // `name` (the DRM's path, for reports) is copied; `client` must outlive the parser.
    DRMStreamParser(IDRMParserClient* client, const char* name);
    ~DRMStreamParser();
    DRMStreamParser(const DRMStreamParser&) = delete;
    DRMStreamParser& operator=(const DRMStreamParser&) = delete;

    // Settings, before the first Consume.
    // The current specialisation mask (default 1).
    void SetSpecMask(uint32 mask) { m_specMask = mask; }
    uint32 GetSpecMask() const { return m_specMask; }
    // The stream carries archive records and ends after the skip area.
    void SetArchivePath(bool archive) { m_archivePath = archive; }
    // Runs of skipped sections longer than the chunk are seeked over (Consume
    // returns more than it was given) instead of read.
    void SetSuperSkip(bool on) { m_superSkip = on; }
    // The stream's size in bytes as the file system reports it (0: unknown;
    // for a file in the block container, its stored size). Section records
    // that need more bytes than such a file can deliver (kMaxDecodeRatio times
    // that) are damage: the parse fails before any section is started (on the
    // plain path), so no handler sizes a block by them.
    void SetStreamSize(uint32 size) { m_streamSize = size; }
    // Emulate the load time of a file of projectedSize bytes at 4 MiB/s, given
    // the bytes actually read (`fileSize`).
    void SetEmulatedLoad(bool on, uint32 fileSize)
    {
        m_emulatedLoad = on;
        m_fileSize = fileSize;
    }

    // Takes `bytes` bytes (null allowed when 0) found at stream position
    // `offset`, which must be where the previous call left off (its offset plus
    // its result). Returns the bytes consumed: `bytes` when all were used;
    // fewer when the client took fewer or a stall is running (offer the rest
    // again, with any new bytes appended); more to skip that many bytes of the
    // stream in total (a forward seek).
    uint32 Consume(const void* data, uint32 bytes, uint32 offset);
    // The stream has ended. True when every section to be read is complete
    // (state kStateDone); otherwise the file was truncated: fails and returns false.
    bool Finish();
    // Fails the parse with a logged error naming the file (format as printf).
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int GetState() const { return m_state; }
    bool IsDone() const { return m_state == kStateDone; }
    bool IsFailed() const { return m_state == kStateFailed; }
    bool HasTables() const { return m_tablesComplete; }
    const char* GetName() const { return m_name; }
    const char* GetError() const { return m_error; }
    // Stream position of the next byte expected.
    uint64 GetPosition() const { return m_position; }

    // Valid once the tables are parsed (OnTablesParsed on).
    const DRMHeader& GetHeader() const { return m_header; }
    uint32 GetNumSections() const { return m_header.numSections; }
    // The loader's copy of the section table; DRM_SECTION_SKIP marks the
    // sections whose data are not read.
    DRMSectionHeader* GetSections() { return m_pSections; }
    const DRMSectionHeader* GetSections() const { return m_pSections; }
    const DRMArchiveRecord* GetArchiveRecords() const { return m_pArchiveRecords; }
    const char* GetLoadFirstList() const { return m_pLoadFirst; }
    uint32 GetLoadFirstListSize() const { return m_header.loadFirstListSize; }
    const char* GetLoadAfterList() const { return m_pLoadAfter; }
    uint32 GetLoadAfterListSize() const { return m_header.loadAfterListSize; }
    // Valid once sections are started: per section the client's rtrID, or
    // INVALID_RTRID when not started (excluded sections included).
    const int32* GetRtrIDs() const { return m_pRtrIDs; }
    // True for a section left out because its mask does not cover the current one.
    bool IsExcluded(uint32 index) const;
    uint32 GetNumLoadable() const { return m_numLoadable; }
    // The section being read (== numSections once all are done).
    uint32 GetCurrentSection() const { return m_current; }

private:
    uint32 ConsumeTables(const uint8* data, uint32 bytes);
    bool ParseHeader();
    bool ParseTables();
    bool StartSections();
    uint64 SectionEnd(uint32 index, uint64 start) const;
    bool FindNextSection(uint32 left, uint64& seek);
    void CompleteSection();
    void BeginSkip(uint64 bytes, int next);
    bool NothingLeftToRead() const;
    void FreeBuffers();

    IDRMParserClient* m_pClient;
    char m_name[260];
    char m_error[256];
    int m_state;
    int m_nextState;        // after kStateSkip
    uint32 m_specMask;
    bool m_archivePath;
    bool m_superSkip;
    bool m_emulatedLoad;
    bool m_aligned;
    bool m_haveHeader;
    bool m_tablesComplete;
    uint32 m_fileSize;
    uint32 m_streamSize;
    uint64 m_position;
    uint64 m_pendingSkip;
    uint64 m_stallEnd;      // performance-counter ticks

    DRMHeader m_header;
    uint32 m_headerFill;
    uint8* m_pTables;       // everything after the header up to the skip area
    uint32 m_tablesSize;
    uint32 m_tablesFill;
    uint32 m_tablesCapacity;
    DRMSectionHeader* m_pSections;
    const char* m_pLoadAfter;
    const char* m_pLoadFirst;
    const DRMArchiveRecord* m_pArchiveRecords;
    int32* m_pRtrIDs;
    uint8* m_pExcluded;
    uint32 m_numLoadable;

    uint32 m_current;
    uint32 m_remainingData;
    uint32 m_relocationSize;
    uint32 m_relocationFill;
    uint8* m_pRelocation;
};
} // namespace kiv
