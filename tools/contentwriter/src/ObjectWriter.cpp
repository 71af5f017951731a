#include "contentwriter/ObjectWriter.h"

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
// Byte offsets of the record and design data the engine reads.
enum : uint32_t
{
    kRecFamily = 8,
    kRecTransformParam0 = 60,
    kRecObjectId = 102,
    kDesFlags1 = 0,
    kDesFlags2 = 4,
    kDesRadius = 44,
    kDesSound = 108,
    kDesComponentCount = 112,
    kDesComponentList = 116,
    kDesScript = 120,
    kDesUberProp = 124,
    kDesModelCount = 224,
    kDesModelTable = 228,
};

uint32_t HashNoCase(const char* text, uint32_t seed)
{
    uint32_t h = seed;
    for (const char* p = text; p && *p; ++p)
    {
        uint8_t b = uint8_t(*p);
        if (b >= 'A' && b <= 'Z')
            b = uint8_t(b + 32);
        h ^= (h << 5) + (h >> 2) + uint32_t(int32_t(int8_t(b)));
    }
    return h;
}

template <class T>
void PutAt(Bytes& bytes, uint32_t at, T v)
{
    std::memcpy(bytes.data() + at, &v, sizeof(T));
}
} // namespace

uint32_t ComponentTypeHash(const char* name)
{
    const uint32_t h0 = 0;
    const uint32_t h1 = HashNoCase(":", h0);
    return h0 + h1 + HashNoCase(name, h0 + h1);
}

ObjectWriter::ObjectWriter(std::string name) : m_name(std::move(name)), m_bytes(kRecordBytes + kDesignBytes, 0)
{
    Point(0, kRecordBytes);
}

uint32_t ObjectWriter::Append(const Bytes& data)
{
    const uint32_t at = uint32_t(m_bytes.size());
    m_bytes.resize(at + ((data.size() + 3) & ~size_t(3)), 0);
    if (!data.empty())
        std::memcpy(m_bytes.data() + at, data.data(), data.size());
    return at;
}

uint32_t ObjectWriter::Append(const DataBlock& block)
{
    const uint32_t at = Append(block.GetBytes());
    for (const auto& p : block.GetPointers())
        Point(at + p.first, at + p.second);
    return at;
}

uint32_t ObjectWriter::AppendText(const std::string& text)
{
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return Append(b);
}

void ObjectWriter::Point(uint32_t at, uint32_t to)
{
    for (auto& p : m_pointers)
    {
        if (p.first == at)
        {
            p.second = to;
            return;
        }
    }
    m_pointers.push_back({at, to});
}

void ObjectWriter::Put32(uint32_t at, uint32_t value)
{
    PutAt<uint32_t>(m_bytes, at, value);
}

void ObjectWriter::SetFamily(uint16_t family, uint16_t tag)
{
    const uint32_t record = Append(Bytes(8, 0));
    PutAt<uint16_t>(m_bytes, record + 2, family);
    PutAt<uint16_t>(m_bytes, record + 4, tag);
    Point(kRecFamily, record);
}

void ObjectWriter::SetFlags(uint32_t flags1, uint32_t flags2)
{
    Put32(DesignOffset(kDesFlags1), flags1);
    Put32(DesignOffset(kDesFlags2), flags2);
}

void ObjectWriter::SetRadius(float radius)
{
    PutAt<float>(m_bytes, DesignOffset(kDesRadius), radius);
}

void ObjectWriter::SetTransformParams(int32_t first, int32_t second)
{
    // The object section copies these from design data 16 and 12.
    PutAt<int32_t>(m_bytes, DesignOffset(16), first);
    PutAt<int32_t>(m_bytes, DesignOffset(12), second);
}

void ObjectWriter::SetSoundData(const Bytes& data)
{
    Point(DesignOffset(kDesSound), Append(data));
}

void ObjectWriter::SetScriptData(const Bytes& data)
{
    Point(DesignOffset(kDesScript), Append(data));
}

uint32_t ObjectWriter::SetUberProp(const Bytes& data)
{
    const uint32_t at = Append(data);
    Point(DesignOffset(kDesUberProp), at);
    return at;
}

uint32_t ObjectWriter::AddModel(const ObjectModelDesc& model)
{
    const uint32_t at = Append(Bytes(kModelBytes, 0));
    Put32(at, kModelVersion);
    Put32(at + 4, model.bones);
    Put32(at + 8, model.segments);
    PutAt<float>(m_bytes, at + 16, model.scale);
    Put32(at + 24, model.renderData ? 1 : 0);
    if (model.segments)
    {
        const uint32_t segs = Append(Bytes(kSegmentBytes * model.segments, 0));
        for (uint32_t i = 0; i < model.segments; ++i)
        {
            const uint32_t s = segs + kSegmentBytes * i;
            if (i < model.pivots.size())
                for (size_t k = 0; k < model.pivots[i].size() && k < 4; ++k)
                    PutAt<float>(m_bytes, s + uint32_t(4 * k), model.pivots[i][k]);
            PutAt<int32_t>(m_bytes, s + 16, i < model.parents.size() ? model.parents[i] : int32_t(i) - 1);
            PutAt<float>(m_bytes, s + 20, 1.0f);
        }
        Point(at + 12, segs);
    }
    if (!model.prims.empty())
    {
        const uint32_t n = uint32_t(model.prims.size());
        const uint32_t prims = Append(Bytes(8 * n, 0));
        for (uint32_t i = 0; i < n; ++i)
        {
            const HitPrimDesc& p = model.prims[i];
            uint8_t* e = m_bytes.data() + prims + 8 * i;
            e[0] = p.flags;
            e[1] = p.kind;
            e[2] = p.id;
            e[3] = p.material;
            e[4] = uint8_t(p.hprimId);
            e[5] = p.shapeKind;
        }
        Put32(at + 28, n);
        Point(at + 32, prims);
    }
    else if (model.hitPrims)
    {
        const uint32_t prims = Append(Bytes(8 * model.hitPrims, 0));
        for (uint32_t i = 0; i < model.hitPrims; ++i)
        {
            m_bytes[prims + 8 * i] = 1;
            m_bytes[prims + 8 * i + 2] = uint8_t(i);
        }
        Put32(at + 28, model.hitPrims);
        Point(at + 32, prims);
    }
    if (!model.burnBones.empty())
    {
        const uint32_t n = uint32_t(model.burnBones.size());
        const uint32_t list = Append(Bytes(2 * n, 0));
        for (uint32_t i = 0; i < n; ++i)
            PutAt<uint16_t>(m_bytes, list + 2 * i, model.burnBones[i]);
        Put32(at + 36, n);
        Point(at + 40, list);
    }
    if (!model.markers.empty())
    {
        const uint32_t n = uint32_t(model.markers.size());
        const uint32_t list = Append(Bytes(48 * n, 0));
        for (uint32_t i = 0; i < n; ++i)
        {
            const MarkerDesc& m = model.markers[i];
            for (uint32_t k = 0; k < 3; ++k)
            {
                PutAt<float>(m_bytes, list + 48 * i + 4 * k, m.position[k]);
                PutAt<float>(m_bytes, list + 48 * i + 16 + 4 * k, m.rotation[k]);
            }
            PutAt<int32_t>(m_bytes, list + 48 * i + 32, m.segment);
            PutAt<int32_t>(m_bytes, list + 48 * i + 36, m.id);
        }
        Put32(at + 44, n);
        Point(at + 48, list);
    }
    m_models.push_back(at);
    return uint32_t(m_models.size() - 1);
}

uint32_t ObjectWriter::AddComponent(const std::string& type, const Bytes& data)
{
    return AddComponentHash(ComponentTypeHash(type.c_str()), type, data);
}

uint32_t ObjectWriter::AddComponent(const std::string& type, const DataBlock& data)
{
    const uint32_t nameAt = AppendText(type);
    const uint32_t dataAt = Append(data);
    m_components.push_back({ComponentTypeHash(type.c_str()), nameAt, dataAt});
    return dataAt;
}

uint32_t ObjectWriter::SetUberProp(const DataBlock& block)
{
    const uint32_t at = Append(block);
    Point(DesignOffset(kDesUberProp), at);
    return at;
}

uint32_t ObjectWriter::AddComponentHash(uint32_t hash, const std::string& name, const Bytes& data)
{
    const uint32_t nameAt = AppendText(name);
    const uint32_t dataAt = Append(data.empty() ? Bytes(4, 0) : data);
    m_components.push_back({hash, nameAt, dataAt});
    return dataAt;
}

void ObjectWriter::Finish(Bytes& bytes, std::vector<std::pair<uint32_t, uint32_t>>& pointers) const
{
    // Model table and component list go at the end, so every model and
    // component added so far is in them.
    auto append = [&bytes](uint32_t size) {
        const uint32_t at = uint32_t(bytes.size());
        bytes.resize(at + ((size + 3) & ~3u), 0);
        return at;
    };
    if (!m_models.empty())
    {
        const uint32_t table = append(4 * uint32_t(m_models.size()));
        for (size_t i = 0; i < m_models.size(); ++i)
            pointers.push_back({table + 4 * uint32_t(i), m_models[i]});
        PutAt<uint16_t>(bytes, kRecordBytes + kDesModelCount, uint16_t(m_models.size()));
        pointers.push_back({kRecordBytes + kDesModelTable, table});
    }
    if (!m_components.empty())
    {
        const uint32_t list = append(12 * uint32_t(m_components.size()));
        for (size_t i = 0; i < m_components.size(); ++i)
        {
            PutAt<uint32_t>(bytes, list + 12 * uint32_t(i), m_components[i].hash);
            pointers.push_back({list + 12 * uint32_t(i) + 4, m_components[i].nameAt});
            pointers.push_back({list + 12 * uint32_t(i) + 8, m_components[i].dataAt});
        }
        PutAt<uint32_t>(bytes, kRecordBytes + kDesComponentCount, uint32_t(m_components.size()));
        pointers.push_back({kRecordBytes + kDesComponentList, list});
    }
}

void ObjectWriter::AddTo(DrmBuilder& b, uint32_t id) const
{
    Bytes bytes = m_bytes;
    std::vector<std::pair<uint32_t, uint32_t>> pointers = m_pointers;
    Finish(bytes, pointers);
    PutAt<uint16_t>(bytes, kRecObjectId, uint16_t(id));
    for (const auto& p : m_pointers)
        if (p.first == kRecFamily)
            PutAt<uint16_t>(bytes, p.second, uint16_t(id));
    b.AddSection(m_name, {11, id, 1}, bytes);
    for (const auto& p : pointers)
        b.AddPointer(m_name, p.first, m_name, p.second);
}

Bytes ObjectWriter::BuildDrm(uint32_t id) const
{
    DrmBuilder b;
    AddTo(b, id);
    b.SetPrimary(m_name);
    return b.Build();
}

Bytes DrawableData(int32_t modelIndex, bool intoScene, bool staticScene)
{
    Bytes b(8, 0);
    PutAt<int32_t>(b, 0, modelIndex);
    b[4] = intoScene ? 1 : 0;
    b[5] = staticScene ? 1 : 0;
    return b;
}

std::string ObjectListText(const std::vector<std::pair<int32_t, std::string>>& entries, int32_t declared)
{
    std::string text = std::to_string(declared < 0 ? int32_t(entries.size()) : declared) + "\r\n";
    for (const auto& e : entries)
        text += std::to_string(e.first) + "," + e.second + "\r\n";
    return text;
}
} // namespace content
} // namespace kiv
