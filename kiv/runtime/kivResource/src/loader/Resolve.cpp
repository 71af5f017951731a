// The resource loader's entry points and globals: the name table, the DRM
// root, the resolve counter and the object services.

#include "kivResource/Resolve.h"

#include "kivResource/DadezSectionFSLayer.h"
#include "kivResource/DadezSectionLoader.h"
#include "kivResource/ResourceTypeHandler.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/BinaryObjectEdit.h"
#include "kivResource/ResolveUpdate.h"
#include "kivResource/Specialisation.h"
#include "kivResource/SectionBatcher.h"
#include "kivResource/Sound.h"

#include "loader/ResolveNames.h"
#include "loader/ResolveReceiver.h"
#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"
#include "kivSys/HashSet.h"
#include "kivSys/Option.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
char s_drmRoot[260];
bool s_initialised;
uint32 s_resolveCounter;

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char* CopyName(const char* name)
{
    const uint32 length = uint32(std::strlen(name));
    char* copy = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), length + 1, GetResolveMemTag()));
    if (copy)
        std::memcpy(copy, name, length + 1);
    return copy;
}

#if KIV_DEVELOPMENT
// Development commands that reset and print the count of files loaded anew.
void ResetCounterCommand(CommandOption*)
{
    Resolve::ResetResolveCounter();
}

void PrintCounterCommand(CommandOption*)
{
    TraceLogPrintf(GetResolveLogId(), "Loaded: %d Files since last reset.\n", int(Resolve::GetResolveCounter()));
}

CommandOption& ResetCounterOption()
{
    static CommandOption s_option("kivResource/Reset Resolve Counter", &ResetCounterCommand);
    return s_option;
}

CommandOption& PrintCounterOption()
{
    static CommandOption s_option("kivResource/Print Resolve Counter", &PrintCounterCommand);
    return s_option;
}

const bool s_resolveOptionsRegistered = (ResetCounterOption(), PrintCounterOption(), true);
#endif

bool FullyLoaded(ResolveObject* object, HashSet<ResolveObject*>& visited)
{
    if (!object || visited.find(object) != visited.end())
        return true;
    visited.insert(object);
    if (!object->IsLoaded())
        return false;
    for (ResolveObject* include : object->GetIncludes())
    {
        if (!FullyLoaded(include, visited))
            return false;
    }
    return true;
}
} // namespace

uint32 ResolveNameTraits::Hash(const char* key)
{
    uint32 h = 0;
    for (const char* p = key; *p; ++p)
    {
        const int32 c = int32(int8(FoldAscii(*p)));
        h = h ^ ((h << 5) + (h >> 2) + uint32(c));
    }
    return h;
}

bool ResolveNameTraits::Equal(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

ResolveNameTable* s_resolveNameTable = nullptr;

ResolveNameTable& GetResolveNameTable()
{
    // Kept past Shutdown while objects leaked at exit still point into it.
    if (!s_resolveNameTable)
        s_resolveNameTable = KIV_NEW(ResolveNameTable, GetResolveMemTag(), GetResolveMemTag(), true, 17);
    return *s_resolveNameTable;
}

bool ResolveListPath(char* out, uint32 capacity, const char* name, const char* drmName)
{
    if (DRMFormatListPath(out, capacity, s_drmRoot, name))
        return true;
    KIV_RESOLVE_REPORT("DRM '%s' lists '%s', whose path is too long; it is not loaded", drmName, name);
    return false;
}

namespace Resolve
{
void Init(const char* drmRoot)
{
    KIV_ASSERT_MSG(!GetResolveHeap(), "0 == s_resolveHeap");
    if (GetResolveHeap())
        return;
    std::snprintf(s_drmRoot, sizeof(s_drmRoot), "%s", drmRoot ? drmRoot : "");
    SetResolveHeap(Alloc::GetDefaultHeapAllocator());
    CreateSectionHandlers();
    CreateResourceTypeHandlers();
#if KIV_DEVELOPMENT
    SectionBatcher::Create();
#endif
    GetResolveNameTable();
    s_initialised = true;
    Specialisation::Reset();
    // Listen only where a tool link exists (the development build).
    ResolveUpdate::Init();
    BinaryObjectEdit::Startup();
}

void Shutdown()
{
    ResolveNameTable& table = GetResolveNameTable();
    if (!table.empty())
    {
        TraceLogPrintf(GetResolveLogId(), "!!!!!!!! WARNING. DRM Files have been leaked!\n");
        for (auto it = table.begin(); it != table.end(); ++it)
            TraceLogPrintf(GetResolveLogId(), "DRM Leak: %s\n", it.key());
        TraceLogPrintf(GetResolveLogId(), "!!!!!!!!\n");
    }
    else
    {
        // Nothing points into an empty table: free it, or a clean exit would
        // report it as leaked.
        KIV_DELETE(s_resolveNameTable);
        s_resolveNameTable = nullptr;
    }
    ResolveUpdate::Shutdown();
    BinaryObjectEdit::Shutdown();
    DestroySectionHandlers();
    Specialisation::AssertDone();
    DestroyResourceTypeHandlers();
    SetResolveHeap(nullptr);
    SectionBatcher::Destroy();
    s_initialised = false;
}

bool IsInitialised()
{
    return s_initialised;
}

void DefaultCallback(void* primary, void* retData1, void* retData2, ResolveObject* object)
{
    KIV_UNUSED(primary);
    KIV_UNUSED(retData1);
    KIV_UNUSED(retData2);
    const ResolveReleaseRecord* record = object ? object->GetReleaseRecord() : nullptr;
    if (!record)
        return;
    const ResolveReleaseEntry* entries = record->Entries();
    for (uint32 i = 0; i < record->count; ++i)
    {
        if (entries[i].rtrID == INVALID_RTRID || entries[i].sectionType >= NUM_SECTION_TYPES)
            continue;
        if (ResolveSection* handler = GetSectionHandler(entries[i].sectionType))
            handler->SetResourceOwner(entries[i].rtrID, object);
    }
}

ResolveObject* Load(const char* name, ResolveCallback retFunc, void* retData1, void* retData2, void** primaryOut,
                    ResolveCancelCallback cancelCB, void* cancelCBParam, bool forceUpdate, int priority,
                    bool addCallback)
{
    KIV_ASSERT_MSG(priority != FileRequest::INTERRUPT, "priority != FileRequest::INTERRUPT");
    if (priority <= FileRequest::INTERRUPT || priority > FileRequest::LOWEST_PRIORITY)
        priority = priority <= FileRequest::INTERRUPT ? 1 : FileRequest::LOWEST_PRIORITY;
    KIV_ASSERT_MSG(name, "name");
    if (!name)
        name = "";
    ResolveNameTable& table = GetResolveNameTable();
    if (ResolveObject** found = table.FindValue(name))
    {
        ResolveObject* o = *found;
        if (primaryOut && o->GetReleaseRecord() && o->GetReleaseRecord()->count)
            *primaryOut = o->GetPrimaryResource();
        if (ResolveReceiver* receiver = o->GetReceiver())
        {
            if (cancelCB)
                receiver->SetCancelCallback(cancelCB, cancelCBParam);
            if (addCallback)
                receiver->AddCallback(ResolveReceiver::Callbacks{retFunc, retData1, retData2, primaryOut});
        }
        o->AddRef();
        return o;
    }

    char* copy = CopyName(name);
    ResolveObject* o = copy ? ResolveInternal::CreateObject(copy) : nullptr;
    if (!o)
    {
        FatalError("Out of memory loading %s", name);
        return nullptr;
    }
    table.insert(o->GetName(), o);
    ResolveInternal::MarkInNameTable(o);
    ResolveReceiver* receiver = KIV_NEW(ResolveReceiver, GetResolveMemTag(), o,
                                        ResolveReceiver::Callbacks{retFunc, retData1, retData2, primaryOut}, cancelCB,
                                        cancelCBParam, forceUpdate, uint32(NUM_SECTION_TYPES));
    if (!receiver)
    {
        FatalError("Out of memory loading %s", name);
        return o;
    }
    receiver->SetHighPriority(priority == 1 || priority == 2);
    ResolveInternal::SetReceiver(o, receiver);
    o->AddRef();
    ++s_resolveCounter;
    receiver->Issue(priority);
    return o;
}

ResolveObject* Find(const char* name)
{
    if (!name)
        return nullptr;
    ResolveObject** found = GetResolveNameTable().FindValue(name);
    return found ? *found : nullptr;
}

int32 ReleaseHandle(ResolveObject*& handle)
{
    if (!handle)
        return 0;
    const int32 count = handle->Release();
    if (count == 0)
        handle = nullptr;
    return count;
}

int32 GetRefCount(const ResolveObject* object)
{
    return object ? object->GetRefCount() : -1;
}

bool IsLoaded(const ResolveObject* object)
{
    return !object || object->IsLoaded();
}

bool IsFullyLoaded(ResolveObject* object)
{
    HashSet<ResolveObject*> visited(GetResolveMemTag(), true, 17);
    return FullyLoaded(object, visited);
}

void WaitForLoad(ResolveObject* object)
{
    KIV_ASSERT_MSG(object, "pObject");
    if (!object)
        return;
    // Holding a reference keeps the object alive whatever the callbacks do.
    object->AddRef();
    while (!object->IsLoaded())
    {
        if (FileRequest* request = object->GetRequest())
        {
            request->AddRef();
            GetFileSystem()->CompleteRequest(request);
            request->Release();
            continue;
        }
        if (!object->IsLoadingInterrupted())
            break; // nothing in flight: the load cannot go on
        // Suspended for its includes: wait for them; the last one reissues the read.
        bool progressed = false;
        for (ResolveObject* include : object->GetIncludes())
        {
            if (!include->IsLoaded())
            {
                WaitForLoad(include);
                progressed = true;
                break; // the list may have changed
            }
        }
        if (!progressed && !object->GetRequest())
            break;
    }
    object->Release();
}

const DRMSectionHeader* GetSectionHeader(ResolveObject* object, uint32 index)
{
    KIV_ASSERT_MSG(object && object->GetReceiver(), "pObject && pObject->GetReceiver()");
    if (!object || !object->GetReceiver())
        return nullptr;
    const DRMStreamParser& parser = object->GetReceiver()->GetParser();
    const bool ok = parser.HasTables() && index < parser.GetNumSections();
    KIV_ASSERT_MSG(ok, "index < pObject->GetReceiver()->GetNumSections()");
    return ok ? &parser.GetSections()[index] : nullptr;
}

ResolveObject* CreateNamedObject(const char* name)
{
    KIV_ASSERT_MSG(Find(name) == nullptr, "Find(_pName) == 0");
    char* copy = CopyName(name ? name : "");
    ResolveObject* o = copy ? ResolveInternal::CreateObject(copy) : nullptr;
    if (!o)
    {
        FatalError("Out of memory creating %s", name ? name : "");
        return nullptr;
    }
    ResolveInternal::SetRecord(o, ResolveReleaseRecord::Create(0));
    o->AddRef();
    return o;
}

void ResourceUnloaded(uint32 id, uint32 resourceType)
{
    SOUND_ResourceUnloaded(id, resourceType);
}

bool ReloadDRM(ResolveObject* object, uint32 sectionType)
{
    if (!object || !s_initialised || sectionType >= NUM_SECTION_TYPES)
        return false;
    if (!object->IsLoaded())
    {
        KIV_RESOLVE_REPORT("Can't reload a DRM which hasn't completed loading yet!");
        return false;
    }
    // Sections read through the archive index are not read again per type.
    if (DadezSectionFSLayer::Get())
    {
        KIV_RESOLVE_REPORT("!g_dadezArchive (type reload of %s)", object->GetName());
        return false;
    }
    ResolveReceiver* receiver = KIV_NEW(ResolveReceiver, GetResolveMemTag(), object,
                                        ResolveReceiver::Callbacks{nullptr, nullptr, nullptr, nullptr}, nullptr,
                                        nullptr, true, sectionType);
    if (!receiver)
        return false;
    ResolveInternal::SetReceiver(object, receiver);
    return receiver->Issue(5);
}

void ReloadAll(uint32 sectionType, bool wait)
{
    ResolveNameTable& table = GetResolveNameTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        ResolveObject* o = it.value();
        const char* state = o->IsLoaded() ? "loaded" : (o->GetRequest() ? "began load" : "queued");
        TraceLogPrintf(GetResolveLogId(), "Reloading DRM %s (%s)\n", o->GetName(), state);
        if (o->IsLoaded() && !o->HasFailed())
            ReloadDRM(o, sectionType);
    }
    if (wait)
        GetFileSystem()->Synchronize();
}

bool IsAnyLoading()
{
    ResolveNameTable& table = GetResolveNameTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        if (!it.value()->IsLoaded())
            return true;
    }
    return false;
}

uint64 GetResidentRoom(const void* address)
{
    ResolveNameTable& table = GetResolveNameTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        const ResolveReleaseRecord* record = it.value()->GetReleaseRecord();
        for (uint32 i = 0; record && i < record->count; ++i)
        {
            const ResolveReleaseEntry& e = record->Entries()[i];
            if (const uint64 room = GetSectionRoom(e.sectionType, e.rtrID, address))
                return room;
        }
    }
    return DadezSectionLoader::GetRoom(address);
}

void PrintLoaded(const char* label)
{
    TraceLogPrintf(GetResolveLogId(), "*** Loaded DRMs (label: '%s') ***\r\n", label ? label : "");
    ResolveNameTable& table = GetResolveNameTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        if (std::strstr(it.value()->GetName(), ".drm"))
            TraceLogPrintf(GetResolveLogId(), " - '%s'\r\n", it.value()->GetName());
    }
    TraceLogPrintf(GetResolveLogId(), "***\r\n");
}

void DumpDRMs()
{
    if (!DadezSectionFSLayer::Get())
        return;
    TraceLogPrintf(GetResolveLogId(), "*** [DRM DUMP START] ******\n");
    ResolveNameTable& table = GetResolveNameTable();
    char line[256];
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        ResolveObject* o = it.value();
        TraceLogPrintf(GetResolveLogId(), "%s (loaded: %s)\n", o->GetName(), o->IsLoaded() ? "true" : "false");
        const DadezSectionLoader* loader = o->GetSectionLoader();
        if (!loader)
            continue;
        const Array<DadezSectionLoader::SectionEntry*>& sections = loader->GetSections();
        for (uint32 i = 0; i < sections.size(); ++i)
        {
            DadezSectionLoader::DumpSection(line, sizeof(line), sections[i]->extraInfo.uniqueId);
            TraceLogPrintf(GetResolveLogId(), "  #%04d: %s\n", int(i), line);
        }
    }
    TraceLogPrintf(GetResolveLogId(), "*** [DRM DUMP END] ******\n");
}

uint32 GetResolveCounter()
{
    return s_resolveCounter;
}

void ResetResolveCounter()
{
    s_resolveCounter = 0;
}

Allocator* GetHeap()
{
    return GetResolveHeap();
}

const char* GetRoot()
{
    return s_drmRoot;
}
} // namespace Resolve
} // namespace kiv
