#pragma once
// A scene light: a scene entity that also owns a render light, keeps its volume
// in step with its transform and range, and registers itself with the cells it
// reaches. A static light ("Static" or "PosStatic") is registered with the cells
// its walk through open portals reaches whenever it changes; a dynamic light is
// walked again in every view.

#include "kivScene/SceneEntity.h"

namespace kiv
{
struct RenderLight;

class ISceneTraceListener;
class OcclusionTree;

class SceneLight : public SceneEntity
{
public:
    enum Type : int32
    {
        kPoint = 0,
        kCone = 1,
        kDirectional = 2,
        kDirectionalVariant = 6,
    };
    enum ViewFlags : uint8
    {
        kViewActive = 1u << 0,
        kViewListed = 1u << 1,
        kViewReaches = 1u << 2,
        kViewShadowTest = 1u << 3,  // has a shadow volume this view
    };

    SceneLight(Scene* scene, int32 type, float range);
    ~SceneLight() override;

    // The entity's changes, then a forced re-placement when anything changed.
    bool ApplyProperties(const SceneEntityProperties& properties) override;
    void SetTransform(const Matrix& matrix) override;
    void SetEnabled(bool on) override;
    void SetUpdateMode(int32 mode) override;
    void SetCellGroup(SceneCellGroup* group) override;
    // Also names the render light.
    void SetName(const char* name) override;

    void SetRange(float range);
    // Whether the light casts shadows; a change re-places the light.
    void SetCastShadows(bool on);
    // Casts shadows now: asked for and, with shadow fading, within the far distance.
    bool CastsShadows() const { return m_castsShadows && m_shadowInRangeFar; }
    // Static shadow casters: static entities in the cells the light is registered with.
    const Array<SceneEntity*>& GetShadowCasters() const { return m_casters; }
    void AddShadowCaster(SceneEntity* entity);
    void RemoveShadowCaster(SceneEntity* entity);
    // Cone lights: far radius = range x first factor + second, near radius = second.
    void SetConeFactors(float first, float second);
    float GetConeFactor(uint32 i) const { return m_coneFactors[i & 1]; }
    float GetRange() const { return m_range; }
    int32 GetType() const { return m_type; }
    bool IsSun() const { return m_type == kDirectional; }
    // A light that uses trees reaches cells narrowed by the portals it goes
    // through and shadowed by their occluders (point and cone lights).
    void SetUsesTrees(bool on);
    bool UsesTrees() const { return m_usesTrees && !IsInfinite(); }
    // A light that culls objects gathers its static shadow casters and lights
    // the terrain groups of its cells (bits per node); a change re-places it.
    void SetCullingObjects(bool on);
    bool IsCullingObjects() const { return m_cullingObjects; }
    // Forward lights light dynamic entities and take the forward slots of cells.
    bool IsForward() const { return m_forward; }
    void SetForward(bool on) { m_forward = on; }
    bool IsInfinite() const { return m_volume.GetType() == CullingVolumeType::Infinite; }
    const BasicCullingVolume& GetVolume() const { return m_volume; }
    RenderLight* GetRenderLight() const { return m_pRenderLight; }
    uint32 GetShadowMask() const { return m_shadowMask; }
    void SetShadowMask(uint32 mask) { m_shadowMask = mask; }
    // The cell the light is placed in regardless of its position (null: none);
    // with mode 2 it is the home cell on forced updates, without placement.
    void SetFixedCell(SceneCell* cell);
    SceneCell* GetFixedCell() const { return m_pFixedCell; }
    void SetFixedCellMode(int32 mode) { m_fixedCellMode = mode; }
    int32 GetFixedCellMode() const { return m_fixedCellMode; }
    // Stored for the owner.
    void SetFixedCellParams(int32 a, int32 b)
    {
        m_fixedCellParams[0] = a;
        m_fixedCellParams[1] = b;
    }
    void GetFixedCellParams(int32* a, int32* b) const
    {
        *a = m_fixedCellParams[0];
        *b = m_fixedCellParams[1];
    }
    // Shadows switched by distance: within `nearDistance` of a point the shadow
    // is at full strength, beyond `farDistance` the light casts none. The
    // render light is told; UpdateShadowFade measures (static lights only).
    void SetShadowFade(bool on, float nearDistance, float farDistance);
    void UpdateShadowFade(const Vector3& point);
    bool IsShadowInNearRange() const { return m_shadowInRangeNear; }
    bool IsShadowInFarRange() const { return m_shadowInRangeFar; }
    // Lets the light cast dynamic shadows in a view (with casts-shadows and a
    // type other than directional).
    void SetShadowsAllowed(bool on) { m_shadowsAllowed = on; }
    bool CastsDynamicShadows() const { return m_shadowsAllowed && m_castsShadows && !IsSun() && m_type != kDirectionalVariant; }
    SceneCell* GetHomeCell() const { return m_pHomeCell; }
    SceneCell* GetAlternativeCell() const { return m_pAltCell; }
    const Array<SceneCell*>& GetCells() const { return m_cells; }
    // Whether the light may enter the cell on its walks.
    bool MayEnter(const SceneCell* cell) const;

    // Re-places the light: volume, home cell and the cells it is registered in.
    void UpdateCells(bool force);
    // The cell is being destroyed.
    void ForgetCell(SceneCell* cell);
    void SetHomeCells(SceneCell* home, SceneCell* alternative);
    // Registers the light with the cell (both lists).
    void AddCell(SceneCell* cell, const OcclusionTree* tree = nullptr);
    // Traces the light's next walk (SceneDebug.h); the listener usually removes itself at End.
    void SetTraceListener(ISceneTraceListener* listener) { m_pTraceListener = listener; }
    ISceneTraceListener* GetTraceListener() const { return m_pTraceListener; }

    int32 m_lightIndex;
    uint8 m_viewFlags;
    uint32 m_viewStamp;
    uint32 m_viewLightMask;   // light mask AND the scene's filter, this view
    uint32 m_viewShadowMask;
    const struct PackedConvexHull* m_pViewShadowHull;  // this view's shadow volume, or null
    SceneLight* m_pNextFlush;  // the scene's flush list
    bool m_onFlushList;

private:
    void RebuildVolume();
    void UnregisterAll();
    void RegisterWalk(SceneCell* cell, Array<SceneCell*>& path, SceneCell* from, uint32 portal, bool omni,
                      OcclusionTree* tree);
    void FreeTrees();

    int32 m_type;
    float m_range;
    float m_coneFactors[2];
    uint32 m_shadowMask;
    RenderLight* m_pRenderLight;
    SceneCell* m_pFixedCell;
    int32 m_fixedCellMode;
    int32 m_fixedCellParams[2];
    bool m_shadowsAllowed;
    bool m_cullingObjects;
    bool m_shadowFadeOn;
    bool m_shadowInRangeNear;
    bool m_shadowInRangeFar;
    float m_shadowFadeNear;
    float m_shadowFadeFar;
    SceneCell* m_pHomeCell;
    SceneCell* m_pAltCell;
    Array<SceneCell*> m_cells;
    ISceneTraceListener* m_pTraceListener;
    bool m_forward;
    bool m_castsShadows;
    bool m_usesTrees;
    enum : uint32
    {
        kMaxWalkCells = 1024,  // cell visits of one registration walk with trees
    };
    uint32 m_walkBudget;
    Array<SceneEntity*> m_casters;
    Array<OcclusionTree*> m_trees;  // made by the registration walk; the cells' entries point at them
};
} // namespace kiv
