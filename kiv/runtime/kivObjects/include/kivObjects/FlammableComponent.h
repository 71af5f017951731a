#pragma once
// kiv::FlammableComponent: the engine side of an instance's ability to burn.
// It creates the game's flammable object (kiv::IFlammable) for its instance,
// keeps it alive, drives its per-frame update, forwards it two messages,
// makes its network counterpart on the host, and burns the model's bones one
// by one: a value per bone for the drawable and fire effects on bones as they
// pass the burn stages. Lives in "FlammableComponentArray" (300) at position 8
// of the component table; burn progress is not saved. Main thread only.

#include "kivObjects/ISavableComponent.h"

#include "kivMath/Vector3.h"

class Instance;

namespace kiv
{
class IFlammable;

// One burning bone.
struct FlammableBoneBurn
{
    int32 m_entryIndex; // the bone entry that named the bone, -1 for none
    float m_totalDuration;
    float m_remaining;
    int32 m_stage; // 0 done or excluded, 1..3 burning
    uint8 m_emitsEffects;
};

class FlammableComponent : public ISavableComponent
{
public:
    // Design data read by the component.
    enum DataField : uint32
    {
        kBonesAllowed = 108, // u8
        kDefaultBurnDef = 112, // i32, -1 none
        kBurnDefCount = 116, // u32
        kBurnDefs = 120, // 40-byte burn definitions
        kBurnDefBytes = 40,
    };
    enum Message : uint32
    {
        kMsgSpread = 0xB2D1CA46u,   // "evObjectFlammableSpread"
        kMsgObstacle = 0xC550512Au, // "evObjectPlannerObstacle"
    };

    FlammableComponent();
    ~FlammableComponent() override;

    void Init(Instance* instance, const void* data);
    // Resets the game's object, drops the listener, the data and the bone burns.
    void Release();
    void CreateDM() override;
    // -1 clears the burn definition; an index beyond the data's list is refused.
    void SelectBurnDefinition(int32 index);
    // Starts the burning of the model's bones (nothing while bones burn, or
    // when the data or definition forbid it); `context` goes to a cloth burn.
    void StartBurningBones(bool restricted, const void* context);
    void UpdateBurningBones(float seconds);
    void SetBoneBurnState(uint32 bone, int32 stage);
    // One frame: the bones by `frameStep` 30 Hz frames, then the game's update.
    void Process(float frameStep, const void* context);
    // The message handler of "flammableComponentMessageHandler": {id, argument}.
    void HandleMessage(uint32 id, uint32 argument);

    IFlammable* GetFlammable() const { return m_flammable; }
    Instance* GetInstance() const { return m_instance; }
    const void* GetData() const { return m_data; }
    const uint8* GetBurnDefinition() const { return m_burnDefinition; }
    int32 GetNumBurningBones() const { return m_bonesBurning ? m_boneCount : 0; }
    const FlammableBoneBurn* GetBoneBurn(uint32 bone) const
    {
        return m_bonesBurning && bone < uint32(m_boneCount) ? &m_boneBurns[bone] : nullptr;
    }
    const Vector3* GetBoneConstants() const { return m_boneConstants; }
    uint8 m_enabled;

private:
    static void OnMessage(uint64 userData, const void* payload, uint32 size);
    void CreateListener();
    void FreeBones();
    void StartBoneEffect(uint32 bone, uint32 effect);

    Vector3* m_boneConstants;
    IFlammable* m_flammable;
    const void* m_data;
    const uint8* m_burnDefinition;
    Instance* m_instance;
    void* m_listener;
    FlammableBoneBurn* m_boneBurns;
    int32 m_boneCount;
    bool m_bonesBurning;
};
} // namespace kiv
