#pragma once
// kiv::DadezSectionLoader: loads single sections of ".drm" files through the
// archive index. One global table keyed by each section's unique id lets every
// file that names the same unique id share one loaded section (reference
// counted). Requests are queued by priority (parked while loading is paused),
// read in batches (kiv::SectionBatch) formed by the section-loader file-system
// layer's update, relocated, and announced to the section handler and to every
// listener: started (parked requests only), loaded, ready.
//
// One loader object belongs to each resource-file load: it records the
// sections that load asked for and tells its owner (OnAllSectionsReady) when
// they, and the files it depends on, are finished.
//
//   DadezSectionLoader loader(owner);
//   loader.AddDependency();                        // per included file
//   loader.LoadSection(&info, &extra, &rtr, high); // per section
//   loader.Finalize();
//   ... loader.DependencyDone();                   // as includes complete
//   ... owner->OnAllSectionsReady()                // once
//   loader.Unload();                               // later; then delete it
//
// Main thread only (the thread that updates the file system); nothing locks.
// Section records come from files: every value used to address memory or a
// table is checked in every build; a damaged record is reported, and the
// section fails its load instead of being read.

#include "kivResource/DRMFormat.h"
#include "kivSys/Array.h"

namespace kiv
{
class SectionBatch;

// The section-table record (20 bytes) and the archive record (16 bytes) of a
// resource file built for the archive index; copied whole by the loader.
typedef DRMSectionHeader SectionInfo;
typedef DRMArchiveRecord DadezExtraInfo;

// Everyone who waits for sections. Every call into a listener first checks
// "m_magic == kMagic" (a destroyed or foreign object fails it and is skipped).
class IDadezSectionLoadListener
{
public:
    enum : uint32
    {
        kMagic = 0xFF123456,
    };
    IDadezSectionLoadListener() : m_magic(kMagic) {}
    virtual ~IDadezSectionLoadListener() { m_magic = 0; }

    // Only for parked requests: the section got `rtrId` on resume (cancelled
    // false), needed no load on resume (cancelled true, valid rtrId), or every
    // parked request was released (cancelled true, INVALID_RTRID).
    virtual void OnSectionStarted(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId, bool cancelled)
    {
        (void)info, (void)extra, (void)rtrId, (void)cancelled;
    }
    // The section's data are in memory and relocated.
    virtual void OnSectionLoaded(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId)
    {
        (void)info, (void)extra, (void)rtrId;
    }
    // The handler has made the section ready for use.
    virtual void OnSectionReady(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId)
    {
        (void)info, (void)extra, (void)rtrId;
    }
    // A display name for messages.
    virtual const char* GetName() = 0;

    bool IsValidListener() const { return m_magic == kMagic; }

protected:
    uint32 m_magic;
};

// A resource-file load's view: adds the end of the whole load.
class IDadezSectionBatchListener : public IDadezSectionLoadListener
{
public:
    // Every section of the load and every file it depends on is finished.
    virtual void OnAllSectionsReady() {}
};

class DadezSectionLoader : public IDadezSectionLoadListener
{
public:
    enum SectionState
    {
        kSectionStateInit = 0,
        kSectionStatePaused,
        kSectionStateQueued,
        kSectionStateBatched,
        kSectionStateLoading,
        kSectionStateLoaded,
        kSectionStateDone,
    };
    enum
    {
        kMaxFixedArrayListeners = 256,
        kMaxLiveBatches = 500,
        kMaxBytesInFlight = 0x500000,  // low-priority reads are held back past this
        kMaxBatchGap = 0x20000,        // a gap up to this is read through
        kSectionTableBuckets = 24593,
    };

    // One per unique id, owned by the section table.
    struct SectionEntry
    {
        SectionInfo info;
        DadezExtraInfo extraInfo;
        uint32 refCount;
        uint32 pausedRequestCount;
        uint8 state;          // SectionState
        bool initialised;     // info and extraInfo are filled in
        bool highPriority;
        bool inReadyQueue;
        int32 rtrId;          // INVALID_RTRID until started
        Array<IDadezSectionLoadListener*> listeners;
        SectionBatch* pBatch; // while batched or loading

        uint32 GetRelocationSize() const { return info.packed >> 8; }
        uint32 GetStartFlags() const { return (info.packed >> 1) & 0x7F; }
        uint32 GetArchiveIndex() const { return extraInfo.location & 0xF; }
        uint32 GetDLCIndex() const { return (extraInfo.location >> 4) & 0x7F; }
        uint32 GetOffset() const { return extraInfo.location & ~uint32(0x7FF); }
    };

    // `owner` receives the forwarded notifications (may be null).
    explicit DadezSectionLoader(IDadezSectionBatchListener* owner);
    ~DadezSectionLoader() override;
    DadezSectionLoader(const DadezSectionLoader&) = delete;
    DadezSectionLoader& operator=(const DadezSectionLoader&) = delete;

    // --- module operations ---
    // Asks for a section; false when nothing will be delivered (the empty
    // type, a handler that needs no load, a damaged record). `rtrIdOut` (may
    // be null) receives the runtime id, or INVALID_RTRID while parked.
    static bool Request(const SectionInfo* info, const DadezExtraInfo* extra, IDadezSectionLoadListener* listener,
                        int32* rtrIdOut, bool highPriority);
    // Reads a known section's data again; false when unknown or refused.
    static bool Reload(uint32 uniqueId, IDadezSectionLoadListener* listener, int32* rtrIdOut, bool highPriority);
    // Drops one request (and `listener`, may be null). True when the entry was
    // erased or still parked.
    static bool Release(uint32 uniqueId, IDadezSectionLoadListener* listener);
    // One more holder of a section already present (created "done" when new).
    static void AddReference(uint32 uniqueId);
    static uint32 GetRefCount(uint32 uniqueId);
    static uint32 GetStartedRefCount(uint32 uniqueId);
    // Returns the previous value. Unpausing resumes parked sections on the
    // third update after it.
    static bool SetPaused(bool paused);
    static bool IsPaused();
    // A batch's section is complete and relocated.
    static void MarkLoaded(SectionEntry* entry);
    // Sends the ready notifications (last loaded first).
    static void FlushReadyQueue();
    // The per-update pump (run by the file-system layer).
    static void Update();
    // Forms and starts batches from the first `count` slots of `queue`.
    static void IssueBatches(Array<SectionEntry*>& queue, uint32 count, bool highPriority);
    // Applies a section's relocation table (`size` bytes) after its data;
    // false (reported, nothing applied) when the table's counts do not match
    // its size: its data cannot be used.
    static bool ApplyRelocations(const uint8* table, uint32 size, const SectionInfo* info, int32 rtrId);
    // "type %2d, id %6d, guid 0x%08x, refcount %3d, state: %s, prio: %s" into
    // `out` (`capacity` bytes).
    static void DumpSection(char* out, uint32 capacity, uint32 uniqueId);
    // Debug commands: every section to "Resource"; handler/loader count mismatches.
    static void DumpSections();
    static void CheckRefCounts();
    // Whether any queue still holds work (the layer's busy test).
    static bool HasPendingWork();
    // The entry of `uniqueId`, or null.
    static SectionEntry* FindEntry(uint32 uniqueId);
    // Live batches and compressed bytes in flight (kept by the batches).
    static int32& LiveBatches();
    static int64& BytesInFlight();
    // The room from `address` to the end of the section read through the
    // archive index (loaded, not released) that holds it; 0 when none does
    // (see Resolve::GetResidentRoom).
    static uint64 GetRoom(const void* address);
    // Frees every entry and queue (nothing may be loading); for shut-down and tests.
    static void Reset();

    // --- per-load operations ---
    void AddDependency();
    void DependencyDone();
    bool LoadSection(const SectionInfo* info, const DadezExtraInfo* extra, int32* rtrIdOut, bool highPriority);
    bool ReloadSection(uint32 uniqueId, int32* rtrIdOut, bool highPriority);
    // Not supported: fatal error, false.
    bool RefreshSection(const SectionInfo* info, const DadezExtraInfo* extra, int32* rtrIdOut, bool highPriority);
    void Finalize();
    void Unload();
    // Destroys a loader after Unload; deferred while notifications are being
    // sent (a listener may unload the load that is being notified).
    static void Destroy(DadezSectionLoader* loader);

    // Changes who receives the notifications (null: nobody), e.g. when the
    // owner ends before the load is unloaded.
    void SetOwner(IDadezSectionBatchListener* owner) { m_pOwner = owner; }
    // Why a record read from a file cannot be loaded, or null when it is sound.
    static const char* CheckRecord(const SectionInfo& info, const DadezExtraInfo& extra);

    bool IsFinalized() const { return m_finalized; }
    bool IsUnloading() const { return m_unloading; }
    int32 GetLoadCount() const { return m_loadCount; }
    int32 GetDepCount() const { return m_depCount; }
    const Array<SectionEntry*>& GetSections() const { return m_sections; }

    // --- listener operations (forwarded to the owner) ---
    void OnSectionStarted(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId, bool cancelled) override;
    void OnSectionLoaded(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId) override;
    void OnSectionReady(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId) override;
    const char* GetName() override;

private:
    void SectionFinished();
    void CheckComplete();

    bool m_finalized;
    bool m_unloading;
    int32 m_loadCount;
    int32 m_depCount;
    Array<SectionEntry*> m_sections;
    IDadezSectionBatchListener* m_pOwner;
};

// The option "kivResource/Dadez/Enable per DRM resource finalization" (on): a
// load completes when its sections' data are in, not when they are ready.
bool DadezPerDrmFinalization();
void SetDadezPerDrmFinalization(bool on);
} // namespace kiv
