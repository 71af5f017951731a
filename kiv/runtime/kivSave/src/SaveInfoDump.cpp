// The dump lines of the save area's blocks, on the "Save" channel.
#include "kivSave/SaveInfo.h"

#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
ISaveNameResolver* s_names = nullptr;

const char* DumpUnitName(uint32 id)
{
    const char* n = s_names ? s_names->GetUnitName(id) : nullptr;
    return n ? n : "?";
}
const char* DumpIntroName(uint32 id)
{
    const char* n = s_names ? s_names->GetIntroName(id) : nullptr;
    return n ? n : "?";
}
const char* DumpObjectName(uint32 id)
{
    const char* n = s_names ? s_names->GetObjectName(id) : nullptr;
    return n ? n : "?";
}

uint32 DumpWord(const SavedBlock* b, uint32 offset)
{
    uint32 v;
    std::memcpy(&v, reinterpret_cast<const uint8*>(b) + offset, 4);
    return v;
}

const char* const kSimpleDumpNames[SAVED_ID_MAX_IDS] = {
    "NONE",         "DELETED",     "",          "",           "",
    "",             "",            "GAME_SPECIFIC", "STICKY_BOOLS", "STICKY_INTS",
    "STICKY_FLOATS", "STREAMLAYERDATA", "ACTIONGRAPH", "MISSIONOBJECTIVES", "REGIONDATA",
    "PLAYERDATA",   "",            "CAMPSITES", "Map",        "",
};
} // namespace

void SaveInfo::SetNameResolver(ISaveNameResolver* resolver)
{
    s_names = resolver;
}

void SaveInfo::DumpEntry(const SavedBlock* b) const
{
    const int log = SaveLog().GetIndex();
    const uint32 kind = b->GetKind();
    const uint32 size = b->GetSize();
    switch (kind)
    {
    case SAVED_ID_LEVEL:
    {
        const SavedLevelBlock* l = reinterpret_cast<const SavedLevelBlock*>(b);
        TraceLogPrintf(log, "LEVEL Name=%s, ID=%u, waterZ=%d, numBsps=%u, levelCount=%d size=%u\n",
                       DumpUnitName(l->unitId), l->unitId, int(l->waterZ), uint32(l->numBsps), 0, size);
        return;
    }
    case SAVED_ID_SMALL_INSTANCE:
        TraceLogPrintf(log, "SMALL_INSTANCE Name=%s ID=%u extrasave=%u size=%u\n", DumpIntroName(DumpWord(b, 16)),
                       DumpWord(b, 16), DumpWord(b, 8), size);
        return;
    case SAVED_ID_INSTANCE:
    {
        const SavedInstanceBlock* s = reinterpret_cast<const SavedInstanceBlock*>(b);
        TraceLogPrintf(log, "INSTANCE ObjectName=%s ID=%u Area=%s size=%u\n", DumpObjectName(s->objectId),
                       s->introUniqueId, DumpUnitName(s->currentUnit), size);
        if (IsVerboseDump())
        {
            if (s->purgeable)
                TraceLogPrintf(log, "PURGEABLE\n");
            TraceLogPrintf(log, "  Pos = %f %f %f\n", double(s->position[0]), double(s->position[1]),
                           double(s->position[2]));
            TraceLogPrintf(log, "  Rot = %f %f %f\n", double(s->rotation[0]), double(s->rotation[1]),
                           double(s->rotation[2]));
            TraceLogPrintf(log, "  Extra Save Size=%d\n", int(size) - 60);
        }
        return;
    }
    case SAVED_ID_INSTANCE_WITH_INTRO:
    {
        const SavedIntroInstanceBlock* s = reinterpret_cast<const SavedIntroInstanceBlock*>(b);
        TraceLogPrintf(log, "INSTANCE_WITH_INTRO Name=%s ID=%u area=%s size=%u\n", DumpIntroName(s->introUniqueId),
                       s->introUniqueId, DumpUnitName(s->homeUnit), size);
        if (IsVerboseDump())
        {
            const SaveInfo* working = GetWorking();
            if (working && working->IsDead(s->introUniqueId))
                TraceLogPrintf(log, "DEAD DEAD\n");
            if (s->purgeable)
                TraceLogPrintf(log, "PURGEABLE\n");
            const float* v = reinterpret_cast<const float*>(s + 1);
            if (s->hasPosition && size >= 44)
            {
                TraceLogPrintf(log, "  Pos = %f %f %f\n", double(v[0]), double(v[1]), double(v[2]));
                v += 3;
            }
            if (s->hasRotation && size >= 32 + 12u * (1u + s->hasPosition))
                TraceLogPrintf(log, "  Rot = %f %f %f\n", double(v[0]), double(v[1]), double(v[2]));
            TraceLogPrintf(log, "  Extra Save Size=%d\n", int(size) - 32);
        }
        return;
    }
    case SAVED_ID_INSTANCE_SPLINE:
    {
        const SavedSplineBlock* s = reinterpret_cast<const SavedSplineBlock*>(b);
        TraceLogPrintf(log, "INSTANCE_SPLINE Name=%s ID=%u flags=%x key=%u size=%u\n",
                       DumpIntroName(s->introUniqueId), s->introUniqueId, uint32(s->modeFlags), uint32(s->frame),
                       size);
        return;
    }
    case SAVED_ID_UNITLOADSTATE:
        TraceLogPrintf(log, "UNITLOADSTATE size=%u  unit=%u\n", size, DumpWord(b, 8));
        return;
    case SAVED_ID_LIGHTDATA:
        TraceLogPrintf(log, "LIGHTDATA size=%u unitID=%u\n", size, DumpWord(b, 8));
        return;
    default:
        if (kind >= SAVED_ID_MAX_IDS)
        {
            KIV_ASSERTF(false, "Unhandled SAVED_ID=%u in SAVE_DumpSaveEntry!!!", kind);
            TraceLogPrintf(log, "UNKNOWN SavedID=%u, size=%u\n", kind, size);
            return;
        }
        TraceLogPrintf(log, "%s size=%u\n", kSimpleDumpNames[kind], size);
        return;
    }
}

void SaveInfo::DumpArea() const
{
    const int log = SaveLog().GetIndex();
    TraceLogPrintf(log, "---------------\n");
    TraceLogPrintf(log, "Total save size=%u\n", uint32(kImageBytes));
    TraceLogPrintf(log, "Free space=%u\n", GetFreeBytes());
    for (const SavedBlock* b = First(); b; b = Next(b))
        DumpEntry(b);
    TraceLogPrintf(log, "---------------\n");
}

void SaveInfo::DumpUnitLoadStates() const
{
    const int log = SaveLog().GetIndex();
    TraceLogPrintf(log, "Unit Load State Info---------------\n");
    uint32 number = 0;
    for (const SavedBlock* b = First(); b; b = Next(b))
    {
        if (b->GetKind() != SAVED_ID_UNITLOADSTATE)
            continue;
        const SavedUnitLoadStateBlock* s = reinterpret_cast<const SavedUnitLoadStateBlock*>(b);
        const uint32 n = s->count;
        TraceLogPrintf(log, "%u: Main unit=%s(%u) - %u entries\n", number++, DumpUnitName(s->mainUnitId),
                       s->mainUnitId, n);
        // Entries beyond the block (a count the block cannot hold) are not read.
        const uint32 room =
            b->GetSize() >= 16u ? (b->GetSize() - 16u) / uint32(sizeof(SavedUnitLoadStateBlock::Entry)) : 0u;
        for (uint32 i = 0; i < n && i < room; ++i)
            TraceLogPrintf(log, "     %.130s\n", s->Entries()[i].name);
    }
    TraceLogPrintf(log, "---------------\n");
}
} // namespace kiv
