#include "contentwriter/UnitWriter.h"

#include "contentwriter/DataBlock.h"

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
// Offsets of the unit data layouts (kivWorld/unit/*.h).
enum : uint32_t
{
    kLevelBytes = 96,
    kTerrainBytes = 32,
    kUnitDataBytes = 3604,
    kWorldDataBytes = 184,
    kPortalBytes = 256,
    kTerrainGroupBytes = 80,
    kSettingsBytes = 96,
    kMeshInstanceBytes = 32,
    kMeshBytes = 16,
    kFaceBytes = 12,
    kStreamingSignalBytes = 32,
    kAlternativeBytes = 20,
    kSignalRecordBytes = 96,
    kStreamLayerBytes = 24,
    kLayerTerrainGroupsBytes = 16,
    kLightGroupBytes = 36,
    kGraphicsRecordBytes = 3328,
    kLayerSetBytes = 16,
    kObjectListBytes = 40,
    kWorldStateObjectBytes = 16,
    kBlendEntryBytes = 32,
    kUnitWorldState = 3572,
};

void PutVec(DataBlock& b, uint32_t at, const Vec3& v, float w)
{
    b.Put<float>(at, v.x);
    b.Put<float>(at + 4, v.y);
    b.Put<float>(at + 8, v.z);
    b.Put<float>(at + 12, w);
}

// A spline of straight segments: the 16-byte header, then the keys (64 bytes
// for positions and scales, 32 for rotations), all on 16-byte boundaries.
uint32_t WriteSpline(DataBlock& b, const std::vector<UnitSplineKeyDesc>& keys, bool rotation)
{
    const uint32_t n = uint32_t(keys.size());
    const uint32_t keyBytes = rotation ? 32u : 64u;
    const uint32_t at = b.AppendAligned(16 + n * keyBytes, 16);
    b.Put<uint16_t>(at, uint16_t(n));
    b.Put<float>(at + 4, keys.back().time);
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t key = at + 16 + k * keyBytes;
        const float t0 = keys[k].time;
        const float tf = k + 1 < n ? keys[k + 1].time : t0;
        const uint32_t timing = rotation ? 16u : 48u;
        for (uint32_t c = 0; c < 4; ++c)
            b.Put<float>(key + 4 * c, c < 3 || rotation ? keys[k].value[c] : 0.0f);
        if (!rotation)
            for (uint32_t c = 0; c < 3; ++c)
            {
                // Hermite tangents equal to the chords: straight, even segments.
                const float out = k + 1 < n ? keys[k + 1].value[c] - keys[k].value[c] : 0.0f;
                const float in = k > 0 ? keys[k].value[c] - keys[k - 1].value[c] : 0.0f;
                b.Put<float>(key + 16 + 4 * c, out);
                b.Put<float>(key + 32 + 4 * c, in);
            }
        b.Put<float>(key + timing, t0);
        b.Put<float>(key + timing + 4, tf);
        b.Put<float>(key + timing + 8, tf - t0);
        b.Put<float>(key + timing + 12, tf != t0 ? 1.0f / (tf - t0) : 0.0f);
    }
    return at;
}

// An intro's spline data (type 17) and the intro's pointer at `pointerAt`.
void WriteIntroSpline(DataBlock& b, uint32_t pointerAt, const UnitIntroSplineDesc& s)
{
    const uint32_t data = b.Append(24);
    b.Put<uint32_t>(data, 17);
    b.Point(pointerAt, data);
    if (!s.positional.empty())
        b.Point(data + 4, WriteSpline(b, s.positional, false));
    if (!s.rotational.empty())
        b.Point(data + 8, WriteSpline(b, s.rotational, true));
    if (!s.scaling.empty())
        b.Point(data + 12, WriteSpline(b, s.scaling, false));
    b.Put<uint8_t>(data + 16, s.playMode);
    b.Put<uint8_t>(data + 17, s.flags);
    b.Put<int16_t>(data + 18, s.targetFrame);
    b.Put<int16_t>(data + 20, s.clipStart);
    b.Put<int16_t>(data + 22, s.clipEnd);
}

void PutBytes(DataBlock& b, uint32_t at, const void* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        b.Put<uint8_t>(at + uint32_t(i), static_cast<const uint8_t*>(data)[i]);
}

uint32_t PutName(DataBlock& b, uint32_t at, const std::string& name)
{
    const uint32_t text = b.AppendText(name);
    b.Point(at, text);
    return text;
}

void WriteCollisionMesh(DataBlock& b, uint32_t pointerAt, const std::vector<SignalFaceDesc>& faces)
{
    const uint32_t instance = b.Append(kMeshInstanceBytes);
    const uint32_t mesh = b.Append(kMeshBytes);
    const uint32_t vertices = b.Append(uint32_t(faces.size()) * 3 * 16);
    const uint32_t faceTable = b.Append(uint32_t(faces.size()) * kFaceBytes);
    b.Point(instance + 16, mesh);
    b.Put<uint32_t>(mesh, uint32_t(faces.size() * 3));
    b.Put<uint32_t>(mesh + 4, uint32_t(faces.size()));
    b.Point(mesh + 8, vertices);
    b.Point(mesh + 12, faceTable);
    for (uint32_t f = 0; f < faces.size(); ++f)
    {
        for (uint32_t c = 0; c < 3; ++c)
        {
            PutVec(b, vertices + (f * 3 + c) * 16, faces[f].corner[c], 1.0f);
            b.Put<uint16_t>(faceTable + f * kFaceBytes + 2 * c, uint16_t(f * 3 + c));
        }
        b.Put<uint16_t>(faceTable + f * kFaceBytes + 6, faces[f].signalIndex);
    }
    const uint32_t list = b.Append(4);
    b.Point(list, instance);
    b.Point(pointerAt, list);
}
} // namespace

UnitImage UnitSectionImage(const UnitDesc& d)
{
    DataBlock b;
    UnitImage out;
    out.level = b.Append(kLevelBytes);
    out.terrain = b.Append(kTerrainBytes);
    out.unitData = b.Append(kUnitDataBytes);
    out.worldData = b.Append(kWorldDataBytes);
    const uint32_t L = out.level, T = out.terrain, U = out.unitData, W = out.worldData;

    // Level record.
    b.Point(L + 0, T);
    b.Put<float>(L + 4, d.waterZ);
    b.Put<uint32_t>(L + 16, d.version);
    b.Put<uint32_t>(L + 20, d.toolId);
    b.Put<int32_t>(L + 24, d.unitId);
    b.Point(L + 44, U);
    b.Point(L + 48, W);

    // Unit data.
    b.Put<uint32_t>(U + 0, d.firstWord);
    b.Put<uint32_t>(U + 8, d.unitFlags);
    PutBytes(b, U + 20, d.fogColour, 3);
    b.Put<int32_t>(U + 28, d.shadowSplitCount);
    b.Put<uint8_t>(U + 32, d.splitsAbsolute ? 1 : 0);
    for (uint32_t i = 0; i < 4; ++i)
        b.Put<float>(U + 36 + 4 * i, d.splits[i]);
    b.Put<float>(U + 52, d.farDistance);
    b.Put<float>(U + 56, d.fogFar);
    b.Put<float>(U + 60, d.fogNear);
    b.Put<int32_t>(U + kUnitWorldState + 20, d.startingCheckpoint);

    // Terrain and stream portals.
    b.Put<uint16_t>(T + 0, d.terrainFlags);
    b.Put<uint16_t>(T + 2, uint16_t(d.portals.size()));
    if (!d.portals.empty())
    {
        out.portals = b.Append(uint32_t(d.portals.size()) * kPortalBytes);
        b.Point(T + 4, out.portals);
        for (uint32_t i = 0; i < d.portals.size(); ++i)
        {
            const UnitPortalDesc& p = d.portals[i];
            const uint32_t at = out.portals + i * kPortalBytes;
            PutBytes(b, at, p.destination.c_str(), p.destination.size() < 127 ? p.destination.size() : 127);
            b.Put<int16_t>(at + 128, p.toSignalId);
            b.Put<int16_t>(at + 130, p.signalId);
            b.Put<int16_t>(at + 132, p.streamId);
            b.Put<int16_t>(at + 134, p.signalIndex);
            PutVec(b, at + 144, p.position, 1.0f);
            PutVec(b, at + 160, p.facing, 0.0f);
            for (uint32_t q = 0; q < 4; ++q)
                PutVec(b, at + 176 + 16 * q, p.quad[q], 1.0f);
        }
    }

    // Terrain-group settings, then the groups.
    uint32_t settings = 0;
    if (!d.terrainGroupSettings.empty())
    {
        settings = b.Append(uint32_t(d.terrainGroupSettings.size()) * kSettingsBytes);
        b.Put<uint32_t>(W + 60, uint32_t(d.terrainGroupSettings.size()));
        b.Point(W + 64, settings);
        for (uint32_t i = 0; i < d.terrainGroupSettings.size(); ++i)
        {
            const uint32_t at = settings + i * kSettingsBytes;
            b.Put<uint8_t>(at, d.terrainGroupSettings[i].flags);
            b.Put<uint8_t>(at + 1, d.terrainGroupSettings[i].flags2);
            b.Put<uint32_t>(at + 12, d.terrainGroupSettings[i].cellRefFlag);
            b.Put<int32_t>(at + 24, -1);
        }
    }
    b.Put<uint32_t>(T + 8, uint32_t(d.terrainGroups.size()));
    if (!d.terrainGroups.empty())
    {
        const uint32_t groups = b.Append(uint32_t(d.terrainGroups.size()) * kTerrainGroupBytes);
        const uint32_t table = b.Append(uint32_t(d.terrainGroups.size()) * 4);
        b.Point(T + 12, table);
        for (uint32_t i = 0; i < d.terrainGroups.size(); ++i)
        {
            const TerrainGroupDesc& g = d.terrainGroups[i];
            const uint32_t at = groups + i * kTerrainGroupBytes;
            b.Point(table + 4 * i, at);
            PutVec(b, at, g.position, 1.0f);
            PutVec(b, at + 16, g.position, 1.0f);
            b.Put<int32_t>(at + 36, g.attachIndex);
            b.Put<uint32_t>(at + 40, g.levelId);
            b.Put<uint32_t>(at + 44, g.attachIntroId);
            if (g.settings >= 0 && uint32_t(g.settings) < d.terrainGroupSettings.size())
                b.Point(at + 48, settings + uint32_t(g.settings) * kSettingsBytes);
            b.Point(at + 64, L);
            if (!g.faces.empty())
            {
                b.Put<uint32_t>(at + 72, 1);
                WriteCollisionMesh(b, at + 76, g.faces);
            }
            if (int32_t(i) == d.signalTerrainGroup)
                b.Point(T + 16, at);
        }
    }
    if (!d.signalIds.empty())
    {
        const uint32_t ids = b.Append(uint32_t(d.signalIds.size()) * 2);
        for (uint32_t i = 0; i < d.signalIds.size(); ++i)
            b.Put<int16_t>(ids + 2 * i, d.signalIds[i]);
        b.Put<uint32_t>(T + 20, uint32_t(d.signalIds.size()));
        b.Point(T + 24, ids);
    }

    // Streaming signals.
    b.Put<uint32_t>(U + 108, uint32_t(d.streamingSignals.size()));
    if (!d.streamingSignals.empty())
    {
        const uint32_t signals = b.Append(uint32_t(d.streamingSignals.size()) * kStreamingSignalBytes);
        b.Point(U + 124, signals);
        for (uint32_t i = 0; i < d.streamingSignals.size(); ++i)
        {
            const UnitStreamingSignalDesc& s = d.streamingSignals[i];
            const uint32_t at = signals + i * kStreamingSignalBytes;
            b.Put<int16_t>(at + 2, s.unit2);
            b.Put<int32_t>(at + 8, s.uniqueId);
            b.Put<uint8_t>(at + 20, s.loadOnLevelLoad ? 1 : 0);
            b.Put<uint8_t>(at + 22, s.skipLoad);
            b.Put<uint32_t>(at + 24, uint32_t(s.alternatives.size()));
            if (!s.alternatives.empty())
            {
                const uint32_t alts = b.Append(uint32_t(s.alternatives.size()) * kAlternativeBytes);
                b.Point(at + 28, alts);
                for (uint32_t a = 0; a < s.alternatives.size(); ++a)
                {
                    b.Put<int16_t>(alts + a * kAlternativeBytes, s.alternatives[a].unitId);
                    b.Put<int16_t>(alts + a * kAlternativeBytes + 4, s.alternatives[a].toSignalId);
                    PutName(b, alts + a * kAlternativeBytes + 8, s.alternatives[a].name);
                }
            }
        }
    }

    // Signal records.
    b.Put<uint32_t>(W + 68, uint32_t(d.signalRecords.size()));
    if (!d.signalRecords.empty())
    {
        const uint32_t records = b.Append(uint32_t(d.signalRecords.size()) * kSignalRecordBytes);
        b.Point(W + 72, records);
        for (uint32_t i = 0; i < d.signalRecords.size(); ++i)
        {
            const UnitSignalRecordDesc& s = d.signalRecords[i];
            const uint32_t at = records + i * kSignalRecordBytes;
            PutName(b, at, s.name);
            b.Put<int16_t>(at + 72, s.signalId);
            b.Put<int32_t>(at + 76, s.streamSignalIndex);
            b.Put<int32_t>(at + 80, s.portalIndex);
            b.Put<uint8_t>(at + 84, s.flagByte);
            b.Put<uint32_t>(at + 88, s.flags);
        }
    }

    // Intros.
    b.Put<uint32_t>(W + 20, uint32_t(d.intros.size()));
    if (!d.intros.empty())
    {
        out.intros = b.Append(uint32_t(d.intros.size()) * kIntroBytes);
        const uint32_t table = b.Append(uint32_t(d.intros.size()) * 4);
        b.Point(W + 24, table);
        for (uint32_t i = 0; i < d.intros.size(); ++i)
        {
            const UnitIntroDesc& in = d.intros[i];
            const uint32_t at = out.intros + i * kIntroBytes;
            const Bytes record = IntroRecord(in.intro);
            PutBytes(b, at, record.data(), record.size());
            uint32_t flags = 0;
            std::memcpy(&flags, record.data() + 124, 4);
            flags |= in.flags;
            b.Put<uint32_t>(at + 124, flags);
            PutVec(b, at + 64, in.scale, 0.0f);
            b.Point(table + 4 * i, at);
            if (!in.name.empty())
                PutName(b, at + 84, in.name);
            if (in.hasSpline)
                WriteIntroSpline(b, at + 216, in.spline);
            if (!in.dependencies.empty())
            {
                const uint32_t deps = b.Append(uint32_t(in.dependencies.size()) * 8);
                for (uint32_t k = 0; k < in.dependencies.size(); ++k)
                    b.Put<int32_t>(deps + 8 * k + 4, in.dependencies[k]);
                b.Put<uint32_t>(at + 204, uint32_t(in.dependencies.size()));
                b.Point(at + 208, deps);
            }
            if (!in.hasSpline && !in.dataBlock.empty())
            {
                const uint32_t data = b.Append(uint32_t(in.dataBlock.size()));
                PutBytes(b, data, in.dataBlock.data(), in.dataBlock.size());
                b.Point(at + 216, data);
            }
        }
    }

    // Stream layers.
    b.Put<int32_t>(U + 3468, int32_t(d.layers.size()));
    if (!d.layers.empty())
    {
        const uint32_t layers = b.Append(uint32_t(d.layers.size()) * kStreamLayerBytes);
        b.Point(U + 3472, layers);
        for (uint32_t i = 0; i < d.layers.size(); ++i)
        {
            const uint32_t at = layers + i * kStreamLayerBytes;
            PutName(b, at, d.layers[i].name);
            b.Put<uint8_t>(at + 4, d.layers[i].activeByDefault ? 1 : 0);
            b.Put<uint8_t>(at + 5, d.layers[i].preloadedByDefault ? 1 : 0);
            b.Put<int32_t>(at + 12, d.layers[i].reservedRam);
        }
    }
    b.Put<uint32_t>(W + 52, uint32_t(d.layerTerrainGroups.size()));
    if (!d.layerTerrainGroups.empty())
    {
        const uint32_t recs = b.Append(uint32_t(d.layerTerrainGroups.size()) * kLayerTerrainGroupsBytes);
        b.Point(W + 56, recs);
        for (uint32_t i = 0; i < d.layerTerrainGroups.size(); ++i)
        {
            const UnitLayerTerrainGroupsDesc& g = d.layerTerrainGroups[i];
            const uint32_t at = recs + i * kLayerTerrainGroupsBytes;
            b.Put<int32_t>(at, g.streamLayer);
            b.Put<uint16_t>(at + 8, uint16_t(g.refs.size()));
            if (!g.refs.empty())
            {
                const uint32_t refs = b.Append(uint32_t(g.refs.size()) * 8);
                b.Point(at + 12, refs);
                for (uint32_t r = 0; r < g.refs.size(); ++r)
                {
                    b.Put<uint32_t>(refs + 8 * r, g.refs[r].first);
                    PutName(b, refs + 8 * r + 4, g.refs[r].second);
                }
            }
        }
    }

    // Light groups and lights.
    b.Put<uint32_t>(U + 3484, uint32_t(d.lightGroups.size()));
    if (!d.lightGroups.empty())
    {
        const uint32_t groups = b.Append(uint32_t(d.lightGroups.size()) * kLightGroupBytes);
        b.Point(U + 3488, groups);
        for (uint32_t i = 0; i < d.lightGroups.size(); ++i)
        {
            const UnitLightGroupDesc& g = d.lightGroups[i];
            const uint32_t at = groups + i * kLightGroupBytes;
            PutName(b, at, g.name);
            b.Put<uint8_t>(at + 4, g.defaultEnabled ? 1 : 0);
            b.Put<uint8_t>(at + 5, g.flags);
            b.Put<float>(at + 8, g.defaultIntensity);
            b.Put<float>(at + 12, g.defaultRangeScale);
            b.Put<int32_t>(at + 16, g.layerMode);
            b.Put<uint8_t>(at + 20, g.drivingLayer);
            b.Put<uint8_t>(at + 21, g.lightsLayer);
        }
    }
    b.Put<uint32_t>(W + 44, uint32_t(d.lights.size()));
    if (!d.lights.empty())
    {
        const uint32_t lights = b.Append(uint32_t(d.lights.size()) * kLightInstanceBytes);
        b.Point(W + 48, lights);
        for (uint32_t i = 0; i < d.lights.size(); ++i)
        {
            const UnitLightDesc& l = d.lights[i];
            const uint32_t at = lights + i * kLightInstanceBytes;
            for (uint32_t k = 0; k < 3; ++k)
                b.Put<float>(at + 20 * k, 1.0f); // orientation rows 0-2: identity
            PutVec(b, at + 48, l.position, 1.0f);
            if (!l.name.empty())
                PutName(b, at + 132, l.name);
            b.Put<int32_t>(at + 136, -1);
            b.Put<uint16_t>(at + 166, l.globalGroup);
            b.Put<uint16_t>(at + 168, l.unitGroupUnit);
            b.Put<uint8_t>(at + 170, l.unitGroupIndex);
            b.Put<uint8_t>(at + 184, l.visibility);
            b.Put<float>(at + 192, 1.0f);
            b.Put<uint32_t>(at + 196, l.type);
            b.Put<float>(at + 204, l.range);
            b.Put<float>(at + 208, l.intensity);
            PutBytes(b, at + 280, l.colour, 3);
            b.Put<float>(at + 784, l.intensity);
            PutBytes(b, at + 788, l.colour, 3);
            b.Put<float>(at + 792, 1.0f);
        }
    }

    // Graphics records.
    b.Put<uint32_t>(U + 3476, uint32_t(d.graphicsRecords.size()));
    if (!d.graphicsRecords.empty())
    {
        const uint32_t recs = b.Append(uint32_t(d.graphicsRecords.size()) * kGraphicsRecordBytes);
        b.Point(U + 3480, recs);
        for (uint32_t i = 0; i < d.graphicsRecords.size(); ++i)
        {
            const uint32_t at = recs + i * kGraphicsRecordBytes;
            b.Put<int32_t>(at, d.graphicsRecords[i].streamLayer);
            PutBytes(b, at + 16, d.graphicsRecords[i].ambient, 3);
        }
    }

    // Stream-layer sets.
    b.Put<int32_t>(U + 3504, int32_t(d.streamLayerSets.size()));
    if (!d.streamLayerSets.empty())
    {
        const uint32_t sets = b.Append(uint32_t(d.streamLayerSets.size()) * kLayerSetBytes);
        b.Point(U + 3508, sets);
        for (uint32_t i = 0; i < d.streamLayerSets.size(); ++i)
        {
            const UnitStreamLayerSetDesc& s = d.streamLayerSets[i];
            const uint32_t at = sets + i * kLayerSetBytes;
            const uint32_t entries = b.Append(uint32_t(s.entries.size()) * 8);
            for (uint32_t e = 0; e < s.entries.size(); ++e)
            {
                b.Put<uint16_t>(entries + 8 * e, s.entries[e].first);
                b.Put<int32_t>(entries + 8 * e + 4, s.entries[e].second);
            }
            if (!s.entries.empty())
                b.Point(at, entries);
            PutName(b, at + 4, s.name);
            b.Put<uint32_t>(at + 12, uint32_t(s.entries.size()));
        }
    }

    // World state.
    {
        const uint32_t list = b.Append(kObjectListBytes);
        b.Point(U + kUnitWorldState + 0, list);
        b.Point(U + kUnitWorldState + 4, list);
        if (!d.worldStateObjects.empty())
        {
            const uint32_t objects = b.Append(uint32_t(d.worldStateObjects.size()) * kWorldStateObjectBytes);
            b.Point(list, objects);
            b.Put<uint32_t>(list + 4, uint32_t(d.worldStateObjects.size()));
            for (uint32_t i = 0; i < d.worldStateObjects.size(); ++i)
                b.Put<uint16_t>(objects + i * kWorldStateObjectBytes, d.worldStateObjects[i]);
        }
    }
    b.Put<uint32_t>(U + 3492, uint32_t(d.localStates.size()));
    if (!d.localStates.empty())
    {
        const uint32_t states = b.Append(uint32_t(d.localStates.size()) * 8);
        b.Point(U + 3496, states);
        for (uint32_t i = 0; i < d.localStates.size(); ++i)
        {
            PutName(b, states + 8 * i, d.localStates[i]);
            const uint32_t graph = b.Append(4);
            b.Put<uint32_t>(graph, 0x100 + i);
            b.Point(states + 8 * i + 4, graph);
        }
    }
    if (d.worldStateGraph)
    {
        const uint32_t graph = b.Append(4);
        b.Put<uint32_t>(graph, 0xA11);
        b.Point(U + 3500, graph);
    }
    b.Put<uint32_t>(U + 3512, uint32_t(d.blendTable.size()));
    if (!d.blendTable.empty())
    {
        const uint32_t table = b.Append(uint32_t(d.blendTable.size()) * kBlendEntryBytes);
        b.Point(U + 3516, table);
        for (uint32_t i = 0; i < d.blendTable.size(); ++i)
        {
            b.Put<uint16_t>(table + i * kBlendEntryBytes + 2, d.blendTable[i].first);
            b.Put<float>(table + i * kBlendEntryBytes + 16, d.blendTable[i].second);
        }
    }

    if (!d.imfs.empty())
    {
        const uint32_t list = b.Append(uint32_t(d.imfs.size()) * 4);
        b.Put<uint32_t>(W + 0, uint32_t(d.imfs.size()));
        b.Point(W + 4, list);
        for (uint32_t i = 0; i < d.imfs.size(); ++i)
        {
            const UnitImfDesc& m = d.imfs[i];
            const uint32_t pad = uint32_t((16 - b.GetBytes().size() % 16) % 16);
            if (pad)
                b.Append(pad);
            const uint32_t at = b.Append(192);
            b.Point(list + 4 * i, at);
            for (uint32_t k = 0; k < 4; ++k)
                b.Put<float>(at + 20 * k, 1.0f); // the identity's diagonal
            PutVec(b, at + 48, m.position, 1.0f);
            if (!m.name.empty())
                PutName(b, at + 68, m.name);
            b.Put<uint32_t>(at + 76, m.modelId);
            if (!m.imfFile.empty())
                PutName(b, at + 80, m.imfFile);
            b.Put<uint8_t>(at + 86, m.flags);
            b.Put<uint32_t>(at + 136, uint32_t(m.overrides.size()));
            if (!m.overrides.empty())
            {
                const uint32_t o = b.Append(uint32_t(m.overrides.size()) * 12);
                b.Point(at + 140, o);
                for (uint32_t k = 0; k < m.overrides.size(); ++k)
                {
                    b.Put<uint32_t>(o + 12 * k, m.overrides[k].source);
                    b.Put<uint32_t>(o + 12 * k + 4, m.overrides[k].replacement);
                    b.Put<int32_t>(o + 12 * k + 8, m.overrides[k].streamLayer);
                }
            }
            b.Put<float>(at + 172, m.streamRadius);
            b.Put<int32_t>(at + 176, m.streamLayer);
            b.Put<uint32_t>(at + 184, i);
        }
    }

    if (!d.noCellData)
    {
        const Bytes block = WriteCellGroup(d.cellGroup.cells.empty() ? DefaultUnitCellGroup(d.name, d.defaultCellHalfSize)
                                                                     : d.cellGroup);
        if (!block.empty())
        {
            // Its vectors are read as aligned records: the block starts on 16 bytes.
            const uint32_t pad = uint32_t((16 - b.GetBytes().size() % 16) % 16);
            if (pad)
                b.Append(pad);
            const uint32_t at = b.Append(uint32_t(block.size()));
            PutBytes(b, at, block.data(), block.size());
            b.Point(L + 28, at);
            b.Put<uint32_t>(L + 32, uint32_t(block.size()));
        }
    }

    out.bytes = b.GetBytes();
    out.pointers = b.GetPointers();
    return out;
}

CellGroupDesc DefaultUnitCellGroup(const std::string& unitName, float halfSize)
{
    CellGroupDesc g;
    g.unitName = unitName;
    const CellVec4 centre{0, 0, 0, 0};
    const CellVec4 half{halfSize, halfSize, halfSize, 0};
    g.cells.push_back(MakeBoxCell(unitName, 1, centre, half));
    g.numTopLevelCells = 1;
    g.bsp = BuildBoxBSP({BoxDesc{centre, half}});
    return g;
}

Bytes UnitDrmFromImage(const UnitImage& image, uint32_t sectionId)
{
    DrmBuilder b;
    b.SetAligned(true);
    b.AddSection("unit", {kUnitSectionType, sectionId, 1}, image.bytes);
    for (const auto& p : image.pointers)
        b.AddPointer("unit", p.first, "unit", p.second);
    b.SetPrimary("unit");
    return b.Build();
}

Bytes UnitDrm(const UnitDesc& desc, uint32_t sectionId)
{
    return UnitDrmFromImage(UnitSectionImage(desc), sectionId);
}

Bytes StreamGroupDrm(uint32_t sectionId, uint32_t records, int32_t declaredRecords)
{
    DataBlock b;
    const uint32_t list = b.Append(4 + records * 16);
    b.Put<uint32_t>(list, declaredRecords >= 0 ? uint32_t(declaredRecords) : records);
    DrmBuilder drm;
    drm.SetAligned(true);
    drm.AddSection("group", {kUnitSectionType, sectionId, 1}, b.GetBytes());
    drm.SetPrimary("group");
    return drm.Build();
}

Bytes UnitList(const std::vector<std::string>& names, int32_t declared)
{
    Bytes out(4 + names.size() * kUnitListEntryBytes, 0);
    const int32_t count = declared < 0 ? int32_t(names.size()) : declared;
    std::memcpy(out.data(), &count, 4);
    for (uint32_t i = 0; i < names.size(); ++i)
        std::memcpy(out.data() + 4 + i * kUnitListEntryBytes, names[i].c_str(),
                    names[i].size() < kUnitListEntryBytes ? names[i].size() : kUnitListEntryBytes);
    return out;
}

Bytes StreamLayerDrm(uint32_t sectionId, uint32_t marker)
{
    Bytes data(16, 0);
    std::memcpy(data.data(), &marker, 4);
    DrmBuilder b;
    b.AddSection("layer", {kUnitSectionType, sectionId, 1}, data);
    b.SetPrimary("layer");
    return b.Build();
}

Bytes RunnableDrm(const RunnableDesc& d, uint32_t sectionId)
{
    DataBlock b;
    const uint32_t rec = b.Append(20);
    b.Put<uint16_t>(rec, d.unitId);
    PutName(b, rec + 4, d.unitName);
    b.Put<uint16_t>(rec + 8, d.checkpoint);
    auto writeValues = [&b](const std::vector<RunnableDesc::Value>& values, bool instance, uint32_t pointerAt,
                            uint32_t countAt) {
        b.Put<uint32_t>(countAt, uint32_t(values.size()));
        if (values.empty())
            return;
        const uint32_t at = b.Append(uint32_t(values.size()) * 16);
        b.Point(pointerAt, at);
        for (uint32_t i = 0; i < values.size(); ++i)
        {
            const RunnableDesc::Value& v = values[i];
            const uint32_t e = at + 16 * i;
            if (instance)
            {
                b.Put<uint32_t>(e, v.owner);
                b.Put<uint16_t>(e + 4, v.symbol);
                b.Put<int32_t>(e + 8, v.type);
            }
            else
            {
                b.Put<uint16_t>(e, v.symbol);
                b.Put<int32_t>(e + 4, v.type);
            }
            b.Put<uint32_t>(e + 12, v.bits);
        }
    };
    if (d.objectList)
    {
        const uint32_t list = b.Append(kObjectListBytes);
        b.Point(rec + 12, list);
        if (!d.objects.empty())
        {
            const uint32_t objects = b.Append(uint32_t(d.objects.size()) * kWorldStateObjectBytes);
            b.Point(list, objects);
            b.Put<uint32_t>(list + 4, d.declaredObjectCount ? d.declaredObjectCount : uint32_t(d.objects.size()));
            for (uint32_t i = 0; i < d.objects.size(); ++i)
            {
                b.Put<uint16_t>(objects + i * kWorldStateObjectBytes, d.objects[i]);
                if (i < d.objectIds.size() && !d.objectIds[i].empty())
                {
                    const std::vector<uint16_t>& ids = d.objectIds[i];
                    const uint32_t list = b.Append(16);
                    const uint32_t array = b.Append(uint32_t(ids.size()) * 2);
                    b.Point(objects + i * kWorldStateObjectBytes + 8, list);
                    b.Point(list + 8, array);
                    b.Put<uint32_t>(list + 12, uint32_t(ids.size()));
                    for (uint32_t k = 0; k < ids.size(); ++k)
                        b.Put<uint16_t>(array + 2 * k, ids[k]);
                }
            }
        }
        writeValues(d.listGlobalValues, false, list + 24, list + 28);
    }
    if (d.persistentData)
    {
        const uint32_t set = b.Append(16);
        b.Point(rec + 16, set);
        writeValues(d.globalValues, false, set, set + 4);
        writeValues(d.instanceValues, true, set + 8, set + 12);
    }
    DrmBuilder drm;
    drm.AddSection("runnable", {kUnitSectionType, sectionId, 1}, b.GetBytes());
    for (const auto& p : b.GetPointers())
        drm.AddPointer("runnable", p.first, "runnable", p.second);
    drm.SetPrimary("runnable");
    return drm.Build();
}

Bytes ZoneDrm(uint32_t sectionId, uint32_t firstWord)
{
    return StreamLayerDrm(sectionId, firstWord);
}
} // namespace content
} // namespace kiv
