#pragma once
// kiv::WorldLightManager: the world's one registry of placed lights. Every light
// (a loaded unit's light records, the dynamic lights) is a LightInstance
// registered under a small light id; the manager keeps each record's scene
// light, applies the global and unit light groups every frame (intensity,
// range, on/off fades), fades lights by camera distance, keeps each unit's sun
// and tells notifiers and converters of every change. It also holds the light
// groups (17 global groups and the groups of each loaded unit) and writes and
// restores the per-unit light save data. The scene layer drives it. It is the
// resource module's light manager (kivResource/LightManager.h): created, it
// registers itself there, so light live edits reach it. Main thread only.

#include "kivMath/Vector3.h"
#include "kivResource/LightManager.h"
#include "kivSys/Array.h"
#include "kivSys/Types.h"
#include "kivWorld/light/LightInstance.h"

namespace kiv
{
struct StreamUnit;
struct SavedBlock;
struct UnitLightGroup;
class SceneCellGroup;
class SceneLight;

// Listener of the light registry. Must be removed before it dies.
class ILightNotifier
{
public:
    ILightNotifier() : m_pPrev(nullptr), m_pNext(nullptr) {}
    virtual ~ILightNotifier();
    virtual int32 ShouldSkipLight(LightInstance* light)
    {
        KIV_UNUSED(light);
        return 0;
    }
    virtual void OnLightAdded(LightInstance* light) { KIV_UNUSED(light); }
    virtual void OnLightRemoved(LightInstance* light) { KIV_UNUSED(light); }
    virtual int32 ShouldRemoveFromScene(LightInstance* light)
    {
        KIV_UNUSED(light);
        return 0;
    }
    virtual int32 ShouldSkipMove(LightInstance* light, const Vector3& delta)
    {
        KIV_UNUSED(light);
        KIV_UNUSED(delta);
        return 0;
    }
    virtual void OnUpdate() {}

    ILightNotifier* m_pPrev;
    ILightNotifier* m_pNext;
};

// Converter of scene-light descriptors (none is registered by the engine).
class ILightConverter
{
public:
    ILightConverter() : m_pPrev(nullptr), m_pNext(nullptr) {}
    virtual ~ILightConverter();
    virtual void ConvertLight(LightInstance* light, const void* source) = 0;
    virtual void ConvertSceneLight(SceneLight* sceneLight, const LightInstance* light) = 0;

    ILightConverter* m_pPrev;
    ILightConverter* m_pNext;
};

// A value that moves linearly from its start to its target over a time.
struct LightBlend
{
    float start = 1.0f;
    float target = 1.0f;
    int32 ease = 0;
    float t = 1.0f;
    float duration = 0.0f;
    float rate = 0.0f;

    float Current() const { return start + (target - start) * t; }
    // A positive time blends from the current value; otherwise the value jumps.
    void Set(float value, float time);
    void Advance(float dt);
    bool Finished() const { return t == 1.0f; }
};

struct GlobalLightGroup
{
    LightBlend intensity;
    LightBlend range;
    LightBlend enable;
    bool enabled = true;
};

struct UnitLightGroupRef
{
    uint16 unitId;
    uint8 index;
};

// The per-unit light data block (save-area kind 19): header, unit id, count,
// 16-byte entries.
struct LightSaveEntry
{
    enum Kind : uint32
    {
        kUnitLight = 0,
        kUnitLightGroup = 1,
        kGlobalLightGroup = 2,
    };
    uint32 kind;
    uint16 index;
    uint8 enabled;
    uint8 reserved;
    float intensity;
    float rangeScale;
};
static_assert(sizeof(LightSaveEntry) == 16, "light save entry");

class WorldLightManager : public LightManager
{
public:
    enum : uint32
    {
        kNumGlobalGroups = 18,
        kInitialCapacity = 1024,
        kMaxDynamicName = 32,
    };

    static void Create();
    static void Destroy();
    static WorldLightManager* Get();

    // Live edits of light records (the resource module's light manager).
    void AddLight(void* instance, const void* properties) override;
    void RemoveLight(void* instance) override;
    void LightInstanceChanged(void* instance) override;

    // --- The registry
    int32 AddLight(LightInstance* light, bool copy);
    LightInstance* GetLight(int32 id) const;
    void RemoveLight(int32 id);
    void UpdateLight(int32 id);
    void MoveLight(LightInstance* light, const Vector3& delta);
    void DestroySceneLight(LightInstance* light);
    void ApplySceneLightProperties(LightInstance* light, SceneCellGroup* cellGroup);
    void ResetAllLightDefaults();
    void SetColourScale(uint32 index, const float* rgba);
    uint32 GetNumRegistered() const;

    void AddNotifier(ILightNotifier* notifier);
    void RemoveNotifier(ILightNotifier* notifier);
    void AddConverter(ILightConverter* converter);
    void RemoveConverter(ILightConverter* converter);
    ILightNotifier* GetFirstNotifier() const { return m_pFirstNotifier; }

    // --- Units (the scene layer's calling order)
    int32 AddUnitLight(LightInstance* light, StreamUnit* unit);
    // Groups, then the unit's lights (those of layer-driven light groups are
    // left to the stream layers), then the saved light data.
    void OnUnitStreamIn(StreamUnit* unit);
    void OnUnitStreamOut(StreamUnit* unit);
    // A stream layer of the unit went on or off: the lights of the unit light
    // groups whose lights that layer adds and removes.
    void OnStreamLayerLights(StreamUnit* unit, int32 layer, bool activate);
    void MoveUnitLights(StreamUnit* unit, const Vector3& delta);
    // Every registered light (the whole scene moved).
    void MoveAllLights(const Vector3& delta);

    // --- Sun
    bool GetSunLightProps(StreamUnit* unit, SunLightProps* out, bool fallBackToOutgoing) const;
    bool GetOutgoingSunLightProps(StreamUnit* unit, SunLightProps* out) const;
    SceneLight* GetCurrentSun() const { return m_currentSun; }

    // --- Per frame
    void Update(float dt);
    void UpdateLights(const Vector3& viewPosition);
    void SelectSunLight(int32 unitId);

    // --- Global light groups
    void SetGlobalLightGroupEnabled(uint32 index, bool enabled, float time);
    void SetGlobalLightGroupIntensity(uint32 index, float value, float time);
    void SetGlobalLightGroupRange(uint32 index, float value, float time);
    void ResetGlobalLightGroup(uint32 index, float time);
    void ResetAllGlobalLightGroups(float time);
    bool IsGlobalLightGroupEnabled(uint32 index) const;
    bool IsGlobalLightGroupFadingOut(uint32 index) const;
    float GetGlobalLightGroupIntensity(uint32 index) const;
    float GetGlobalLightGroupRange(uint32 index) const;
    float GetGlobalLightGroupFade(uint32 index) const;

    // --- Unit light groups
    void AddUnitLightGroups(StreamUnit* unit);
    void RemoveUnitLightGroups(StreamUnit* unit);
    void UpdateUnitLightGroups(float dt);
    void EnableUnitLightGroup(UnitLightGroupRef ref, bool enabled, float time);
    void SetLightGroupIntensity(UnitLightGroupRef ref, float value, float time);
    void SetLightGroupRange(UnitLightGroupRef ref, float value, float time);
    void ResetUnitLightGroup(UnitLightGroupRef ref, float time);
    void ResetAllUnitLightGroups(float time);
    bool IsUnitLightGroupFadingOut(UnitLightGroupRef ref) const;
    void ResetLightGroups();
    bool IsUnitLightGroupActive(UnitLightGroupRef ref) const;
    float GetUnitLightGroupIntensity(UnitLightGroupRef ref) const;
    float GetUnitLightGroupRange(UnitLightGroupRef ref) const;
    float GetUnitLightGroupFade(UnitLightGroupRef ref) const;
    bool IsUnitLightGroupStreamDriven(UnitLightGroupRef ref) const;
    bool IsUnitLightGroupDrivenByLayer(UnitLightGroupRef ref, int32 layerIndex, const StreamUnit* unit) const;
    const char* GetUnitLightGroupName(UnitLightGroupRef ref) const;
    uint32 GetNumUnitGroupStates() const { return m_unitGroups.size(); }

    // --- Light save data
    uint32 GetUnitLightDataForSave(int32 unitId, LightSaveEntry* entries);
    uint32 GetUnitLightDataSaveSize(int32 unitId);
    void FillUnitLightSaveBlock(SavedBlock* block, int32 unitId);
    void RestoreSavedUnitLightData(const SavedBlock* block);
    // Refreshes the kind-19 block of every loaded unit in the working save area
    // (kept as they are while a cinematic plays).
    void SaveAllUnitLightData();

    // The world's state the manager reads (null queries answer false).
    typedef bool (*Query)();
    static void SetCinematicQuery(Query playing);
    static void SetNetworkedGameQuery(Query networked);

private:
    struct Slot
    {
        LightInstance* instance;
        int32 word; // owned flag while used, next free slot while free
    };
    struct UnitGroupState
    {
        LightBlend intensity;
        LightBlend range;
        LightBlend enable;
        uint32 unitId;
        uint8 index;
    };

    WorldLightManager();
    ~WorldLightManager() override;
    void CreateSceneLight(LightInstance* light);
    bool IsLightOn(const LightInstance* light) const;
    float DistanceFadeFactor(const LightInstance* light, const Vector3& view, bool* on) const;
    void UpdateSunLights(StreamUnit* unit, bool cinematic);
    const UnitLightGroup* FindUnitGroupEntry(UnitLightGroupRef ref) const;
    UnitGroupState* FirstUnitGroupState(UnitLightGroupRef ref);
    const UnitGroupState* FirstUnitGroupState(UnitLightGroupRef ref) const;
    void UpdateGlobalLightGroups(float dt);
    bool IsGroupFadingOutForLight(const LightInstance* light) const;

    Array<Slot> m_lights;
    int32 m_freeHead;
    uint32 m_registered;
    ILightNotifier* m_pFirstNotifier;
    ILightNotifier* m_pLastNotifier;
    ILightConverter* m_pFirstConverter;
    ILightConverter* m_pLastConverter;
    float m_colourScale[2][4];
    GlobalLightGroup m_globalGroups[kNumGlobalGroups];
    Array<UnitGroupState> m_unitGroups; // newest last
    SceneLight* m_currentSun;
};
} // namespace kiv
