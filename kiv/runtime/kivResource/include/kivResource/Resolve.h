#pragma once
// kiv::Resolve: the resource loader. It turns a request for a ".drm" file by
// name into the file's sections stored by their section handlers, relocated
// and announced to the requester, and unloads them again when the last holder
// lets go.
//
//   Resolve::Init("data\\");                       // handlers, resolve heap
//   ResolveObject* o = Resolve::Load("data\\units\\a.drm", OnLoaded, this);
//   while (!o->IsLoaded()) g_pFS->Update();         // or Resolve::WaitForLoad(o)
//   Resolve::ReleaseHandle(o);
//   Resolve::Shutdown();
//
// Files are read front to back through g_pFS; the receiver parses them as the
// bytes arrive (kivResource/DRMStreamParser.h). A file's load-first list is
// loaded before its sections (its read is suspended until those have loaded)
// and its load-after list when it completes; both stay referenced until the
// file is unloaded. A damaged or unreadable file fails its load with a logged
// error naming it: the object stays with its holders, holds nothing and calls
// no callback; other loads go on.
//
// Everything here runs on the main thread; callbacks come from inside the
// file system's Update.

#include "kivResource/ResolveObject.h"

namespace kiv
{
class Allocator;
struct DRMSectionHeader;

namespace Resolve
{
// Starts the loader: copies `drmRoot` (the prefix of listed DRM paths, at most
// 259 characters), takes the default heap as the resolve heap and creates the
// section handlers. Asserts when already started ("0 == s_resolveHeap").
void Init(const char* drmRoot);
// Stops it: reports every file still loaded as leaked, deletes the handlers and
// drops the resolve heap. Leaked objects are left alone.
void Shutdown();
bool IsInitialised();

// The completion callback used when the caller has none: hands every resource
// of the file to its handler as owned by the object.
void DefaultCallback(void* primary, void* retData1, void* retData2, ResolveObject* object);

// Loads `name` (a path for g_pFS), or shares the object loaded or loading
// under that name (case-insensitive). Never null; the result carries one new
// reference for the caller.
//  - retFunc: called once, when the load completes, as retFunc(primary,
//    retData1, retData2, object). A caller sharing a loading object gets it only
//    with `addCallback`; one sharing a loaded object never does.
//  - primaryOut: receives the primary resource at completion (and at once for
//    a loaded object).
//  - cancelCB: called once as cancelCB(cancelCBParam, object) when the object
//    is released before its load completes.
//  - forceUpdate: resident resources whose version changed are overwritten
//    even when their handler would not ask for it.
//  - priority: a file-request priority 1..7 (FileRequest::INTERRUPT is an
//    assertion failure and treated as 1); 1 and 2 mark the load urgent.
ResolveObject* Load(const char* name, ResolveCallback retFunc = DefaultCallback, void* retData1 = nullptr,
                    void* retData2 = nullptr, void** primaryOut = nullptr, ResolveCancelCallback cancelCB = nullptr,
                    void* cancelCBParam = nullptr, bool forceUpdate = false, int priority = 3,
                    bool addCallback = false);
// The object loaded or loading under `name`, or null; no reference is added.
ResolveObject* Find(const char* name);

// Releases `*handle` (null allowed) and clears it when the object went away.
// Returns the new count, 0 for an empty handle.
int32 ReleaseHandle(ResolveObject*& handle);
// Reference count, -1 for null; loaded (true for null).
int32 GetRefCount(const ResolveObject* object);
bool IsLoaded(const ResolveObject* object);
// True when the object and, recursively, every file it includes are loaded
// (true for null; cycles end).
bool IsFullyLoaded(ResolveObject* object);
// Drives the file system until `object`'s load is over (also through a
// suspension for its includes). Asserts "pObject" for null.
void WaitForLoad(ResolveObject* object);
// The section record `index` of a file that is loading (asserted: loading,
// index in range; null otherwise).
const DRMSectionHeader* GetSectionHeader(ResolveObject* object, uint32 index);

// An object named `name` that holds nothing, outside the name table, with one
// reference (asserts "Find(_pName) == 0" when such a file is loaded).
ResolveObject* CreateNamedObject(const char* name);

// A section handler destroyed resource `id` of `resourceType`.
void ResourceUnloaded(uint32 id, uint32 resourceType);

// Development: reads a loaded file again for its sections of `sectionType`
// only (each started with the handler's StartResourceReload, forced update).
// False, reported, when the file is still loading or the loader is down.
bool ReloadDRM(ResolveObject* object, uint32 sectionType);
// Reloads every loaded file for `sectionType` (tracing each one's state);
// with `wait`, returns when the file system is idle.
void ReloadAll(uint32 sectionType, bool wait);
// After the file system's specialisation mask changed from `oldMask` to
// `newMask` (already set): reads again every loaded file for which the change
// touches a bit outside its GetSpecMaskAnd(), so that its sections follow the
// new mask. Sections loadable under both masks keep their resources (re-read
// in place when their handler supports updates); sections only the old mask
// took are released. Nothing happens when the masks are equal. Every file must
// be loaded (assertion "pObj->IsLoaded()"; one that is not is passed over).
void ReloadForSpecMaskChange(uint32 oldMask, uint32 newMask);
// Whether any file is loading.
bool IsAnyLoading();
// Traces the loaded ".drm" names under `label`.
void PrintLoaded(const char* label);
// Archive path only (nothing otherwise): traces every file, loaded or not,
// with one line per section it asked of the section loader, between
// "*** [DRM DUMP START] ******" and "*** [DRM DUMP END] ******".
void DumpDRMs();

// The bytes from `address` to the end of the stored bytes of the resource
// some file holds that contains it (a section of a loaded or completing file,
// or one read through the archive index), as its handler reports them now; 0
// when no such resource contains it. Handlers that follow a pointer their
// data carry out of their own bytes ask this first: a word that was never
// relocated may point anywhere. Scans every held section: for checks of file
// data, not per frame.
uint64 GetResidentRoom(const void* address);

// Files whose load started anew since start-up or the last reset.
uint32 GetResolveCounter();
void ResetResolveCounter();

// The resolve heap (null before Init).
Allocator* GetHeap();
// The DRM root given to Init.
const char* GetRoot();
} // namespace Resolve
} // namespace kiv
