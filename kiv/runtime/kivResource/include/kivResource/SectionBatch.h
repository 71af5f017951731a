#pragma once
// kiv::SectionBatch: one archive read covering one or more queued sections of
// one archive part, in archive order. As the decompressed bytes arrive it walks
// its sections: each one's relocation table goes into a buffer, its data into
// its section handler; then the table is applied and the section marked loaded.
// Gaps between sections are skipped (also across deliveries). The batch deletes
// itself when its read completes or is cancelled.

#include "kivFile/ArchiveIndex.h"
#include "kivFile/FileSystem.h"
#include "kivResource/DadezSectionLoader.h"

namespace kiv
{
class SectionBatch : public FileReceiver
{
public:
    enum State
    {
        kInit = 0,
        kStartSection = 1,
        kReadRelocation = 2,
        kStartData = 3,
        kReadData = 4,
        kEndSection = 5,
        kSkipSection = 6,
        kDone = 7,
    };
    typedef DadezSectionLoader::SectionEntry SectionEntry;

    SectionBatch();
    ~SectionBatch() override;
    SectionBatch(const SectionBatch&) = delete;
    SectionBatch& operator=(const SectionBatch&) = delete;

    // Appends a queued section (the caller sets it batched). False when out of memory.
    bool AddSection(SectionEntry* entry);
    uint32 GetNumSections() const { return m_sections.size(); }
    SectionEntry* GetLast() const { return m_sections.empty() ? nullptr : m_sections.back(); }

    // Sends the read (priority 2 when high, 4 when low). A batch without
    // sections, or whose read cannot be made (sections damaged or outside the
    // archive: reported, their loads fail), is deleted here: the caller must
    // not touch it after a false result.
    bool Start(bool highPriority);
    // Last section's aligned offset + compressedSize - first's aligned offset; 0 when empty.
    uint32 GetReadSize() const;
    // Takes a batched or loading section out (release or priority upgrade).
    void RemoveSection(SectionEntry* entry);

    int GetState() const { return m_state; }
    bool HasRequestStarted() const { return m_requestStarted; }

    // --- FileReceiver ---
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestStarted(FileRequest* request, uint32 fileSize) override;
    void RequestCancelled(FileRequest* request) override;
    void RequestCompleted(FileRequest* request) override;

private:
    uint32 Step(const uint8* data, uint32 remaining);
    uint32 NextSection();
    void Cancel();
    // The section being read cannot be (damaged record, failed allocation):
    // cancels it at its handler, takes it out and skips its bytes.
    void FailCurrent(const char* why);

    bool m_requestStarted;
    int m_state;
    FileRequest* m_pRequest;
    Array<SectionEntry*> m_sections;
    uint32 m_index;
    SectionEntry* m_pEntry;
    uint8* m_pRelocation;
    uint32 m_position;
    uint32 m_needed;
    uint32 m_skipCarry;
    uint32 m_received;
    uint32 m_readSize;
    uint32 m_totalUncompressedSize;
    float m_progress;
    // The stream end of the section just finished (its entry may be gone by then).
    uint32 m_currentEnd;
    DadezDirectOffsetRequest m_directRequest;  // the read's "name"; lives as long as the batch
};
} // namespace kiv
