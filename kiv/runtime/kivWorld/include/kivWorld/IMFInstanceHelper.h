#pragma once
// IMFInstanceHelper: the per-reference work of every path that brings a
// unit's IMF reference (placed model) to life: its collision mesh instances
// (made, released, moved with the unit), the LOD scale and offset composed
// through nested references, the material overrides that follow the active
// stream layers, the LOD fade of a nested reference for a camera, and small
// queries. The IMF data themselves are the renderer's; until it provides
// them, a look-up installed here answers by IMF id (ImfData). Main thread.

#include "kivWorld/unit/WorldData.h"

#include "kivCollide/CollisionMesh.h"
#include "kivMath/Matrix.h"

namespace kiv
{
class RenderModelInstance;
struct StreamUnit;

enum ImfType : uint32
{
    IMFType_None = 0,
    IMFType_TerrainInstance = 1,       // shared terrain of the unit's scene side
    IMFType_ModelInstance = 2,         // a model instance drawn as an entity of its own
    IMFType_HierarchyTreeInstance = 3, // batched into an IMF tree
};

// What the helper reads of an IMF: its type and name, its collision meshes
// and its LOD ranges (fade-in start and end, fade-out start and end, and the
// fade-out partner index, -1 for the same LOD).
struct ImfData
{
    struct CollisionMeshRef
    {
        const CollisionMesh* m_mesh;
        int32 m_materialId; // -1: the default material
        float m_min[3];     // the mesh's bounds
        float m_max[3];
    };
    struct LodRange
    {
        float m_fadeInStart;
        float m_fadeInEnd;
        float m_fadeOutStart;
        float m_fadeOutEnd;
        int32 m_fadeOutPartner;
    };
    uint32 m_type;
    const char* m_name;
    uint32 m_numCollisionMeshes;
    const CollisionMeshRef* m_collisionMeshes;
    uint32 m_numLods;
    const LodRange* m_lods;
};

// One collision mesh instance of a reference.
struct ImfMeshInstance
{
    CollisionMeshInstance m_instance;
    float m_min[4];
    float m_max[4];
    int32 m_material;
};

namespace IMFInstanceHelper
{
enum
{
    kMaxNesting = 64,
    kDefaultMaterial = 0,
};
enum RefFlag : uint8
{
    kNoImfData = 1u << 0,
    kExterior = 1u << 1,
    kLodFlag = 1u << 2,
    kSecondDrawFlag = 1u << 3,
    kNoCollision = 1u << 4,
    kTerrainMaterial = 1u << 6,
};

typedef const ImfData* (*ImfLookup)(uint32 imfId);
void SetImfLookup(ImfLookup lookup);
// The unit terrain's material of an index (-1: none).
typedef int32 (*TerrainMaterialLookup)(const StreamUnit* unit, int32 index);
void SetTerrainMaterialLookup(TerrainMaterialLookup lookup);
// The material of an id in the material section (-1: not found).
typedef int32 (*MaterialLookup)(int32 materialId);
void SetMaterialLookup(MaterialLookup lookup);

const ImfData* GetImf(const ImfRef* ref);
uint32 GetStaticImfType(const ImfRef* ref);

// The mesh instances of a reference (the `imfHasCollisionMesh` bit follows).
void CreateMeshInstances(StreamUnit* unit, ImfRef* ref);
void EnsureMeshInstances(StreamUnit* unit, ImfRef* ref);
void ReleaseMeshInstances(StreamUnit* unit, ImfRef* ref);
void ReleaseMeshInstancesIfAny(StreamUnit* unit, ImfRef* ref);
// Moves every mesh instance of the unit's references by `offset`.
void OffsetMeshInstances(StreamUnit* unit, const Vector3& offset);
// The null-terminated mesh instance list of a reference.
ImfMeshInstance* const* GetMeshInstances(const ImfRef* ref);

// Scale and offset through the chain of nested references; false (reported)
// for a chain deeper than kMaxNesting.
bool ComposeLodScaleOffset(float& scale, float& offset, const ImfRef* ref, float givenScale, float givenOffset);
void SetupRenderModelInstance(RenderModelInstance* rmi, const ImfRef* ref, const StreamUnit* unit, bool isNew);
// The fade of the chain for a camera at `camera`, the innermost level drawing
// LOD `lodIndex`: 0 invisible, negative while fading out.
float GetNestedLodFade(const ImfRef* ref, const StreamUnit* unit, const Vector3* camera, int32 lodIndex);
// The renderer's mapping of LOD distances (identity unless installed).
typedef float (*LodDistanceScaling)(float distance);
void SetLodDistanceScaling(LodDistanceScaling scaling);

Vector3 GetStreamUnitTranslation(const StreamUnit* unit);
void GetWorldTransform(Matrix& out, const ImfRef* ref, const StreamUnit* unit, bool useSecond, bool addUnitOrigin);
bool IsDynamicLod(const ImfRef* ref, uint32 rmiFlags);
} // namespace IMFInstanceHelper
} // namespace kiv
