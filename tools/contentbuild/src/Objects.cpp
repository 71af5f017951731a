#include "contentbuild/Objects.h"

#include "contentwriter/DamageDataWriter.h"
#include "contentwriter/FlammableDataWriter.h"
#include "contentwriter/HealthDataWriter.h"
#include "contentwriter/DrmBuilder.h"
#include "contentwriter/ObjectWriter.h"
#include "contentwriter/UberObjectWriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace kiv
{
namespace contentbuild
{
namespace
{
// Byte sizes and offsets of the game-flow records the game reads in place.
enum : uint32_t
{
    kFlowModeCount = 96, // design-data offsets of the game-mode list
    kFlowModeList = 100,
    kGameModeBytes = 124,
    kMapItemBytes = 28, // name, description, listing class, unit, dictionary, settings (16)
};

const char* const kUberJointTypes[] = {"revolute", "prismatic", "spherical", "universal", "cylindrical", "planar",
                                       "fixed",    "distance",  "pulley",    "gear",      "cone",        "link"};

content::HealthDesc ReadHealth(SourceReader& r)
{
    content::HealthDesc d;
    d.hitPoints = int32_t(r.Int("hitpoints", 100, true, 1, 1000000));
    d.maxHitPoints = int32_t(r.Int("maximum", d.hitPoints, false, 1, 1000000));
    for (const SourceLine* line : r.Block().FindAll("state"))
    {
        if (!r.Expect(*line, 2, true) || line->m_values.size() > 3)
        {
            r.Error(line->m_line, "\"state\" is <name> <fraction> [halt]");
            break;
        }
        content::HealthStateDesc s;
        s.name = line->m_values[0];
        r.ToFloat(*line, 1, s.threshold);
        if (line->m_values.size() == 3)
        {
            if (line->m_values[2] != "halt")
                r.Error(line->m_line, "the third value of \"state\" can only be \"halt\"");
            s.halt = true;
        }
        d.states.push_back(s);
    }
    return d;
}

content::DamageDesc ReadDamage(SourceReader& r)
{
    content::DamageDesc d;
    d.damageType = int32_t(r.Int("type", 14, false, 0, 64));
    d.params.amountOrMin = int32_t(r.Int("amount", 0, true, 0, 1000000));
    return d;
}

content::Bytes ReadDrawable(SourceReader& r, uint32_t models)
{
    const int64_t model = r.Int("model", 0, false, 0, models ? models - 1 : 0);
    if (!models)
        r.Error(0, "a drawable needs a model of the object");
    return content::DrawableData(int32_t(model), r.Bool("scene", true), r.Bool("static", false));
}

// One uber section: its components from the lines of its block.
content::UberSectionDesc ReadUberSection(SourceReader& r, uint32_t models)
{
    r.CheckKeys({"hitpoints", "physical", "model"});
    content::UberSectionDesc s;
    s.name = r.Block().m_name;
    if (r.Has("physical"))
        s.components.push_back({"PhysicalComponent", content::PhysicalData(r.Bool("physical"))});
    if (r.Has("model"))
        s.components.push_back({"DrawableComponent", content::DataBlock(ReadDrawable(r, models))});
    if (r.Has("hitpoints"))
    {
        content::HealthDesc h;
        h.hitPoints = int32_t(r.Int("hitpoints", 100, true, 1, 1000000));
        h.maxHitPoints = h.hitPoints;
        s.components.push_back({"HealthComponent", content::HealthData(h)});
    }
    return s;
}

int32_t UberSectionIndex(const std::vector<content::UberSectionDesc>& sections, const std::string& name)
{
    if (name == "world")
        return -1;
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].name == name)
            return int32_t(i);
    return -2;
}

// The [uber] block and the [section] blocks of the file.
bool ReadUber(const SourceFile& file, const SourceBlock& uberBlock, uint32_t models, content::UberDesc& d,
              std::string& error)
{
    for (const SourceBlock* block : file.FindBlocks("section"))
    {
        SourceReader r(file, *block);
        d.sections.push_back(ReadUberSection(r, models));
        if (UberSectionIndex(std::vector<content::UberSectionDesc>(d.sections.begin(), d.sections.end() - 1),
                             block->m_name) != -2 ||
            block->m_name == "world")
            r.Error(0, "section \"" + block->m_name + "\" named twice (or \"world\")");
        if (!r.Ok())
        {
            error = r.GetError();
            return false;
        }
    }
    SourceReader r(file, uberBlock);
    r.CheckKeys({"joint", "creation", "limits", "motors", "profiles", "ranges"});
    if (d.sections.empty())
        r.Error(0, "an uber object needs [section <name>] blocks");
    for (const SourceLine* line : uberBlock.FindAll("joint"))
    {
        if (!r.Expect(*line, 3))
            break;
        content::UberJointDesc j;
        const auto type = std::find(std::begin(kUberJointTypes), std::end(kUberJointTypes), line->m_values[0]);
        if (type == std::end(kUberJointTypes) || line->m_values[0] == "link")
        {
            r.Error(line->m_line, "unknown joint type \"" + line->m_values[0] + "\"");
            break;
        }
        j.type = uint8_t(type - std::begin(kUberJointTypes));
        j.section0 = UberSectionIndex(d.sections, line->m_values[1]);
        j.section1 = UberSectionIndex(d.sections, line->m_values[2]);
        if (j.section0 == -2 || j.section1 < 0)
            r.Error(line->m_line, "a joint joins a section (or \"world\") to a section");
        d.joints.push_back(j);
    }
    if (const SourceLine* line = uberBlock.Find("creation"))
    {
        for (const std::string& name : line->m_values)
        {
            const int32_t index = UberSectionIndex(d.sections, name);
            if (index < 0)
                r.Error(line->m_line, "unknown section \"" + name + "\" in the creation order");
            d.creationOrder.push_back(index);
        }
    }
    d.limits = uint32_t(r.Int("limits", 0, false, 0, 64));
    d.motors = uint32_t(r.Int("motors", 0, false, 0, 64));
    d.profiles = uint32_t(r.Int("profiles", 0, false, 0, 64));
    d.ranges = uint32_t(r.Int("ranges", 0, false, 0, 64));
    if (!r.Ok())
        error = r.GetError();
    return r.Ok();
}

// The game-flow record's game modes, at the design data's game-mode list.
bool ReadGameModes(const SourceFile& file, const WorldInfo& world, content::ObjectWriter& w, std::string& error)
{
    const std::vector<const SourceBlock*> blocks = file.FindBlocks("gamemode");
    if (blocks.empty())
        return true;
    content::DataBlock modes(kGameModeBytes * uint32_t(blocks.size()));
    std::set<int64_t> ids;
    for (size_t m = 0; m < blocks.size(); ++m)
    {
        SourceReader r(file, *blocks[m]);
        r.CheckKeys({"name", "description", "sequential", "gameover", "map"});
        const uint32_t at = kGameModeBytes * uint32_t(m);
        int64_t id = 0;
        if (!ParseInt(blocks[m]->m_name, id) || id < 0 || id > 13 || !ids.insert(id).second)
            r.Error(0, "a game mode is [gamemode <id 0..13>], each id once");
        auto textId = [&](const std::string& key, uint32_t line) {
            const int32_t text = world.TextId(key);
            if (text <= 0 || text > 0x7FFF)
                r.Error(line, "\"" + key + "\" is not a text with an id from 1 to 32767");
            return int16_t(text);
        };
        modes.Put<uint32_t>(at + 0, uint32_t(id));
        auto lineOf = [&](const char* key) {
            const SourceLine* line = blocks[m]->Find(key);
            return line ? line->m_line : 0u;
        };
        modes.Put<int16_t>(at + 20, textId(r.Text("name", "", true), lineOf("name")));
        modes.Put<int16_t>(at + 22, textId(r.Text("description", "", true), lineOf("description")));
        modes.Put<uint32_t>(at + 36, r.Bool("sequential", true) ? 0u : 1u);
        modes.Put<uint32_t>(at + 72, uint32_t(r.Int("gameover", 0, false, 0, 3600)));
        modes.Put<uint16_t>(at + 80, 0xFFFF); // no game-over screen
        modes.Put<uint16_t>(at + 84, 0xFFFF); // no results screen
        const std::vector<const SourceLine*> maps = blocks[m]->FindAll("map");
        if (!maps.empty())
        {
            const uint32_t table = modes.Append(4 * uint32_t(maps.size()));
            for (size_t i = 0; i < maps.size(); ++i)
            {
                const SourceLine& line = *maps[i];
                if (!r.Expect(line, 3))
                    break;
                const int32_t unit = world.UnitId(line.m_values[0]);
                if (unit < 0)
                    r.Error(line.m_line, "unknown unit \"" + line.m_values[0] + "\"");
                const uint32_t item = modes.Append(kMapItemBytes);
                modes.Put<int16_t>(item + 0, textId(line.m_values[1], line.m_line));
                modes.Put<int16_t>(item + 2, textId(line.m_values[2], line.m_line));
                modes.Put<uint32_t>(item + 4, 1); // listed always
                modes.Put<uint16_t>(item + 8, uint16_t(unit));
                modes.Point(table + 4 * uint32_t(i), item);
            }
            modes.Put<uint32_t>(at + 40, uint32_t(maps.size()));
            modes.Point(at + 44, table);
        }
        if (!r.Ok())
        {
            error = r.GetError();
            return false;
        }
    }
    w.Put32(w.DesignOffset(kFlowModeCount), uint32_t(blocks.size()));
    w.Point(w.DesignOffset(kFlowModeList), w.Append(modes));
    return true;
}
} // namespace

bool ReadObjectInfo(const SourceFile& file, ObjectInfo& out, std::string& error)
{
    const std::vector<const SourceBlock*> blocks = file.FindBlocks("object");
    if (blocks.size() != 1 || file.GetBlocks().empty() || file.GetBlocks()[0].m_kind != "object")
    {
        error = file.GetPath() + ": an object file starts with its one [object <name>] block";
        return false;
    }
    SourceReader r(file, *blocks[0]);
    out.m_name = blocks[0]->m_name;
    out.m_id = uint32_t(r.Int("id", 0, true, 1, 0xFFFF));
    if (out.m_name.empty() || out.m_name.find_first_of(",\\/ ") != std::string::npos || out.m_name.size() > 63)
        r.Error(0, "an object name has 1 to 63 characters, without commas, slashes or blanks");
    if (!r.Ok())
        error = r.GetError();
    return r.Ok();
}

bool CompileObject(const SourceFile& file, const WorldInfo& world, Bytes& drm, ObjectInfo& info, std::string& error)
{
    if (!ReadObjectInfo(file, info, error))
        return false;
    const SourceBlock& head = file.GetBlocks()[0];
    content::ObjectWriter w(info.m_name);
    uint32_t models = 0;
    std::string scriptFile;
    {
        SourceReader r(file, head);
        r.CheckKeys({"id", "family", "radius", "flags", "model", "marker", "script"});
        const int64_t family = r.Int("family", 3, false, 0, 4);
        if (family == 1)
            r.Error(0, "family 1 does not exist (0, 2, 3, 4)");
        w.SetFamily(uint16_t(family));
        w.SetRadius(r.Float("radius", 1.0f));
        if (const SourceLine* flags = head.Find("flags"))
        {
            int64_t a = 0, b = 0;
            if (r.Expect(*flags, 2) && r.ToInt(*flags, 0, a, 0, UINT32_MAX) && r.ToInt(*flags, 1, b, 0, UINT32_MAX))
                w.SetFlags(uint32_t(a), uint32_t(b));
        }
        std::vector<content::ObjectModelDesc> modelDescs;
        for (const SourceLine* line : head.FindAll("model"))
        {
            int64_t bones = 0, segments = 0;
            if (!r.Expect(*line, 2) || !r.ToInt(*line, 0, bones, 1, 256) || !r.ToInt(*line, 1, segments, 1, 256))
                break;
            content::ObjectModelDesc m;
            m.bones = uint32_t(bones);
            m.segments = uint32_t(segments);
            modelDescs.push_back(m);
        }
        for (const SourceLine* line : head.FindAll("marker"))
        {
            // marker <model> <x> <y> <z>: a frame on the model's first segment.
            int64_t model = 0;
            if (modelDescs.empty())
            {
                r.Error(line->m_line, "a marker needs a model of the object");
                break;
            }
            if (!r.Expect(*line, 4) || !r.ToInt(*line, 0, model, 0, int64_t(modelDescs.size()) - 1))
                break;
            content::MarkerDesc marker;
            for (int i = 0; i < 3; ++i)
                if (!r.ToFloat(*line, 1 + i, marker.position[i]))
                    break;
            modelDescs[size_t(model)].markers.push_back(marker);
        }
        for (const content::ObjectModelDesc& m : modelDescs)
            w.AddModel(m);
        models = uint32_t(modelDescs.size());
        if (r.Has("script"))
        {
            // The object type's script class: its script data names the
            // class's resource id, and the file that holds it loads first.
            const std::string script = r.Text("script");
            const auto found = world.m_scripts.find(script);
            if (found == world.m_scripts.end())
                r.Error(0, "unknown script class \"" + script + "\"");
            else
            {
                content::Bytes data(4, 0);
                std::memcpy(data.data(), &found->second.first, 4);
                w.SetScriptData(data);
                scriptFile = found->second.second;
            }
        }
        if (!r.Ok())
        {
            error = r.GetError();
            return false;
        }
    }
    bool uber = false;
    for (size_t i = 1; i < file.GetBlocks().size(); ++i)
    {
        const SourceBlock& block = file.GetBlocks()[i];
        SourceReader r(file, block);
        if (block.m_kind == "drawable")
        {
            r.CheckKeys({"model", "scene", "static"});
            w.AddComponent("DrawableComponent", ReadDrawable(r, models));
        }
        else if (block.m_kind == "health")
        {
            r.CheckKeys({"hitpoints", "maximum", "state"});
            w.AddComponent("HealthComponent", content::HealthData(ReadHealth(r)));
        }
        else if (block.m_kind == "damage")
        {
            r.CheckKeys({"type", "amount"});
            w.AddComponent("DamageComponent", content::DamageData(ReadDamage(r)));
        }
        else if (block.m_kind == "flammable")
        {
            r.CheckKeys({"bones", "burn", "default"});
            content::FlammableDesc d;
            d.bonesAllowed = r.Bool("bones", true);
            for (const SourceLine* burn : block.FindAll("burn"))
            {
                content::BurnDefinitionDesc def;
                if (!r.Expect(*burn, 2) || !r.ToFloat(*burn, 0, def.minDuration) || !r.ToFloat(*burn, 1, def.maxDuration))
                    break;
                def.curve = {{0.0f, 0.0f}, {1.0f, 1.0f}};
                d.definitions.push_back(def);
            }
            if (d.definitions.empty())
                r.Error(0, "a flammable object needs at least one \"burn <min seconds> <max seconds>\"");
            d.defaultDefinition = int32_t(r.Int("default", 0, false, 0, d.definitions.empty() ? 0 : int64_t(d.definitions.size()) - 1));
            w.AddComponent("FlammableComponent", content::FlammableData(d));
        }
        else if (block.m_kind == "physical")
        {
            r.CheckKeys({"rigid"});
            w.AddComponent("PhysicalComponent", content::PhysicalData(r.Bool("rigid", true)));
        }
        else if (block.m_kind == "component")
        {
            r.CheckKeys({"bytes", "words"});
            if (block.m_name.empty())
                r.Error(0, "a component block is [component <TypeName>]");
            content::Bytes data(size_t(r.Int("bytes", 4, false, 4, 4096)), 0);
            if (const SourceLine* words = block.Find("words"))
            {
                data.assign(4 * words->m_values.size(), 0);
                for (size_t k = 0; k < words->m_values.size(); ++k)
                {
                    int64_t v = 0;
                    r.ToInt(*words, k, v, INT32_MIN, UINT32_MAX);
                    const uint32_t word = uint32_t(v);
                    std::memcpy(data.data() + 4 * k, &word, 4);
                }
            }
            w.AddComponent(block.m_name, data);
        }
        else if (block.m_kind == "uber")
        {
            if (uber)
                r.Error(0, "one [uber] block per object");
            uber = true;
            content::UberDesc d;
            if (!ReadUber(file, block, models, d, error))
                return false;
            w.SetUberProp(content::UberObjectData(d));
        }
        else if (block.m_kind == "section" || block.m_kind == "gamemode")
        {
            // Read with their [uber] block, and by the game-flow reader.
        }
        else
            r.Error(0, "unknown block kind (drawable, health, damage, flammable, physical, component, uber, section, "
                       "gamemode)");
        if (!r.Ok())
        {
            error = r.GetError();
            return false;
        }
    }
    if (!uber && !file.FindBlocks("section").empty())
    {
        error = file.GetPath() + ": [section] blocks need an [uber] block";
        return false;
    }
    if (!ReadGameModes(file, world, w, error))
        return false;
    content::DrmBuilder b;
    if (!scriptFile.empty())
        b.AddLoadFirst(scriptFile);
    w.AddTo(b, info.m_id);
    b.SetPrimary(info.m_name);
    drm = b.Build();
    if (drm.empty())
    {
        error = file.GetPath() + ": the object could not be laid out";
        return false;
    }
    return true;
}

bool BuildObjects(const std::string& outRoot, const WorldInfo& world, const std::vector<std::string>& sources,
                  std::string& error)
{
    for (const std::string& path : sources)
    {
        SourceFile file;
        if (!file.Load(path, error))
            return false;
        Bytes drm;
        ObjectInfo info;
        if (!CompileObject(file, world, drm, info, error))
            return false;
        if (info.m_name != SourceStem(path))
        {
            error = path + ": the file of object " + info.m_name + " is named " + info.m_name + ".txt";
            return false;
        }
        if (
            !WriteIfChanged(outRoot + "/" + ContentLayout::DataPath(info.m_name + ".drm"), drm, error))
            return false;
    }
    return true;
}

bool ReadObjectInfos(const std::vector<std::string>& sources, std::vector<ObjectInfo>& out, std::string& error)
{
    for (const std::string& path : sources)
    {
        SourceFile file;
        ObjectInfo info;
        if (!file.Load(path, error) || !ReadObjectInfo(file, info, error))
            return false;
        out.push_back(info);
    }
    return true;
}

bool BuildObjectList(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error)
{
    std::vector<ObjectInfo> infos;
    if (!ReadObjectInfos(sources, infos, error))
        return false;
    std::map<uint32_t, std::string> byId;
    std::set<std::string> names;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const ObjectInfo& info = infos[i];
        if (byId.count(info.m_id) || !names.insert(info.m_name).second)
        {
            error = sources[i] + ": object " + info.m_name + " (id " + std::to_string(info.m_id) +
                    ") repeats an id or a name";
            return false;
        }
        byId[info.m_id] = info.m_name;
    }
    std::vector<std::pair<int32_t, std::string>> entries;
    for (const auto& e : byId)
        entries.push_back({int32_t(e.first), e.second});
    return WriteIfChanged(outRoot + "/" + ContentLayout::DataPath("objectlist.txt"),
                          content::ObjectListText(entries), error);
}
} // namespace contentbuild
} // namespace kiv
