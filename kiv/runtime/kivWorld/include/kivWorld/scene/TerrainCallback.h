#pragma once
// The world's answers to the scene about terrain (kivScene/SceneTerrainCallback.h):
// whether and how a terrain instance of a unit's terrain group is drawn, the
// surface of a water group, and its materials; the per-frame water distortion
// buffers gameplay fills; and the terrain utilities: blending between
// neighbouring units by the distance to their stream portals, shadow-split
// distances, terrain groups riding on moving instances, and the names of
// terrain groups. Main thread (the callback runs while the scene prepares
// terrain for drawing).

#include "kivMath/Vector3.h"
#include "kivScene/SceneTerrainCallback.h"

class Instance;

namespace kiv
{
struct StreamUnit;
struct TerrainGroup;

class TerrainCallback : public ISceneTerrainCallback
{
public:
    bool PrepareTerrainInstance(TerrainRenderInstance* instance, TerrainRenderParams* params) override;
    // Always true; the surface is made on first use and updated after that.
    bool PrepareWater(TerrainRenderInstance* instance) override;
    void SetupMaterials(TerrainRenderInstance* instance) override;

    // The one callback the scene layer hands the scene.
    static TerrainCallback& Get();

    // The water volume of the instance born from a unit's intro (null: none).
    typedef bool (*WaterVolumeQuery)(Instance* instance, Vector3* centre, Vector3* halfExtents);
    static void SetWaterVolumeQuery(WaterVolumeQuery query);
    // A material by its id in the material section (null: none).
    typedef const void* (*MaterialLookup)(uint32 materialId);
    static void SetMaterialLookup(MaterialLookup lookup);
};

// Water distortion of the frame: 128 points and 300 line segments at most
// (more are reported and dropped); ClearDistortion empties both.
enum : uint32
{
    kMaxDistortionPoints = 128,
    kMaxDistortionSegments = 300,
};
void AddDistortionPoint(const Vector3& point, float strength);
void AddDistortionLineSegment(const Vector3& start, float startStrength, const Vector3& end, float endStrength);
// Four floats per point (x, y, z, strength); eight per segment.
uint32 GetDistortionPoints(const float** out);
uint32 GetDistortionLineSegments(const float** out);
void ClearDistortion();

// Every unit's blend weight for the instance's position: 1 for the instance's
// unit, plus for each neighbour through a stream portal within the portal's
// blend distance; then all normalised. Answers the instance's unit.
StreamUnit* ComputeUnitBlendWeights(Instance* instance);
// Absolute values as they are; otherwise a fraction of `far` (capped at 1; a
// value above 250 is reported).
float ComputePSSMDistance(float value, float far, bool isAbsolute);
// Terrain groups attached to an instance follow it (both vectors move by the
// instance's move of the frame; the terrain's moved bit is set).
void UpdateAttachedTerrainGroups(StreamUnit* unit);
// Points on an edge count as inside.
bool PointInTriangle2D(float px, float py, float ax, float ay, float bx, float by, float cx, float cy);
// The 2D test in the two coordinates left after dropping the normal's dominant axis.
bool PointInTriangle3D(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal);
// The group's name from "<level folder>\terraingroup.ids" (its id in decimal without the map).
void GetTerrainGroupName(const TerrainGroup* group, char* out, uint32 capacity);
} // namespace kiv
