#pragma once
// kiv::ResolveReceiver: the load of one DRM file for the resource loader. It
// answers the stream parser (starting every loadable section at its handler,
// feeding it its data, reporting it relocated), loads the files the DRM
// depends on, and completes, fails or cancels its ResolveObject.
//
// Lifetime: made by Resolve::Load (or a reload, or the suspension of a load for
// its includes); deletes itself after its request's last callback. A receiver
// whose object let it go (Detach) forgets the object: it is deleted at once
// when no read is in flight, else by the read's RequestCancelled.

#include "kivResource/DRMReceiver.h"
#include "kivResource/DadezSectionLoader.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/SectionTypes.h"
#include "kivSys/HashSet.h"

namespace kiv
{
// On the archive path (a section-loader layer is on the file-system stack) the
// file's entry holds only its header and tables: each loadable section is
// requested from the object's DadezSectionLoader, and the load completes once
// both the entry has been read and every section (and include) is finished.
class ResolveReceiver : public DRMReceiver, public IDadezSectionBatchListener
{
public:
    struct Callbacks
    {
        ResolveCallback retFunc;
        void* retData1;
        void* retData2;
        void** primaryOut;
    };

    // `typeFilter`: NUM_SECTION_TYPES for a whole-file load, else the one
    // section type a reload reads.
    ResolveReceiver(ResolveObject* object, const Callbacks& callbacks, ResolveCancelCallback cancelCB,
                    void* cancelCBParam, bool forceUpdate, uint32 typeFilter);
    ~ResolveReceiver() override;

    // Requests the object's file from g_pFS and submits it; the object keeps
    // the request. False (nothing issued) when the file system refuses.
    bool Issue(int priority);

    void SetHighPriority(bool on) { m_highPriority = on; }
    // Makes this a reload after a specialisation-mask change: the file is read
    // again under the current mask; sections loadable under `oldMask` too keep
    // their resources from `oldRecord` (owned from here on), the others are
    // released or started. No callbacks.
    void SetReloadMode(ResolveReleaseRecord* oldRecord, uint32 oldMask);
    // Asserts that a different callback is not already set.
    void SetCancelCallback(ResolveCancelCallback cancelCB, void* cancelCBParam);
    // A further completion callback, called after the first one.
    void AddCallback(const Callbacks& callbacks);
    // The object lets go of its receiver (it is being unloaded): calls the
    // cancel callback, forgets the object and deletes itself when no read is in
    // flight. The receiver must not be used by the caller afterwards.
    void Detach();

    ResolveObject* GetObject() const { return m_pObject; }
    bool IsTypeReload() const { return m_typeFilter != NUM_SECTION_TYPES; }
    bool IsReloadMode() const { return m_reloadMode; }
    // A whole-file load for its requesters (not a reload of either kind).
    bool IsNormalLoad() const { return !IsTypeReload() && !m_reloadMode; }

    // --- IDRMParserClient ---
    TablesResult OnTablesParsed(DRMStreamParser& parser) override;
    int32 StartSection(uint32 index, const DRMSectionHeader& header, bool& skip) override;
    uint32 HandleSectionData(uint32 index, int32 rtrID, const uint8* data, uint32 size, uint32 offset) override;
    void OnSectionLoaded(uint32 index, int32 rtrID, const DRMSectionHeader& header) override;
    void OnSectionsStarted(DRMStreamParser& parser) override;
    IRelocationTargets* GetRelocationTargets() override;

    // --- IDadezSectionBatchListener (archive path) ---
    void OnSectionStarted(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId, bool cancelled) override;
    void OnSectionLoaded(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId) override;
    void OnAllSectionsReady() override;
    const char* GetName() override;

    bool IsArchivePath() const { return m_archivePath; }

protected:
    void OnStreamCompleted(FileRequest* request) override;
    void OnStreamFailed(FileRequest* request) override;
    void OnStreamCancelled(FileRequest* request) override;

private:
    struct MoreCallback
    {
        Callbacks callbacks;
    };

    void LoadIncludes(DRMStreamParser& parser, uint32& waiting);
    void SuspendForIncludes(uint32 waiting);
    int32 StartWholeFileSection(uint32 index, const DRMSectionHeader& header, bool& skip);
    void Record(uint32 index, const DRMSectionHeader& header, int32 rtrID);
    // Reload mode: releases the old resources of sections the new mask leaves out.
    void ReleaseDroppedSections(DRMStreamParser& parser);
    // Reload mode: a section loadable under both masks; INVALID_RTRID with
    // `kept` false when it had no resource (it is started as new).
    int32 StartKeptSection(uint32 index, const DRMSectionHeader& header, bool& skip, bool& kept);
    // Releases what is left of the old record and frees it.
    void DropOldRecord();
    bool IsOldLoadable(uint32 index) const;
    void GiveUpSections();
    void LoadAfterList();
    void CallCallbacks();
    void EndRequest(FileRequest* request);
    void FailLoad(const char* why);
    int32 StartArchiveSection(uint32 index, const DRMSectionHeader& header, bool& skip);
    // Completion of a load: the plain path's, or the archive path's once both
    // halves are in.
    void Complete(FileRequest* request);
    void CompleteArchive();
    void LetGoOfSectionLoader();
    void CloseBatch();

    ResolveObject* m_pObject;
    ResolveReleaseRecord* m_pReleaseRecord;
    FileRequest* m_pRequest;  // the read in flight for this receiver (not referenced)
    uint32 m_typeFilter;
    uint32 m_numStarted;      // loadable sections started so far
    uint32 m_slot;            // record entry of the section being started
    bool m_reloadMode;
    ResolveReleaseRecord* m_pOldRecord;  // reload mode: the resources before the reload
    uint32 m_oldMask;
    uint32 m_oldScan;         // reload mode: sections scanned for old entries
    uint32 m_oldCursor;       // reload mode: old entries passed
    bool m_forceUpdate;
    bool m_highPriority;
    bool m_includesLoaded;    // a resumed load: its includes are already held
    bool m_updateBegun[NUM_SECTION_TYPES];
    Callbacks m_callbacks;
    ResolveCancelCallback m_cancelCB;
    void* m_cancelCBParam;
    SList<MoreCallback> m_moreCallbacks;  // newest first; called oldest first
    // Archive path.
    bool m_archivePath;
    bool m_streamDone;      // the file's entry has been read
    bool m_sectionsReady;   // the section loader reported the load finished
    bool m_sectionFailed;   // a section could not be loaded (reported)
    bool m_inKick;          // completion waits until the start of the sections is over
    bool m_batchOpen;       // holds the load-dump batching bracket while its entry is read
    DadezSectionLoader* m_pSectionLoader;  // the object's (not owned)
};

// What the receiver and the object share with the loader's globals.
struct ResolveInternal
{
    static ResolveObject* CreateObject(char* name);
    static void DestroyObject(ResolveObject* object);
    static void RemoveFromNameTable(ResolveObject* object);
    // Adds `include` to `object`'s includes. Returns false, dropping the
    // reference Load gave (reported), when it is `object` itself or includes
    // `object` (directly or through its own includes).
    static bool AddInclude(ResolveObject* object, ResolveObject* include, const char* listedName);
    // Whether `target` is `from` or among its includes, recursively.
    static bool Reaches(ResolveObject* from, ResolveObject* target, HashSet<ResolveObject*>& visited);
    // `object` finished loading (or failed): its waiting parents may go on.
    static void ResumeWaitingParents(ResolveObject* object);
    static void SetReceiver(ResolveObject* object, ResolveReceiver* receiver) { object->m_pReceiver = receiver; }
    static void SetRequest(ResolveObject* object, FileRequest* request) { object->m_pRequest = request; }
    static void MarkInNameTable(ResolveObject* object) { object->m_inNameTable = true; }
    static void SetRecord(ResolveObject* object, ResolveReleaseRecord* record) { object->m_pRecord = record; }
    static ResolveReleaseRecord* TakeRecord(ResolveObject* object)
    {
        ResolveReleaseRecord* record = object->m_pRecord;
        object->m_pRecord = nullptr;
        return record;
    }
    // Releases the object's reference to its request (cancelling it first when
    // `cancel`) and clears it.
    static void DropRequest(ResolveObject* object, bool cancel);
};

// Builds "<root><name>.drm" (or "<root><name>" when the name has a '.'); false
// when it does not fit (reported).
bool ResolveListPath(char* out, uint32 capacity, const char* name, const char* drmName);
} // namespace kiv
