// The design-data module's services: its table and the options that shape it,
// the per-frame statistics display, data look-ups for other subsystems and the
// names of design-data ids.

#include "kivResource/VUVDataSection.h"

#include "kivResource/BinaryObject.h"
#include "kivResource/IdMap.h"
#include "kivResource/ResourceTypeHandler.h"

#include "sections/VUVDataTable.h"

#include "kivSys/Alloc.h"
#include "kivSys/DebugFont.h"
#include "kivSys/GameShell.h"
#include "kivSys/Option.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
vuv::Table* s_pTable;
char s_assetRoot[260];
bool s_suppressIdNames;
bool s_idMapTried;

// The "dtpdata.ids" map (read on first use).
IdMap& DesignDataIds()
{
    static IdMap s_map;
    return s_map;
}

uint32 EntryTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/DTPDATA");
    return s_tag;
}

uint32 TableTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/VUVDataSection/Container/HashMap");
    return s_tag;
}

const OptionValueName<int> kHashSizes[] = {
    {0, "Resizable"}, {53, "53"},     {97, "97"},       {193, "193"},     {389, "389"},
    {769, "769"},     {1543, "1543"}, {3079, "3079"},   {6151, "6151"},   {12289, "12289"},
    {24593, "24593"}, {49157, "49157"}, {98317, "98317"},
};

void OnHashSizeChanged(Option<int>* option)
{
    if (s_pTable)
        VUVDataSection::RebuildTable(uint32(option->Get()));
}

Option<int>& HashSizeOption()
{
    static Option<int> s_option("kivResource/VUVDataSection/Hash Size", int(VUVDataSection::kDefaultHashSize));
    static const bool s_init = [] {
        s_option.AddName("dtpdatahashsize");
        s_option.SetLimits(OptionLimits<int>(kHashSizes, int32(sizeof(kHashSizes) / sizeof(kHashSizes[0]))));
        s_option.SetOnPreModify(&CheckIntOptionLimits);
        s_option.SetOnPostModify(&OnHashSizeChanged);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& ShowHashStatsOption()
{
    static Option<bool> s_option("kivResource/VUVDataSection/Show hash stats", false);
    static const bool s_init = [] {
        s_option.AddName("dtpdatahashstats");
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

const bool s_vuvOptionsRegistered = (HashSizeOption(), ShowHashStatsOption(), true);

// The shell runs it once per frame while the handler exists.
class VUVDataUpdateCallback : public UpdateLoopCallback
{
public:
    void Update() override
    {
        if (ShowHashStatsOption())
            VUVDataSection::DrawHashStats();
    }
};
VUVDataUpdateCallback s_updateCallback;
GameShell* s_pCallbackShell;

vuv::Table* MakeTable(uint32 hashSize)
{
    const bool growable = hashSize == 0;
    const uint32 capacity = growable ? (s_pTable ? s_pTable->size() : 0) : hashSize;
    return KIV_NEW(vuv::Table, TableTag(), TableTag(), growable, capacity);
}
} // namespace

namespace vuv
{
Table* GetTable()
{
    return s_pTable;
}

void CreateTable()
{
    KIV_ASSERT_MSG(!s_pTable, "one VUV data handler");
    if (s_pTable)
        return;
    s_pTable = MakeTable(uint32(HashSizeOption().Get()));
    if (g_pGameShell)
    {
        g_pGameShell->AddUpdateLoopCallback(&s_updateCallback);
        s_pCallbackShell = g_pGameShell;
    }
}

void DestroyTable()
{
    if (s_pCallbackShell && s_pCallbackShell == g_pGameShell)
        g_pGameShell->RemoveUpdateLoopCallback(&s_updateCallback);
    s_pCallbackShell = nullptr;
    if (!s_pTable)
        return;
    // Entries of files never unloaded (the loader reports them as leaks).
    for (auto it = s_pTable->begin(); it != s_pTable->end(); ++it)
        FreeEntry(it.value());
    KIV_DELETE(s_pTable);
    s_pTable = nullptr;
}

VUVResourceEntry* Find(uint32 id)
{
    VUVResourceEntry** e = s_pTable ? s_pTable->FindValue(id) : nullptr;
    return e ? *e : nullptr;
}

VUVResourceEntry* AllocEntry(uint32 dataSize)
{
    Allocator* heap = GetResolveHeap();
    KIV_ASSERT_MSG(heap, "s_resolveHeap");
    const uint64 bytes = uint64(sizeof(VUVResourceEntry)) + dataSize;
    if (!heap || bytes > 0xFFFFFFF0ull)
        return nullptr;
    VUVResourceEntry* e = static_cast<VUVResourceEntry*>(KIV_ALLOC(heap, uint32(bytes), EntryTag()));
    if (e)
    {
        std::memset(e, 0, sizeof(*e));
        e->m_dataSize = dataSize;
    }
    return e;
}

void FreeEntry(VUVResourceEntry* entry)
{
    if (!entry)
        return;
    BinaryObject::Destroy(entry->m_pBinaryObject);
    entry->m_pBinaryObject = nullptr;
    if (Allocator* heap = GetResolveHeap())
        KIV_FREE(heap, entry);
}

void Erase(uint32 id)
{
    if (!s_pTable)
        return;
    auto it = s_pTable->find(id);
    if (it != s_pTable->end())
        s_pTable->erase(it);
}

void CallRelocated(const VUVResourceEntry* entry, uint32 id)
{
    if (ResourceTypeHandler* handler = GetResourceTypeHandler(entry->m_resourceType))
        handler->HandleResourceRelocated(id);
}

void CallLoaded(const VUVResourceEntry* entry, uint32 id)
{
    if (ResourceTypeHandler* handler = GetResourceTypeHandler(entry->m_resourceType))
        handler->HandleResourceLoaded(id);
}

void CallUnloaded(const VUVResourceEntry* entry, uint32 id)
{
    if (ResourceTypeHandler* handler = GetResourceTypeHandler(entry->m_resourceType))
        handler->HandleResourceUnloaded(id);
}
} // namespace vuv

// --- data look-ups ---

void* VUVDataSection::GetData(uint32 id)
{
    VUVResourceEntry* e = vuv::Find(id);
    if (!e || e->m_isStreaming)
        return nullptr;
    return e->m_pBinaryObject ? e->m_pBinaryObject->GetPrimaryData() : e->GetData();
}

bool VUVDataSection::IsResident(uint32 id)
{
    return vuv::Find(id) != nullptr;
}

int32 VUVDataSection::GetResourceType(uint32 id)
{
    VUVResourceEntry* e = vuv::Find(id);
    return e ? int32(e->m_resourceType) : -1;
}

BinaryObject** VUVDataSection::GetBinaryObjectSlot(uint32 id)
{
    VUVResourceEntry* e = vuv::Find(id);
    return e && e->m_refCount > 0 ? &e->m_pBinaryObject : nullptr;
}

BinaryObject* VUVDataSection::CreateBinaryObject(uint32 id, uint32 primaryHash)
{
    VUVResourceEntry* e = vuv::Find(id);
    if (!e)
        return nullptr;
    if (!e->m_pBinaryObject)
        e->m_pBinaryObject = BinaryObject::Create(primaryHash);
    return e->m_pBinaryObject;
}

bool VUVDataSection::Reannounce(uint32 id)
{
    VUVResourceEntry* e = vuv::Find(id);
    if (!e || e->m_isStreaming)
        return false;
    if (e->m_pBinaryObject)
        e->m_pBinaryObject->m_flags |= BinaryObject::kFlagRelocated;
    vuv::CallRelocated(e, id);
    if (e->m_pBinaryObject)
        e->m_pBinaryObject->m_flags |= BinaryObject::kFlagLoaded;
    vuv::CallLoaded(e, id);
    return true;
}

uint32 VUVDataSection::GetNumEntries()
{
    return s_pTable ? s_pTable->size() : 0;
}

// --- id names ---

void VUVDataSection::SetAssetRoot(const char* root)
{
    const int length = std::snprintf(s_assetRoot, sizeof(s_assetRoot), "%s", root ? root : "");
    KIV_ASSERT_MSG(length >= 0 && uint32(length) < sizeof(s_assetRoot), "asset root too long");
    // Names come from the new place from the next look-up on.
    DesignDataIds().Free();
    s_idMapTried = false;
}

void VUVDataSection::SetSuppressIdNames(bool suppress)
{
    s_suppressIdNames = suppress;
}

const IdMap& VUVDataSection::GetIdMap()
{
    IdMap& s_map = DesignDataIds();
    if (!s_idMapTried)
    {
        // Tried once: a missing file is not read again at every look-up.
        s_idMapTried = true;
        char path[300];
        if (s_assetRoot[0])
            std::snprintf(path, sizeof(path), "%s\\dtpdata.ids", s_assetRoot);
        else
            std::snprintf(path, sizeof(path), "dtpdata.ids");
        s_map.Load(path);
    }
    return s_map;
}

const char* VUVDataSection::GetIdText(char* out, uint32 capacity, uint32 id, bool link)
{
    if (s_suppressIdNames && out && capacity)
    {
        std::snprintf(out, capacity, "?");
        return out;
    }
    return GetIdMap().GetShortText(out, capacity, id, link);
}

const char* VUVDataSection::GetIdFullText(char* out, uint32 capacity, uint32 id, bool link)
{
    if (s_suppressIdNames && out && capacity)
    {
        std::snprintf(out, capacity, "?");
        return out;
    }
    return GetIdMap().GetText(out, capacity, id, link);
}

bool VUVDataSection::HasIdName(uint32 id)
{
    return s_suppressIdNames || GetIdMap().HasName(id);
}

uint32 VUVDataSection::GetIdByName(const char* name)
{
    return s_suppressIdNames ? 0 : GetIdMap().FindId(name);
}

// --- the table ---

void VUVDataSection::RebuildTable(uint32 hashSize)
{
    if (!s_pTable)
        return;
    vuv::Table* table = MakeTable(hashSize);
    if (!table)
        return;
    for (auto it = s_pTable->begin(); it != s_pTable->end(); ++it)
    {
        if (table->insert(it.key(), it.value()) == table->end())
        {
            // Keep the table that holds everything.
            KIV_DELETE(table);
            return;
        }
    }
    KIV_DELETE(s_pTable);
    s_pTable = table;
}

uint32 VUVDataSection::GetBucketCount()
{
    return s_pTable ? s_pTable->GetTableSize() : 0;
}

bool VUVDataSection::IsTableGrowable()
{
    return s_pTable && s_pTable->IsGrowable();
}

uint32 VUVDataSection::GetChainStats(uint32 (&counts)[16])
{
    std::memset(counts, 0, sizeof(counts));
    if (!s_pTable)
        return 0;
    // The table is walked bucket by bucket, so a chain is a run of equal buckets.
    uint32 used = 0;
    uint32 bucket = 0;
    uint32 length = 0;
    for (auto it = s_pTable->begin(); it != s_pTable->end(); ++it)
    {
        const uint32 b = it.GetPosition().m_bucket;
        if (length && b != bucket)
        {
            ++counts[length < 15 ? length : 15];
            ++used;
            length = 0;
        }
        bucket = b;
        ++length;
    }
    if (length)
    {
        ++counts[length < 15 ? length : 15];
        ++used;
    }
    const uint32 buckets = s_pTable->GetTableSize();
    counts[0] = buckets > used ? buckets - used : 0;
    return buckets;
}

void VUVDataSection::DrawHashStats()
{
    uint32 counts[16];
    const uint32 buckets = GetChainStats(counts);
    float x, y;
    Font::GetCursor(x, y);
    Font::SetCursor(2.0f, 32.0f);
    FONT_Print("%d buckets / %d items", int(buckets), int(GetNumEntries()));
    for (uint32 n = 0; n < 15; ++n)
    {
        Font::SetCursor(2.0f, float(48 + 16 * n));
        FONT_Print("%2d items: %3d buckets", int(n), int(counts[n]));
    }
    Font::SetCursor(2.0f, 288.0f);
    FONT_Print("%2d+ items: %3d buckets", 15, int(counts[15]));
    Font::SetCursor(x, y);
}
} // namespace kiv
