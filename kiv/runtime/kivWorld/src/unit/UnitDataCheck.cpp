#include "kivWorld/unit/UnitDataCheck.h"

#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivAnim/SplineComponent.h"
#include "kivCollide/CollisionMesh.h"
#include "kivObjects/Intro.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/SectionTypes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
// The memory of one unit file: every read of the checks goes through it.
class UnitRange
{
public:
    UnitRange(const void* base, uint32 bytes) : m_base(static_cast<const uint8*>(base)), m_bytes(bytes) {}

    bool Holds(const void* p, uint64 bytes) const
    {
        const uint8* q = static_cast<const uint8*>(p);
        if (!q || q < m_base)
            return false;
        const uint64 at = uint64(q - m_base);
        return at <= m_bytes && bytes <= m_bytes - at;
    }
    // Records are read in place: an array of them (or one) must also start on
    // a boundary of their alignment.
    template <class T>
    bool HoldsArray(const T* p, uint64 count) const
    {
        return count == 0 || (reinterpret_cast<uintptr_t>(p) % alignof(T) == 0 && Holds(p, count * sizeof(T)));
    }
    template <class T>
    bool HoldsRecord(const T* p) const
    {
        return HoldsArray(p, 1) && p != nullptr;
    }
    // Null, or a text that ends inside the file.
    bool Text(const char* p) const
    {
        if (!p)
            return true;
        if (!Holds(p, 1))
            return false;
        const uint64 left = m_bytes - uint64(reinterpret_cast<const uint8*>(p) - m_base);
        return std::memchr(p, 0, size_t(left)) != nullptr;
    }

private:
    const uint8* m_base;
    uint32 m_bytes;
};

bool UnitCheckFail(char* reason, uint32 reasonBytes, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool UnitCheckFail(char* reason, uint32 reasonBytes, const char* format, ...)
{
    if (reason && reasonBytes)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, reasonBytes, format, args);
        va_end(args);
    }
    return false;
}

bool CheckCollisionList(const UnitRange& r, const TerrainGroup& g, char* reason, uint32 reasonBytes)
{
    if (g.numCollisionMeshes == 0)
        return true;
    if (!r.HoldsArray(g.collisionMeshes, g.numCollisionMeshes))
        return UnitCheckFail(reason, reasonBytes, "collision mesh list outside the unit");
    for (uint32 i = 0; i < g.numCollisionMeshes; ++i)
    {
        const CollisionMeshInstance* inst = g.collisionMeshes[i];
        if (!r.HoldsRecord(inst) || !r.HoldsRecord(inst->mesh))
            return UnitCheckFail(reason, reasonBytes, "collision mesh %u outside the unit", i);
        const CollisionMesh& m = *inst->mesh;
        if (!r.HoldsArray(m.vertices, uint64(m.numVertices) * 4) || !r.HoldsArray(m.faces, m.numFaces))
            return UnitCheckFail(reason, reasonBytes, "collision mesh %u data outside the unit", i);
    }
    return true;
}

bool CheckTerrain(const UnitRange& r, const LevelData& level, const UnitData& unit, char* reason, uint32 reasonBytes)
{
    const Terrain* t = level.terrain;
    if (!r.HoldsRecord(t))
        return UnitCheckFail(reason, reasonBytes, "terrain record outside the unit");
    if (t->numTerrainGroups > Terrain::kMaxTerrainGroups)
        return UnitCheckFail(reason, reasonBytes, "%u terrain groups (at most %u)", t->numTerrainGroups,
                             uint32(Terrain::kMaxTerrainGroups));
    if (!r.HoldsArray(t->terrainGroups, t->numTerrainGroups))
        return UnitCheckFail(reason, reasonBytes, "terrain group table outside the unit");
    for (uint32 i = 0; i < t->numTerrainGroups; ++i)
    {
        const TerrainGroup* g = t->terrainGroups[i];
        if (!r.HoldsRecord(g))
            return UnitCheckFail(reason, reasonBytes, "terrain group %u outside the unit", i);
        if (g->settings && !r.HoldsRecord(g->settings))
            return UnitCheckFail(reason, reasonBytes, "terrain group %u settings outside the unit", i);
        if (!CheckCollisionList(r, *g, reason, reasonBytes))
            return false;
    }
    if (t->signalTerrainGroup && !r.HoldsRecord(t->signalTerrainGroup))
        return UnitCheckFail(reason, reasonBytes, "signal terrain group outside the unit");
    if (t->signalTerrainGroup && !CheckCollisionList(r, *t->signalTerrainGroup, reason, reasonBytes))
        return false;
    if (!r.HoldsArray(t->signalIds, t->numSignalIds))
        return UnitCheckFail(reason, reasonBytes, "signal id table outside the unit");
    if (!r.HoldsArray(t->streamPortals, t->numStreamPortals))
        return UnitCheckFail(reason, reasonBytes, "%u stream portals outside the unit", uint32(t->numStreamPortals));
    for (uint32 i = 0; i < t->numStreamPortals; ++i)
    {
        const StreamPortal& p = t->streamPortals[i];
        if (!std::memchr(p.name, 0, sizeof(p.name)))
            return UnitCheckFail(reason, reasonBytes, "stream portal %u name without an end", i);
        if (p.signalIndex < 0 || uint32(p.signalIndex) >= unit.numStreamingSignals)
            return UnitCheckFail(reason, reasonBytes, "stream portal %u names streaming signal %d of %u", i,
                                 int(p.signalIndex), unit.numStreamingSignals);
    }
    return true;
}

bool CheckUnit(const UnitRange& r, const UnitData& u, char* reason, uint32 reasonBytes)
{
    if (!r.HoldsArray(u.streamingSignals, u.numStreamingSignals))
        return UnitCheckFail(reason, reasonBytes, "%u streaming signals outside the unit", u.numStreamingSignals);
    for (uint32 i = 0; i < u.numStreamingSignals; ++i)
    {
        const StreamingSignal& s = u.streamingSignals[i];
        if (!r.HoldsArray(s.alternatives, s.numAlternatives))
            return UnitCheckFail(reason, reasonBytes, "streaming signal %u alternatives outside the unit", i);
        for (uint32 a = 0; a < s.numAlternatives; ++a)
            if (!r.Text(s.alternatives[a].name))
                return UnitCheckFail(reason, reasonBytes, "streaming signal %u alternative name outside the unit", i);
    }
    if (u.numStreamLayers < 0 || u.numStreamLayers > int32(UnitData::kMaxStreamLayers) ||
        !r.HoldsArray(u.streamLayers, uint32(u.numStreamLayers)))
        return UnitCheckFail(reason, reasonBytes, "%d stream layers", u.numStreamLayers);
    for (int32 i = 0; i < u.numStreamLayers; ++i)
        if (!r.Text(u.streamLayers[i].name))
            return UnitCheckFail(reason, reasonBytes, "stream layer %d name outside the unit", i);
    if (!r.HoldsArray(u.graphicsData, u.numGraphicsData))
        return UnitCheckFail(reason, reasonBytes, "graphics data outside the unit");
    if (!r.HoldsArray(u.lightGroups, u.numLightGroups) || u.numLightGroups > 255)
        return UnitCheckFail(reason, reasonBytes, "%u light groups", u.numLightGroups);
    for (uint32 i = 0; i < u.numLightGroups; ++i)
        if (!r.Text(u.lightGroups[i].name))
            return UnitCheckFail(reason, reasonBytes, "light group %u name outside the unit", i);
    if (!r.HoldsArray(u.localStates, u.numLocalStates))
        return UnitCheckFail(reason, reasonBytes, "local states outside the unit");
    for (uint32 i = 0; i < u.numLocalStates; ++i)
        if (!r.Text(u.localStates[i].name))
            return UnitCheckFail(reason, reasonBytes, "local state %u name outside the unit", i);
    if (u.numStreamLayerSets < 0 || !r.HoldsArray(u.streamLayerSets, uint32(u.numStreamLayerSets)))
        return UnitCheckFail(reason, reasonBytes, "stream-layer sets outside the unit");
    for (int32 i = 0; i < u.numStreamLayerSets; ++i)
    {
        const StreamLayerSet& s = u.streamLayerSets[i];
        if (!r.HoldsArray(s.entries, s.count) || !r.Text(s.name))
            return UnitCheckFail(reason, reasonBytes, "stream-layer set %d outside the unit", i);
    }
    if (!r.HoldsArray(u.blendTable, u.numBlendEntries))
        return UnitCheckFail(reason, reasonBytes, "blend table outside the unit");
    const WorldStateObjectList* lists[2] = {u.worldState.defaultObjects, u.worldState.currentObjects};
    for (const WorldStateObjectList* l : lists)
    {
        if (!l)
            continue;
        if (!r.HoldsRecord(l) || !r.HoldsArray(l->objects, l->count))
            return UnitCheckFail(reason, reasonBytes, "world-state object list outside the unit");
    }
    return true;
}

// A spline read in place: its header and keys inside the unit, on their
// alignment, and its end time that of its last key.
template <class S, class K>
bool CheckSpline(const UnitRange& r, const S* spline)
{
    if (!spline)
        return true;
    if (!r.HoldsRecord(spline) || spline->numKeys == 0 || !r.HoldsArray(reinterpret_cast<const K*>(spline + 1), spline->numKeys))
        return false;
    const K* keys = reinterpret_cast<const K*>(spline + 1);
    for (uint32 k = 0; k < spline->numKeys; ++k)
        if (!(keys[k].t0 >= 0.0f && keys[k].t0 <= keys[k].tf) || (k > 0 && keys[k].t0 != keys[k - 1].tf))
            return false;
    return spline->count == keys[spline->numKeys - 1].tf;
}

// An intro's type-tagged data: the type word inside the unit; a spline's
// records and keys checked, since playback reads them in place.
bool CheckIntroData(const UnitRange& r, const void* data)
{
    if (!data)
        return true;
    const uint32* type = static_cast<const uint32*>(data);
    if (!r.HoldsRecord(type))
        return false;
    if (*type != kIntroSplineDataType)
        return true;
    const IntroSplineData* s = reinterpret_cast<const IntroSplineData*>(type + 1);
    return r.HoldsRecord(s) && CheckSpline<VectorSpline, VectorSplineKey>(r, s->positional) &&
           CheckSpline<RotationSpline, RotationSplineKey>(r, s->rotational) &&
           CheckSpline<VectorSpline, VectorSplineKey>(r, s->scaling);
}

bool CheckWorld(const UnitRange& r, const WorldData& w, char* reason, uint32 reasonBytes)
{
    if (w.m_introCount > kMaxUnitIntros || !r.HoldsArray(w.m_ppIntros, w.m_introCount))
        return UnitCheckFail(reason, reasonBytes, "%u intros", w.m_introCount);
    for (uint32 i = 0; i < w.m_introCount; ++i)
    {
        const Intro* in = w.m_ppIntros[i];
        if (!r.HoldsRecord(in) || !r.Text(in->name))
            return UnitCheckFail(reason, reasonBytes, "intro %u outside the unit", i);
        if (in->dependencyCount > w.m_introCount || !r.HoldsArray(in->dependencies, uint64(in->dependencyCount) * 2))
            return UnitCheckFail(reason, reasonBytes, "intro %u has %u dependencies", i, in->dependencyCount);
        if (!CheckIntroData(r, in->dataBlock))
            return UnitCheckFail(reason, reasonBytes, "intro %u has damaged intro data", i);
    }
    if (!r.HoldsArray(w.signals, w.numSignals))
        return UnitCheckFail(reason, reasonBytes, "%u signal records outside the unit", w.numSignals);
    for (uint32 i = 0; i < w.numSignals; ++i)
        if (!r.Text(w.signals[i].name))
            return UnitCheckFail(reason, reasonBytes, "signal record %u name outside the unit", i);
    if (!r.HoldsArray(w.placedRecords, w.numPlacedRecords))
        return UnitCheckFail(reason, reasonBytes, "placed records outside the unit");
    for (uint32 i = 0; i < w.numPlacedRecords; ++i)
        if (w.placedRecords[i].path)
            return UnitCheckFail(reason, reasonBytes, "placed record %u carries a path", i);
    if (!r.HoldsArray(w.markers, w.numMarkers))
        return UnitCheckFail(reason, reasonBytes, "markers outside the unit");
    for (uint32 i = 0; i < w.numMarkers; ++i)
        if (!r.HoldsRecord(w.markers[i]) || !r.Text(w.markers[i]->name))
            return UnitCheckFail(reason, reasonBytes, "marker %u outside the unit", i);
    if (w.numImfRefs > 0xFFFF || !r.HoldsArray(w.imfRefs, w.numImfRefs))
        return UnitCheckFail(reason, reasonBytes, "%u IMF references", w.numImfRefs);
    for (uint32 i = 0; i < w.numImfRefs; ++i)
    {
        const ImfRef* m = w.imfRefs[i];
        if (!r.HoldsRecord(m) || !r.Text(m->name) || !r.Text(m->imfFile))
            return UnitCheckFail(reason, reasonBytes, "IMF reference %u outside the unit", i);
        // The material overrides (12-byte entries), the texture transforms (16
        // floats) and the next reference of a chain are read in place too.
        if ((m->numMaterialOverrides && !r.Holds(m->materialOverrides, uint64(m->numMaterialOverrides) * 12)) ||
            (m->textureTransforms && !r.Holds(m->textureTransforms, 16 * sizeof(float))) ||
            (m->nextInChain && !r.HoldsRecord(m->nextInChain)))
            return UnitCheckFail(reason, reasonBytes, "IMF reference %u reads outside the unit", i);
    }
    if (!r.HoldsArray(w.layerTerrainGroups, w.numLayerTerrainGroups))
        return UnitCheckFail(reason, reasonBytes, "stream-layer terrain groups outside the unit");
    for (uint32 i = 0; i < w.numLayerTerrainGroups; ++i)
    {
        const StreamLayerTerrainGroups& g = w.layerTerrainGroups[i];
        if (!r.HoldsArray(g.refs, g.numRefs))
            return UnitCheckFail(reason, reasonBytes, "stream-layer terrain group %u outside the unit", i);
        for (uint32 k = 0; k < g.numRefs; ++k)
            if (!r.Text(g.refs[k].name))
                return UnitCheckFail(reason, reasonBytes, "stream-layer terrain group %u name outside the unit", i);
    }
    if (!r.HoldsArray(w.terrainGroupData, w.numTerrainGroupData))
        return UnitCheckFail(reason, reasonBytes, "terrain-group data outside the unit");
    if (w.numLights > 4096 || (reinterpret_cast<uintptr_t>(w.lights) & 3) != 0 ||
        !r.Holds(w.lights, uint64(w.numLights) * 800))
    {
        if (w.numLights != 0)
            return UnitCheckFail(reason, reasonBytes, "%u lights", w.numLights);
    }
    for (uint32 i = 0; i < w.numLights; ++i)
    {
        const char* name;
        std::memcpy(&name, reinterpret_cast<const uint8*>(w.lights) + 800 * i + 132, sizeof(name));
        if (!r.Text(name))
            return UnitCheckFail(reason, reasonBytes, "light %u name outside the unit", i);
    }
    return true;
}
} // namespace

bool CheckUnitData(const void* base, uint32 bytes, char* reason, uint32 reasonBytes)
{
    if (reason && reasonBytes)
        reason[0] = 0;
    const UnitRange r(base, bytes);
    const LevelData* level = static_cast<const LevelData*>(base);
    if (!r.HoldsRecord(level))
        return UnitCheckFail(reason, reasonBytes, "level record of %u bytes", bytes);
    if (level->version != LevelData::kVersion)
        return UnitCheckFail(reason, reasonBytes, "Wrong version number (%X), code is at version %x", level->version,
                             uint32(LevelData::kVersion));
    if (!r.HoldsRecord(level->unitData))
        return UnitCheckFail(reason, reasonBytes, "unit data outside the unit");
    if (!r.HoldsRecord(level->worldData))
        return UnitCheckFail(reason, reasonBytes, "world data outside the unit");
    // The cell-group block is checked whole by the scene when it is added; here
    // only that it lies inside the file, 4-byte aligned.
    if ((level->cellData || level->cellDataBytes) &&
        (!r.Holds(level->cellData, level->cellDataBytes) || (reinterpret_cast<uintptr_t>(level->cellData) & 3u)))
        return UnitCheckFail(reason, reasonBytes, "cell data outside the unit");
    return CheckUnit(r, *level->unitData, reason, reasonBytes) &&
           CheckTerrain(r, *level, *level->unitData, reason, reasonBytes) &&
           CheckWorld(r, *level->worldData, reason, reasonBytes);
}

uint32 GetPrimaryResourceBytes(ResolveObject* object)
{
    const ResolveReleaseRecord* record = object ? object->GetReleaseRecord() : nullptr;
    if (!record || record->primaryEntry < 0 || uint32(record->primaryEntry) >= record->count)
        return 0;
    const ResolveReleaseEntry& e = record->Entries()[record->primaryEntry];
    if (e.rtrID == INVALID_RTRID || e.sectionType >= NUM_SECTION_TYPES)
        return 0;
    ResolveSection* handler = GetSectionHandler(e.sectionType);
    return handler ? handler->GetResourceSize(e.rtrID) : 0;
}
} // namespace kiv
