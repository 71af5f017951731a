#include "contentbuild/Units.h"

#include "contentbuild/Objects.h"
#include "UnitCells.h"

#include "contentwriter/TriggerDataWriter.h"
#include "contentwriter/UnitWriter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace kiv
{
namespace contentbuild
{
namespace
{
struct WorldLists
{
    content::IdMapWriter signals;
    content::IdMapWriter intros;
    content::IdMapWriter terrainGroups;
    std::set<int64_t> signalIds, introIds, terrainIds;
};

content::Vec3 ToVec3(const std::vector<float>& v, size_t at = 0)
{
    content::Vec3 out;
    out.x = v[at];
    out.y = v[at + 1];
    out.z = v[at + 2];
    return out;
}

int32_t IndexOfBlock(const std::vector<const SourceBlock*>& blocks, const std::string& name)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i]->m_name == name)
            return int32_t(i);
    return -1;
}

// Checks that the names of `blocks` are present and unique within the unit.
void CheckNames(SourceReader& r, const std::vector<const SourceBlock*>& blocks)
{
    std::set<std::string> names;
    for (const SourceBlock* b : blocks)
        if (b->m_name.empty() || !names.insert(b->m_name).second)
            r.Error(b->m_line, "[" + b->m_kind + "] blocks need names of their own");
}

bool ReadUnit(const SourceFile& file, const WorldInfo& world, const std::map<std::string, uint32_t>& objects,
              WorldLists& lists, content::UnitDesc& d, std::string& error)
{
    const SourceBlock& head = file.GetBlocks()[0];
    SourceReader r(file, head);
    d.name = head.m_name;
    d.unitId = world.UnitId(d.name);
    if (d.unitId < 0)
        r.Error(0, "unit \"" + d.name + "\" is not listed in the world");
    r.CheckKeys({"far", "fog", "fog_colour", "world_state", "blend"});
    d.farDistance = r.Float("far", 1000.0f);
    if (const SourceLine* fog = head.Find("fog"))
        if (r.Expect(*fog, 2))
        {
            r.ToFloat(*fog, 0, d.fogNear);
            r.ToFloat(*fog, 1, d.fogFar);
        }
    if (const SourceLine* colour = head.Find("fog_colour"))
        if (r.Expect(*colour, 3))
            for (size_t i = 0; i < 3; ++i)
            {
                int64_t c = 0;
                r.ToInt(*colour, i, c, 0, 255);
                d.fogColour[i] = uint8_t(c);
            }
    if (const SourceLine* ws = head.Find("world_state"))
        for (const std::string& name : ws->m_values)
        {
            const auto found = objects.find(name);
            if (found == objects.end())
                r.Error(ws->m_line, "unknown object \"" + name + "\"");
            else
                d.worldStateObjects.push_back(uint16_t(found->second));
        }
    for (const SourceLine* blend : head.FindAll("blend"))
    {
        float distance = 0.0f;
        if (!r.Expect(*blend, 2) || !r.ToFloat(*blend, 1, distance))
            break;
        const int32_t unit = world.UnitId(blend->m_values[0]);
        if (unit < 0)
            r.Error(blend->m_line, "unknown unit \"" + blend->m_values[0] + "\"");
        d.blendTable.push_back({uint16_t(unit), distance});
    }
    if (!r.Ok())
    {
        error = r.GetError();
        return false;
    }

    // Stream layers first: intros and nothing else name them.
    const std::vector<const SourceBlock*> layers = file.FindBlocks("layer");
    CheckNames(r, layers);
    for (const SourceBlock* b : layers)
    {
        SourceReader lr(file, *b);
        lr.CheckKeys({"active", "preload", "ram"});
        content::UnitStreamLayerDesc l;
        l.name = b->m_name;
        l.activeByDefault = lr.Bool("active", false);
        l.preloadedByDefault = lr.Bool("preload", false);
        l.reservedRam = int32_t(lr.Int("ram", 0, false, 0, 64 << 20));
        d.layers.push_back(l);
        if (!lr.Ok())
            r.Error(0, lr.GetError());
    }

    // Portals: each with its streaming signal (same index).
    const std::vector<const SourceBlock*> portals = file.FindBlocks("portal");
    CheckNames(r, portals);
    for (size_t i = 0; i < portals.size(); ++i)
    {
        SourceReader pr(file, *portals[i]);
        pr.CheckKeys({"signal", "to_signal", "position", "facing", "quad", "load"});
        content::UnitPortalDesc p;
        p.destination = portals[i]->m_name;
        p.streamId = int16_t(world.UnitId(p.destination));
        if (p.streamId < 0)
            pr.Error(0, "a portal is [portal <unit>] of a unit of the world");
        p.signalId = int16_t(pr.Int("signal", 0, true, 1, 0x7FFF));
        p.toSignalId = int16_t(pr.Int("to_signal", 0, true, 1, 0x7FFF));
        p.signalIndex = int16_t(i);
        p.position = ToVec3(pr.Floats("position", 3, true));
        if (pr.Has("facing"))
            p.facing = ToVec3(pr.Floats("facing", 3));
        const std::vector<float> quad = pr.Floats("quad", 12, true);
        for (size_t c = 0; c < 4; ++c)
            p.quad[c] = ToVec3(quad, 3 * c);
        d.portals.push_back(p);
        content::UnitStreamingSignalDesc s;
        s.unit2 = p.streamId;
        s.uniqueId = p.toSignalId;
        s.loadOnLevelLoad = pr.Bool("load", true);
        d.streamingSignals.push_back(s);
        if (!pr.Ok())
            r.Error(0, pr.GetError());
    }

    // Signals: the records, the signal terrain group's faces, the id table.
    const std::vector<const SourceBlock*> signals = file.FindBlocks("signal");
    CheckNames(r, signals);
    content::TerrainGroupDesc signalGroup;
    signalGroup.levelId = uint32_t(0x8000 + d.unitId);
    for (size_t i = 0; i < signals.size(); ++i)
    {
        SourceReader sr(file, *signals[i]);
        sr.CheckKeys({"id", "portal", "face", "ignore_unloaded"});
        content::UnitSignalRecordDesc s;
        s.name = signals[i]->m_name;
        s.signalId = int16_t(sr.Int("id", 0, true, 1, 0x7FFF));
        if (sr.Has("portal"))
        {
            const int32_t portal = IndexOfBlock(portals, sr.Text("portal"));
            if (portal < 0)
                sr.Error(0, "unknown portal \"" + sr.Text("portal") + "\"");
            s.streamSignalIndex = portal;
            s.portalIndex = portal < 0 ? 0 : portal;
        }
        if (sr.Bool("ignore_unloaded", false))
            s.flagByte = 0x10;
        for (const SourceLine* face : signals[i]->FindAll("face"))
        {
            std::vector<float> v(9, 0.0f);
            if (!sr.Expect(*face, 9))
                break;
            for (size_t k = 0; k < 9; ++k)
                sr.ToFloat(*face, k, v[k]);
            content::SignalFaceDesc f;
            for (size_t c = 0; c < 3; ++c)
                f.corner[c] = ToVec3(v, 3 * c);
            f.signalIndex = uint16_t(i);
            signalGroup.faces.push_back(f);
        }
        if (!lists.signalIds.insert(s.signalId).second)
            sr.Error(0, "signal id " + std::to_string(s.signalId) + " is used twice in the world");
        lists.signals.Add(uint32_t(s.signalId), s.name);
        d.signalIds.push_back(s.signalId);
        d.signalRecords.push_back(s);
        if (!sr.Ok())
            r.Error(0, sr.GetError());
    }
    if (!signals.empty())
    {
        d.signalTerrainGroup = int32_t(d.terrainGroups.size());
        d.terrainGroups.push_back(signalGroup);
        lists.terrainIds.insert(signalGroup.levelId);
        lists.terrainGroups.Add(signalGroup.levelId, d.name + "_signals");
    }

    for (const SourceBlock* b : file.FindBlocks("terraingroup"))
    {
        SourceReader tr(file, *b);
        tr.CheckKeys({"id", "position"});
        content::TerrainGroupDesc g;
        g.levelId = uint32_t(tr.Int("id", 0, true, 1, 0x7FFF));
        if (tr.Has("position"))
            g.position = ToVec3(tr.Floats("position", 3));
        if (!lists.terrainIds.insert(g.levelId).second)
            tr.Error(0, "terrain group id " + std::to_string(g.levelId) + " is used twice in the world");
        lists.terrainGroups.Add(g.levelId, b->m_name);
        d.terrainGroups.push_back(g);
        if (!tr.Ok())
            r.Error(0, tr.GetError());
    }

    const std::vector<const SourceBlock*> intros = file.FindBlocks("intro");
    CheckNames(r, intros);
    for (const SourceBlock* b : intros)
    {
        SourceReader ir(file, *b);
        ir.CheckKeys({"object", "id", "position", "rotation", "layer", "radius", "trigger"});
        content::UnitIntroDesc in;
        in.name = b->m_name;
        const std::string object = ir.Text("object", "", true);
        const auto found = objects.find(object);
        if (found == objects.end())
            ir.Error(0, "unknown object \"" + object + "\"");
        else
            in.intro.objectId = uint16_t(found->second);
        in.intro.uniqueId = uint32_t(ir.Int("id", 0, true, 1, 0x7FFFFFFF));
        const std::vector<float> pos = ir.Floats("position", 3, true);
        const std::vector<float> rot = ir.Floats("rotation", 3);
        for (size_t k = 0; k < 3; ++k)
        {
            in.intro.position[k] = pos[k];
            in.intro.rotation[k] = rot[k];
        }
        in.intro.radialDistance = ir.Float("radius", 0.0f);
        if (const SourceLine* trigger = b->Find("trigger"))
        {
            // trigger box <half x> <half y> <half z> | trigger sphere <radius>
            content::TriggerDataDesc t;
            const bool box = !trigger->m_values.empty() && trigger->m_values[0] == "box";
            const bool sphere = !trigger->m_values.empty() && trigger->m_values[0] == "sphere";
            const size_t n = trigger->m_values.size();
            if ((box && n != 4) || (sphere && n != 2) || (!box && !sphere))
                ir.Error(trigger->m_line, "\"trigger\" is box <half x> <half y> <half z>, or sphere <radius>");
            else if (box)
            {
                t.shape = content::TriggerDataDesc::kBox;
                for (size_t k = 0; k < 3; ++k)
                    ir.ToFloat(*trigger, 1 + k, t.halfExtents[k]);
            }
            else
            {
                t.shape = content::TriggerDataDesc::kSphere;
                ir.ToFloat(*trigger, 1, t.radius);
            }
            in.dataBlock = content::TriggerIntroData(t);
        }
        in.intro.streamLayer = -1;
        if (ir.Has("layer"))
        {
            in.intro.streamLayer = IndexOfBlock(layers, ir.Text("layer"));
            if (in.intro.streamLayer < 0)
                ir.Error(0, "unknown stream layer \"" + ir.Text("layer") + "\"");
        }
        if (!lists.introIds.insert(in.intro.uniqueId).second)
            ir.Error(0, "intro id " + std::to_string(in.intro.uniqueId) + " is used twice in the world");
        lists.intros.Add(in.intro.uniqueId, in.name);
        d.intros.push_back(in);
        if (!ir.Ok())
            r.Error(0, ir.GetError());
    }
    // The unit's intros lie grouped by stream layer (the stream unit keeps one
    // range per layer), in the sources' order within a layer.
    std::stable_sort(d.intros.begin(), d.intros.end(), [](const content::UnitIntroDesc& x, const content::UnitIntroDesc& y) {
        return x.intro.streamLayer < y.intro.streamLayer;
    });

    const std::vector<const SourceBlock*> groups = file.FindBlocks("lightgroup");
    CheckNames(r, groups);
    for (const SourceBlock* b : groups)
    {
        SourceReader gr(file, *b);
        gr.CheckKeys({"enabled", "intensity", "range"});
        content::UnitLightGroupDesc g;
        g.name = b->m_name;
        g.defaultEnabled = gr.Bool("enabled", true);
        g.defaultIntensity = gr.Float("intensity", 1.0f);
        g.defaultRangeScale = gr.Float("range", 1.0f);
        d.lightGroups.push_back(g);
        if (!gr.Ok())
            r.Error(0, gr.GetError());
    }
    for (const SourceBlock* b : file.FindBlocks("light"))
    {
        SourceReader lr(file, *b);
        lr.CheckKeys({"position", "type", "range", "intensity", "colour", "group"});
        content::UnitLightDesc l;
        l.name = b->m_name;
        l.position = ToVec3(lr.Floats("position", 3, true));
        l.type = uint32_t(lr.Int("type", 0, false, 0, 2));
        l.range = lr.Float("range", 10.0f);
        l.intensity = lr.Float("intensity", 1.0f);
        if (lr.Has("colour"))
        {
            const std::vector<float> c = lr.Floats("colour", 3);
            for (size_t k = 0; k < 3; ++k)
                l.colour[k] = uint8_t(c[k] < 0 ? 0 : c[k] > 255 ? 255 : c[k]);
        }
        if (lr.Has("group"))
        {
            const int32_t group = IndexOfBlock(groups, lr.Text("group"));
            if (group < 0)
                lr.Error(0, "unknown light group \"" + lr.Text("group") + "\"");
            l.unitGroupUnit = uint16_t(d.unitId);
            l.unitGroupIndex = uint8_t(group < 0 ? 0 : group);
        }
        d.lights.push_back(l);
        if (!lr.Ok())
            r.Error(0, lr.GetError());
    }

    ReadUnitCells(file, r, d.name, d.cellGroup);

    for (const SourceBlock& b : file.GetBlocks())
        if (&b != &head && b.m_kind != "layer" && b.m_kind != "portal" && b.m_kind != "signal" &&
            b.m_kind != "terraingroup" && b.m_kind != "intro" && b.m_kind != "lightgroup" && b.m_kind != "light" &&
            b.m_kind != "cell")
            r.Error(b.m_line, "unknown block kind \"" + b.m_kind + "\"");
    if (!r.Ok())
        error = r.GetError();
    return r.Ok();
}

// A short digest of written bytes, so the manifest changes with any of them.
uint32_t Digest(uint32_t h, const Bytes& bytes)
{
    for (uint8_t b : bytes)
        h = (h ^ b) * 16777619u;
    return h;
}
} // namespace

bool BuildUnits(const std::string& outRoot, const WorldInfo& world, const std::vector<std::string>& objectSources,
                const std::vector<std::string>& unitSources, const std::string& manifest, std::string& error)
{
    std::vector<ObjectInfo> infos;
    if (!ReadObjectInfos(objectSources, infos, error))
        return false;
    std::map<std::string, uint32_t> objects;
    for (const ObjectInfo& info : infos)
        objects[info.m_name] = info.m_id;
    WorldLists lists;
    std::vector<std::pair<std::string, Bytes>> files; // loose path, bytes
    std::set<std::string> built;
    for (const std::string& path : unitSources)
    {
        SourceFile file;
        if (!file.Load(path, error))
            return false;
        if (file.GetBlocks().empty() || file.GetBlocks()[0].m_kind != "unit")
        {
            error = path + ": a unit file starts with its [unit <name>] block";
            return false;
        }
        content::UnitDesc d;
        if (!ReadUnit(file, world, objects, lists, d, error))
            return false;
        if (d.name != SourceStem(path) || !built.insert(d.name).second)
        {
            error = path + ": the file of unit " + d.name + " is named " + d.name + ".txt";
            return false;
        }
        files.push_back({ContentLayout::DataPath(d.name + ".drm"), content::UnitDrm(d, kUnitSectionId + uint32_t(d.unitId))});
        if (files.back().second.empty())
        {
            error = path + ": the unit could not be laid out";
            return false;
        }
        for (size_t l = 0; l < d.layers.size(); ++l)
        {
            const uint32_t id = kLayerSectionId + uint32_t(d.unitId) * 256 + uint32_t(l);
            files.push_back({ContentLayout::DataPath("StreamLayers/" + d.name + "_" + d.layers[l].name + ".drm"),
                             content::StreamLayerDrm(id, id)});
        }
    }
    for (size_t u = 1; u < world.m_units.size(); ++u)
        if (!built.count(world.m_units[u]))
        {
            error = "unit " + world.m_units[u] + " of the world has no source";
            return false;
        }
    const std::string signalText = lists.signals.Build();
    const std::string introText = lists.intros.Build();
    const std::string terrainText = lists.terrainGroups.Build();
    files.push_back({ContentLayout::DataPath("objlist.dat"), content::UnitList(world.m_units)});
    files.push_back({ContentLayout::AssetPath("signal.ids"), Bytes(signalText.begin(), signalText.end())});
    files.push_back({ContentLayout::AssetPath("introlst.ids"), Bytes(introText.begin(), introText.end())});
    files.push_back({ContentLayout::DataPath("terraingroup.ids"), Bytes(terrainText.begin(), terrainText.end())});
    std::string list;
    uint32_t digest = 2166136261u;
    for (const auto& f : files)
    {
        if (!WriteIfChanged(outRoot + "/" + f.first, f.second, error))
            return false;
        list += f.first + "\n";
        digest = Digest(digest, f.second);
    }
    char line[32];
    std::snprintf(line, sizeof(line), "# %08x\n", digest);
    return WriteIfChanged(!manifest.empty() && manifest[0] == '/' ? manifest : outRoot + "/" + manifest, list + line,
                          error);
}
} // namespace contentbuild
} // namespace kiv
