#pragma once
// A scene entity: anything placed in the scene that visibility and lighting must
// know about. It carries a transform, a drawable, bounds and masks, and keeps
// itself registered with the sub-cells that contain it. Scene lights are
// entities too. Entities are made and destroyed through the scene.

#include "kivMath/Matrix.h"
#include "kivScene/SceneVolumes.h"
#include "kivSys/Array.h"

namespace kiv
{
class IDrawable;
class Scene;
class SceneCell;
class SceneCellGroup;
class SceneEntity;
class SceneLight;
class SceneSubCell;

// An entity's lighting cache: the irradiance last sampled at its position and
// the value the entity is drawn with, which the scene moves towards the
// sampled one frame by frame (Scene::UpdateEntityCaches).
struct SceneLightingCache
{
    enum : uint8
    {
        kValid = 1u << 0,
        kNeedsUpdate = 1u << 1,  // in the scene's cache update list
    };
    Vector3 m_samplePosition;   // FLT_MAX while invalid
    float m_current[6];         // colour r, g, b, w, then flags and weight
    float m_target[6];
    Vector3 m_coefficients[9];
    SceneEntity* m_pPrev;
    SceneEntity* m_pNext;
    uint8 m_flags;
};

// A batch of changes for ApplyProperties: the mask selects the fields.
struct SceneEntityProperties
{
    enum : uint32
    {
        kEnabled = 1u << 0,
        kDrawable = 1u << 1,
        kCellGroup = 1u << 2,
        kTransform = 1u << 3,
        kUpdateMode = 1u << 4,
        kBoundsFromDrawable = 1u << 5,  // bounds (and with them the world box) from the drawable
        kLodData = 1u << 6,             // draw-distance data from the drawable
    };
    uint32 m_mask = 0;
    bool m_enabled = true;
    IDrawable* m_pDrawable = nullptr;
    SceneCellGroup* m_pCellGroup = nullptr;
    Matrix m_transform;
    int32 m_updateMode = 2;
};

class SceneEntity
{
public:
    // Move states.
    enum UpdateMode : int32
    {
        kStatic = 0,
        kPosStatic = 1,
        kDynamic = 2,
    };
    enum : uint32
    {
        kFlagPrepareDraw = 1u << 0,    // the drawable is asked (PrepareDraw) before each view's draw
        kFlagClippable = 1u << 1,      // may be drawn clipped by a partition's clip plane
        kFlagFrustumCulled = 1u << 4,  // culled by the frustum alone, not through cells
    };

    SceneEntity(Scene* scene, bool isLight);
    virtual ~SceneEntity();
    SceneEntity(const SceneEntity&) = delete;
    SceneEntity& operator=(const SceneEntity&) = delete;

    // Destroys the entity (the scene forgets it).
    void Release();

    // Applies the fields the mask selects and refreshes the placement once when
    // the entity is enabled and anything that affects it changed (forced when
    // the enabled state or the cell group changed); returns whether it did. An
    // empty mask changes nothing.
    virtual bool ApplyProperties(const SceneEntityProperties& properties);

    virtual void SetTransform(const Matrix& matrix);
    const Matrix& GetTransform() const { return m_transform; }
    // The drawable must outlive the entity (it is told when the entity goes).
    void SetDrawable(IDrawable* drawable);
    IDrawable* GetDrawable() const { return m_pDrawable; }
    // Bounds from the drawable and the transform; refreshes the placement.
    void UpdateBounds();
    virtual void SetUpdateMode(int32 mode);
    int32 GetUpdateMode() const { return m_updateMode; }
    bool IsDynamic() const { return m_updateMode == kDynamic; }
    void SetFlags(uint32 set, uint32 clear);
    uint32 GetFlags() const { return m_flags; }
    virtual void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled != 0; }
    virtual void SetCellGroup(SceneCellGroup* group);
    SceneCellGroup* GetCellGroup() const { return m_pCellGroup; }
    Scene* GetScene() const { return m_pScene; }
    const BasicCullingVolume& GetBoundingVolume() const { return m_volume; }
    const char* GetName() const { return m_name; }
    // Tells the scene's mutation listener.
    virtual void SetName(const char* name);
    uint32 GetId() const { return m_id; }
    bool IsLight() const { return m_isLight != 0; }
    uint32 GetLightMask() const { return m_lightMask; }
    // The drawable's lighting flags (IDrawable.h), read when the drawable is set.
    uint32 GetLightingFlags() const { return m_lightingFlags; }

    // The irradiance at `position` through the entity's lighting cache, into
    // nine coefficient vectors: the scene is sampled when the position moved and
    // the cache is invalid or `keepValid` is false. False without lighting.
    bool GetLighting(const Vector3& position, bool keepValid, Vector3* coefficients);
    SceneLightingCache* GetLightingCache() const { return m_pLightingCache; }
    // The BSP cache sphere (centre, squared radius in w): while the bounds'
    // centre stays inside it, the entity's sub-cells cannot change.
    Vector3 GetCacheVector() const
    {
        return Vector3(m_cacheCentre.x, m_cacheCentre.y, m_cacheCentre.z, m_cacheRadiusSq);
    }
    // Region bits: the entity is drawn only when (bits AND the scene's region mask)
    // equals the region value.
    void SetRegionBits(uint32 bits) { m_regionBits = bits; }
    // LOD scale and bias applied to the distance before the draw-distance range is tested.
    void SetLodScaleBias(float scale, float bias)
    {
        m_lodScale = scale;
        m_lodBias = bias;
    }
    // The region and draw-distance test of a view (read on job threads).
    bool TestLodDistance(const struct SceneJobContext& context) const;
    // The distance the draw-distance test measures, scaled for the view.
    float GetLodDistance(const struct SceneJobContext& context) const;
    void SetLightMask(uint32 mask) { m_lightMask = mask; }
    void Relocate(const Vector3& offset);
    // Appends each distinct cell of the entity's sub-cells; returns the number added.
    uint32 CollectCells(Array<SceneCell*>& list);
    const Array<SceneSubCell*>& GetSubCells() const { return m_subCells; }

    // Placement (the scene calls these).
    void RefreshCells(bool force);
    // The sub-cell is being destroyed.
    void ForgetSubCell(SceneSubCell* subCell);

    // Whether the entity casts shadows of the lights that cast them.
    void SetCastsShadows(bool on);
    bool CastsShadows() const { return m_castsShadows; }
    // The lights that list this entity as a static shadow caster.
    const Array<SceneLight*>& GetShadowLights() const { return m_shadowLights; }
    // Leaves the caster lists of all its shadow lights.
    void LeaveShadowLights();
    void AddShadowLight(SceneLight* light) { m_shadowLights.push_back(light); }
    void RemoveShadowLight(SceneLight* light);

    // Per-view state (the scene's view code).
    uint8 m_seen;          // bit 0 listed visible, bit 1 in a light list, bit 2 listed shadow-only
    uint32 m_viewStamp;    // view the per-view lights belong to
    Array<SceneLight*> m_viewLights;
    Array<SceneLight*> m_viewShadowLights;  // lights whose shadow the entity casts this view
    uint32 m_index;        // position in the scene's entity list

protected:
    friend class Scene;
    void LeaveAllSubCells();
    // Bounds and draw-distance data from the drawable and the transform (no placement).
    void ComputeBounds();
    void WarnUnnamed() const;

    Scene* m_pScene;
    uint32 m_id;
    const char* m_name;
    uint8 m_isLight;
    uint8 m_enabled;
    int32 m_updateMode;
    uint32 m_flags;
    uint32 m_lightMask;
    Matrix m_transform;
    IDrawable* m_pDrawable;
    SceneCellGroup* m_pCellGroup;
    Array<SceneSubCell*> m_subCells;   // sorted by address
    BasicCullingVolume m_volume;
    Vector3 m_cacheCentre;             // BSP cache sphere: the sub-cells cannot change
    float m_cacheRadiusSq;             // while the volume's centre stays inside it
    Array<SceneLight*> m_shadowLights;
    bool m_castsShadows;
    bool m_useLodRange;
    bool m_lodToBounds;
    float m_lodMin;
    float m_lodMax;
    float m_lodScale;
    float m_lodBias;
    uint32 m_regionBits;
    SceneEntity* m_pPrevFrustum;
    SceneEntity* m_pNextFrustum;
    uint32 m_lightingFlags;
    SceneLightingCache* m_pLightingCache;
};
} // namespace kiv
