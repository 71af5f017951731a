// The runnable manager: the current runnable's name, its file, and its
// application to the main unit of a level.
#include "kivWorld/RunnableManager.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/Stream.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/UnitDataCheck.h"
#include "kivWorld/unit/WorldData.h"

#include "kivFile/FileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivObjects/Intro.h"
#include "kivResource/Resolve.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace kiv
{
namespace
{
RunnableManager* s_instance = nullptr;
IPersistentValueStore* s_store = nullptr;
bool s_chapterReplay = false;
RunnableManager::ObjectVariantMap s_variantMap = nullptr;

Option<const char*>& RunnableOption()
{
    return WorldOptions::Runnable();
}

TraceLog& RunnableLog()
{
    static TraceLog s_log("Runnable", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

void CopyRunnableName(char* out, const char* name)
{
    std::snprintf(out, RunnableManager::kNameBytes, "%s", name ? name : "");
}

// The bounds of the runnable file's section: everything the manager reads
// lies inside them (sizes in 64 bits).
struct RunnableBounds
{
    const uint8* begin;
    const uint8* end;
    bool Holds(const void* p, uint64 bytes) const
    {
        const uint8* b = static_cast<const uint8*>(p);
        return b >= begin && b <= end && bytes <= uint64(end - b);
    }
    // Records read in place need their alignment (a relocated pointer may
    // land anywhere).
    static bool Aligned(const void* p, uintptr_t alignment) { return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0; }
    bool Text(const char* s) const
    {
        if (!Holds(s, 1))
            return false;
        return std::memchr(s, 0, size_t(end - reinterpret_cast<const uint8*>(s))) != nullptr;
    }
};

bool RunnableFail(char* reason, uint32 reasonBytes, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool RunnableFail(char* reason, uint32 reasonBytes, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, reasonBytes, format, args);
    va_end(args);
    return false;
}

bool CheckValues(const RunnableBounds& r, const void* values, uint32 count)
{
    return count == 0 || r.Holds(values, uint64(count) * 16u);
}

bool RunnableSpansMeet(const uint8* aPointer, uint64 aBytes, const void* bPointer, uint64 bBytes)
{
    const uint64 a = reinterpret_cast<uintptr_t>(aPointer);
    const uint64 b = reinterpret_cast<uintptr_t>(bPointer);
    return b != 0 && a < b + bBytes && b < a + aBytes;
}

// Whether `n` ids at `array` share a byte with the record, its unit name, its
// persistent-data set, the object list, its entries or any entry's id-list
// head (the unit name and the list already checked to lie inside the file).
bool RunnableIdsOverlap(const RunnableRecord* d, const WorldStateObjectList* l, const uint8* array, uint32 n)
{
    const uint64 bytes = uint64(n) * 2u;
    if (RunnableSpansMeet(array, bytes, d, sizeof(*d)) ||
        RunnableSpansMeet(array, bytes, d->unitName, std::strlen(d->unitName) + 1) ||
        RunnableSpansMeet(array, bytes, d->persistent, sizeof(PersistentDataSet)) ||
        RunnableSpansMeet(array, bytes, l, sizeof(*l)) ||
        RunnableSpansMeet(array, bytes, l->objects, uint64(l->count) * sizeof(WorldStateObject)))
        return true;
    for (uint32 i = 0; i < l->count; ++i)
        if (RunnableSpansMeet(array, bytes, l->objects[i].idList, 16))
            return true;
    return false;
}

bool CheckRunnable(const RunnableRecord* d, uint32 bytes, char* reason, uint32 reasonBytes)
{
    const RunnableBounds r = {reinterpret_cast<const uint8*>(d), reinterpret_cast<const uint8*>(d) + bytes};
    if (!r.Holds(d, sizeof(RunnableRecord)))
        return RunnableFail(reason, reasonBytes, "the record needs %u bytes, the file has %u",
                             uint32(sizeof(RunnableRecord)), bytes);
    if (!r.Text(d->unitName))
        return RunnableFail(reason, reasonBytes, "the unit name is not inside the file");
    if (const WorldStateObjectList* l = d->objects)
    {
        if (!RunnableBounds::Aligned(l, 4) || !r.Holds(l, sizeof(*l)) ||
            (l->count && (!RunnableBounds::Aligned(l->objects, 4) || !r.Holds(l->objects, uint64(l->count) * 16u))))
            return RunnableFail(reason, reasonBytes, "the world-state object list is not inside the file");
        for (uint32 i = 0; i < l->count; ++i)
        {
            const uint8* ids = static_cast<const uint8*>(l->objects[i].idList);
            if (!ids)
                continue;
            const uint8* array;
            uint32 n;
            if (!r.Holds(ids, 16))
                return RunnableFail(reason, reasonBytes, "id list %u is not inside the file", i);
            std::memcpy(&array, ids + 8, sizeof(array));
            std::memcpy(&n, ids + 12, 4);
            if (n && (!RunnableBounds::Aligned(array, 2) || !r.Holds(array, uint64(n) * 2u)))
                return RunnableFail(reason, reasonBytes, "id list %u holds %u ids beyond the file", i, n);
            // Chapter replay rewrites the ids in place: they must not share a
            // byte with a pointer, a count or the unit name the checks passed.
            if (n && RunnableIdsOverlap(d, l, array, n))
                return RunnableFail(reason, reasonBytes, "id list %u overlaps the runnable's records", i);
        }
        if (!CheckValues(r, l->globalValues, l->numGlobalValues) ||
            !CheckValues(r, l->instanceValues, l->numInstanceValues))
            return RunnableFail(reason, reasonBytes, "the object list's values are not inside the file");
    }
    if (const PersistentDataSet* p = d->persistent)
    {
        if (!RunnableBounds::Aligned(p, 4) || !r.Holds(p, sizeof(*p)) || !CheckValues(r, p->globalValues, p->numGlobalValues) ||
            !CheckValues(r, p->instanceValues, p->numInstanceValues))
            return RunnableFail(reason, reasonBytes, "the persistent-data set is not inside the file");
    }
    return true;
}

void RunnableLoaded(void*, void*, void*, ResolveObject*) {}

void MapObjectVariants(const WorldStateObjectList* list)
{
    for (uint32 i = 0; i < list->count; ++i)
    {
        uint8* ids = static_cast<uint8*>(const_cast<void*>(list->objects[i].idList));
        if (!ids)
            continue;
        uint16* array;
        uint32 n;
        std::memcpy(&array, ids + 8, sizeof(array));
        std::memcpy(&n, ids + 12, 4);
        for (uint32 k = 0; k < n; ++k)
            if (array[k] != 0)
                array[k] = s_variantMap(array[k]);
    }
}
} // namespace

RunnableManager::RunnableManager() : m_handle(nullptr), m_data(nullptr)
{
    m_current[0] = 0;
    m_previous[0] = 0;
}

RunnableManager::~RunnableManager()
{
    Release();
}

void RunnableManager::Release()
{
    if (m_handle)
        Resolve::ReleaseHandle(m_handle);
    m_handle = nullptr;
    m_data = nullptr;
}

void RunnableManager::CreateInstance()
{
    KIV_ASSERT_MSG(s_instance == nullptr, "s_instance == 0");
    if (s_instance)
        return;
    static const uint32 s_tag = Alloc::AddMemTag("RunnableManager.h");
    void* memory = KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(RunnableManager), s_tag);
    s_instance = memory ? new (memory) RunnableManager() : nullptr;
}

void RunnableManager::DestroyInstance()
{
    KIV_ASSERT_MSG(s_instance != nullptr, "s_instance != 0");
    if (!s_instance)
        return;
    s_instance->~RunnableManager();
    Alloc::GetDefaultAllocator()->Free(s_instance);
    s_instance = nullptr;
}

RunnableManager* RunnableManager::GetInstance()
{
    return s_instance;
}

void RunnableManager::SetRunnable(const char* name)
{
    if (m_current[0])
        CopyRunnableName(m_previous, m_current);
    CopyRunnableName(m_current, name);
}

void RunnableManager::RestorePreviousRunnable()
{
    if (m_previous[0])
        CopyRunnableName(m_current, m_previous);
}

void RunnableManager::LoadRunnable()
{
    if (!m_current[0])
        CopyRunnableName(m_current, RunnableOption().Get());
    if (m_handle)
        Release();
    if (!m_current[0])
        return;
    char path[260];
    const int length =
        std::snprintf(path, sizeof(path), "%sDesign\\Runnables\\%s.drm", STREAM_GetDataRoot(), m_current);
    if (length < 0 || uint32(length) >= sizeof(path))
    {
        TraceLogPrintf(RunnableLog().GetIndex(), "Runnable %s: the path is too long\n", m_current);
        return;
    }
    if (!g_pFS || !g_pFS->FileExists(path))
    {
        TraceLogPrintf(RunnableLog().GetIndex(), "Runnable %s: %s does not exist\n", m_current, path);
        return;
    }
    m_handle = Resolve::Load(path, &RunnableLoaded, this, nullptr, reinterpret_cast<void**>(&m_data), nullptr,
                             nullptr, false, 3);
    if (g_pFS)
        g_pFS->Synchronize();
    if (m_handle && !Resolve::IsLoaded(m_handle))
        Resolve::WaitForLoad(m_handle);
    char reason[200];
    if (m_data && !CheckRunnable(m_data, GetPrimaryResourceBytes(m_handle), reason, sizeof(reason)))
    {
        TraceLogPrintf(RunnableLog().GetIndex(), "Runnable %s refused: %s\n", m_current, reason);
        Release();
    }
}

const char* RunnableManager::GetUnitName() const
{
    return m_data && m_data->unitName ? m_data->unitName : "";
}

void RunnableManager::OnUnitLoaded(LevelData* level)
{
    if (!level || !level->unitData)
        return;
    WorldStateRecord& w = level->unitData->worldState;
    const RunnableRecord* d = m_data;
    w.currentObjects = d && d->objects ? d->objects : w.defaultObjects;
    w.currentPersistent = d && d->persistent ? d->persistent : w.defaultPersistent;
    if (s_chapterReplay && s_variantMap && w.currentObjects)
        MapObjectVariants(w.currentObjects);
    if (d)
    {
        if (d->unitId == level->unitId)
        {
            if (d->checkpoint != 0)
            {
                const WorldData* world = level->worldData;
                bool found = false;
                for (uint32 i = 0; world && i < world->m_introCount && !found; ++i)
                {
                    if (world->m_ppIntros[i]->uniqueId == d->checkpoint)
                    {
                        w.startingCheckpoint = int32(i);
                        found = true;
                    }
                }
                if (!found)
                    KIV_ASSERTF(false, "The starting checkpoint set in the .runnable (%s) does not exist in the current unit!",
                                m_current);
            }
        }
        else
        {
            KIV_ASSERTF(false,
                        "The unit set in the .runnable (%s) does not match the current unit!  Did you forget to clear "
                        "the WorldState/Runnable option?",
                        m_current);
        }
    }
    if (const WorldStateObjectList* l = w.currentObjects)
        ApplyPersistentData(l->globalValues, l->numGlobalValues, l->instanceValues, l->numInstanceValues);
    if (const PersistentDataSet* p = w.currentPersistent)
        ApplyPersistentData(p->globalValues, p->numGlobalValues, p->instanceValues, p->numInstanceValues);
}

namespace
{
// One stored value of a runnable: a bool keeps its low byte; an unknown type
// is reported and skipped.
void SetRunnableValue(uint16 symbol, uint32 category, uint32 owner, int32 type, uint32 bits)
{
    if (type < 0 || type > 2)
    {
        KIV_ASSERTF(false, "PersistentDataManager - %d is an unknown type!", int(type));
        return;
    }
    if (type == IPersistentValueStore::kBool)
        bits &= 0xFFu;
    if (s_store)
        s_store->SetValue(symbol, category, owner, IPersistentValueStore::ValueType(type), bits);
}
} // namespace

void RunnableManager::ApplyPersistentData(const void* globals, uint32 numGlobals, const void* instances,
                                          uint32 numInstances)
{
    const uint8* g = static_cast<const uint8*>(globals);
    for (uint32 i = 0; g && i < numGlobals; ++i, g += 16)
    {
        uint16 symbol;
        int32 type;
        uint32 bits;
        std::memcpy(&symbol, g, 2);
        std::memcpy(&type, g + 4, 4);
        std::memcpy(&bits, g + 12, 4);
        SetRunnableValue(symbol, IPersistentValueStore::kCategoryGlobal, 0, type, bits);
    }
    const uint8* n = static_cast<const uint8*>(instances);
    for (uint32 i = 0; n && i < numInstances; ++i, n += 16)
    {
        uint32 owner, bits;
        uint16 symbol;
        int32 type;
        std::memcpy(&owner, n, 4);
        std::memcpy(&symbol, n + 4, 2);
        std::memcpy(&type, n + 8, 4);
        std::memcpy(&bits, n + 12, 4);
        SetRunnableValue(symbol, IPersistentValueStore::kCategoryInstance, owner, type, bits);
    }
}

void RunnableManager::SetPersistentValueStore(IPersistentValueStore* store)
{
    s_store = store;
}

void RunnableManager::SetChapterReplay(bool on, ObjectVariantMap map)
{
    s_chapterReplay = on;
    s_variantMap = map;
}
} // namespace kiv
