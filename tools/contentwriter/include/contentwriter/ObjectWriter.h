// Writer of object sections (".drm" files of object types) and of the object
// list "objectlist.txt". An object section is the 104-byte object record, its
// 232-byte design data, the family record, models with their segments and hit
// primitives, the component list with its hashed type names and each
// component's design data, all pointers relocated by the DRM builder.
//
//   kiv::content::ObjectWriter w("crate");
//   w.SetFamily(3);                                   // component object
//   w.AddModel({/*bones*/ 1, /*segments*/ 1});
//   w.AddComponent("DrawableComponent", DrawableData(0, true));
//   kiv::content::Bytes drm = w.BuildDrm(17);          // object id 17
#pragma once

#include "contentwriter/DataBlock.h"
#include "contentwriter/DrmBuilder.h"

#include <string>
#include <utility>
#include <vector>

namespace kiv
{
namespace content
{
// The hash the tools give a component type name (case-insensitive, chained
// over the empty scope, ":" and the name).
uint32_t ComponentTypeHash(const char* name);

// One hit primitive of a model (8 bytes in the model data).
struct HitPrimDesc
{
    uint8_t kind = 1;      // primitive type
    uint8_t id = 0;        // id within its type
    uint8_t material = 0;
    int8_t hprimId = -1;
    uint8_t shapeKind = 0;
    uint8_t flags = 1;     // bit 0 enabled, bits 1 and 2 the collision flags
};

// A model marker: a frame on one of the model's segments.
struct MarkerDesc
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    int32_t segment = 0;
    int32_t id = 0;
};

struct ObjectModelDesc
{
    uint32_t bones = 1;
    uint32_t segments = 1;
    // Per segment: pivot offset from the parent and the parent index (-1 root);
    // missing entries are (0, 0, 0) and i - 1.
    std::vector<std::vector<float>> pivots;
    std::vector<int32_t> parents;
    float scale = 1.0f;
    bool renderData = true;
    uint32_t hitPrims = 0; // 8-byte hit primitives, flag bit 0 set
    std::vector<HitPrimDesc> prims; // given primitives (instead of `hitPrims` plain ones)
    std::vector<uint16_t> burnBones; // the bones that burn (the model's burn-bone list)
    std::vector<MarkerDesc> markers;
};

class ObjectWriter
{
public:
    enum : uint32_t
    {
        kRecordBytes = 104,
        kDesignBytes = 232,
        kModelBytes = 116,
        kSegmentBytes = 64,
        kModelVersion = 0x04C20453,
    };

    explicit ObjectWriter(std::string name);

    // Family record {object id, family, tag}; `tag` other than 0xB00B makes a
    // damaged record. Without a call the object has none (family 0).
    void SetFamily(uint16_t family, uint16_t tag = 0xB00B);
    void SetFlags(uint32_t flags1, uint32_t flags2);
    void SetRadius(float radius);
    void SetTransformParams(int32_t first, int32_t second);
    // The design data's sound, IK, old-animation and script pointers point at
    // small blocks of these bytes.
    void SetSoundData(const Bytes& data);
    void SetScriptData(const Bytes& data);
    // The uber-object design data (family 2).
    uint32_t SetUberProp(const Bytes& data);
    uint32_t SetUberProp(const DataBlock& block);
    // Adds a model to the model table; answers its index.
    uint32_t AddModel(const ObjectModelDesc& model);
    // Adds a component list entry of `type` with its design data; answers the
    // data's offset in the section (for Point).
    uint32_t AddComponent(const std::string& type, const Bytes& data);
    uint32_t AddComponent(const std::string& type, const DataBlock& data);
    // An entry whose hash is given as is (unknown types, damaged lists).
    uint32_t AddComponentHash(uint32_t hash, const std::string& name, const Bytes& data);

    // Raw access for the data of components and uber objects: appends a block
    // (4-aligned) and answers its offset; Point makes the word at `at` point
    // to offset `to` of the section; Put writes bytes.
    uint32_t Append(const Bytes& data);
    uint32_t Append(const DataBlock& block);
    uint32_t AppendText(const std::string& text);
    void Point(uint32_t at, uint32_t to);
    void Put32(uint32_t at, uint32_t value);
    uint32_t DesignOffset(uint32_t field) const { return kRecordBytes + field; }

    // Adds the section (type 11, id) and its pointers to `b`.
    void AddTo(DrmBuilder& b, uint32_t id) const;
    // A file holding this object alone (primary section).
    Bytes BuildDrm(uint32_t id) const;
    const std::string& Name() const { return m_name; }

private:
    void Finish(Bytes& bytes, std::vector<std::pair<uint32_t, uint32_t>>& pointers) const;

    std::string m_name;
    Bytes m_bytes;
    std::vector<std::pair<uint32_t, uint32_t>> m_pointers;
    std::vector<uint32_t> m_models;
    struct Component
    {
        uint32_t hash;
        uint32_t nameAt;
        uint32_t dataAt;
    };
    std::vector<Component> m_components;
};

// Data of the component kinds the engine builds, as the tools write them.
// Drawable: i32 model index, then the two scene-insertion bytes.
Bytes DrawableData(int32_t modelIndex, bool intoScene, bool staticScene = false);

// "objectlist.txt": the line count (the number of entries unless given) and
// one "<id>,<name>" line per entry, lines ended by CR LF.
std::string ObjectListText(const std::vector<std::pair<int32_t, std::string>>& entries, int32_t declared = -1);
} // namespace content
} // namespace kiv
