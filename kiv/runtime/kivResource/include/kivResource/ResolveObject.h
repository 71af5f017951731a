#pragma once
// kiv::ResolveObject: one loaded (or loading) ".drm" file. Objects are made by
// Resolve::Load, kept once per name in the loader's name table and shared by
// reference count; the file's resources stay resident until the last reference
// goes. Main thread only.
//
//   ResolveObject* o = Resolve::Load("units\\a.drm", OnLoaded, this);
//   ...                               // OnLoaded(primary, this, 0, o) once loaded
//   Resolve::ReleaseHandle(o);        // unloads at the last reference; o = null

#include "kivSys/SList.h"
#include "kivSys/Types.h"

namespace kiv
{
class DadezSectionLoader;
class FileRequest;
class ResolveObject;
class ResolveReceiver;

// Completion callback: the primary resource (null when the file has none), the
// caller's two words and the object.
typedef void (*ResolveCallback)(void* primary, void* retData1, void* retData2, ResolveObject* object);
// Called once when an object is released while still loading.
typedef void (*ResolveCancelCallback)(void* param, ResolveObject* object);

// One resource a loaded file holds (and releases when it is unloaded).
struct ResolveReleaseEntry
{
    int32 rtrID;         // INVALID_RTRID: nothing held
    uint16 sectionType;  // SECTION_EMPTY: nothing held
    uint16 unused;
    uint32 id;
};
static_assert(sizeof(ResolveReleaseEntry) == 12, "ResolveReleaseEntry layout");

// The resources of one file: `count` entries follow the header in one block.
struct ResolveReleaseRecord
{
    uint32 count;
    int32 primaryEntry;  // entry of the primary section, or -1

    ResolveReleaseEntry* Entries() { return reinterpret_cast<ResolveReleaseEntry*>(this + 1); }
    const ResolveReleaseEntry* Entries() const { return reinterpret_cast<const ResolveReleaseEntry*>(this + 1); }

    // A record of `count` entries, each {INVALID_RTRID, SECTION_EMPTY}; null
    // when out of memory.
    static ResolveReleaseRecord* Create(uint32 count);
    static void Destroy(ResolveReleaseRecord* record);
    // Releases every entry that holds a resource through its handler (owner
    // may be null) and empties it.
    void ReleaseAll(ResolveObject* owner);
};

class ResolveObject
{
public:
    // Drops one reference; at 0 the file is unloaded and the object destroyed.
    // Returns the new count (0 also for the failures below, which are
    // reported: a count already at 0, a negative count).
    int32 Release();
    void AddRef() { ++m_refCount; }
    int32 GetRefCount() const { return m_refCount; }

    // The load is over (no receiver attached): loaded, or failed.
    bool IsLoaded() const { return m_pReceiver == nullptr; }
    // The file could not be read or was damaged (reported, naming the file);
    // it holds no resources and its callbacks were not called.
    bool HasFailed() const { return m_failed; }
    const char* GetName() const { return m_pName; }
    // The primary resource of a loaded object; null without a primary section,
    // while loading, or after a failed load.
    void* GetPrimaryResource() const;
    // AND of the specialisation masks of all the file's sections.
    uint32 GetSpecMaskAnd() const { return m_specMaskAnd; }
    int32 GetPrimarySection() const { return m_primarySection; }
    ResolveReceiver* GetReceiver() const { return m_pReceiver; }
    FileRequest* GetRequest() const { return m_pRequest; }
    const ResolveReleaseRecord* GetReleaseRecord() const { return m_pRecord; }
    // The files of its load-first and load-after lists (one reference each).
    const SList<ResolveObject*>& GetIncludes() const { return m_includes; }
    uint32 GetNumWaitingParents() const { return m_waitingParents.size(); }
    bool IsLoadingInterrupted() const { return m_loadingInterrupted; }
    // Archive path: the file's section load (null on the loose-file path).
    DadezSectionLoader* GetSectionLoader() const { return m_pSectionLoader; }

private:
    friend class ResolveReceiver;
    friend struct ResolveInternal;

    // `name` is owned from here on (freed by the destructor).
    explicit ResolveObject(char* name);
    virtual ~ResolveObject();
    ResolveObject(const ResolveObject&) = delete;
    ResolveObject& operator=(const ResolveObject&) = delete;

    FileRequest* m_pRequest;           // the read in flight (one reference), or null
    ResolveReleaseRecord* m_pRecord;   // set when loading completes
    uint32 m_specMaskAnd;
    int32 m_refCount;
    char* m_pName;
    int32 m_primarySection;
    SList<ResolveObject*> m_includes;
    int32 m_numLoadingIncludes;
    SList<ResolveObject*> m_waitingParents;
    bool m_loadingInterrupted;
    bool m_keepIncludes;
    bool m_inNameTable;
    bool m_failed;
    ResolveReceiver* m_pReceiver;
    // Archive path: the sections this file asked of the section loader (owned;
    // they are released through it when the file is unloaded). Null otherwise.
    DadezSectionLoader* m_pSectionLoader;
};
} // namespace kiv
