#pragma once
// kiv::ComponentObjectSys: turns an object's component list into live
// components. It owns the table of the 47 component type names (hashed,
// case-insensitive, each bound to one slot of the ComponentDataTable), the two
// ways an instance of a component object (family 3) or uber object (family 2)
// comes to life (birth from an object, introduction from an intro), the fixed
// component creation order, and the per-frame step of one such instance.
//
// Each component kind is created by its own subsystem: a subsystem that is
// built registers its creation function for its slot (SetCreator); a kind
// nobody registered is skipped, as is a creation that answers null (a full
// component array): the instance lives on without that component. The
// creation order is one table (GetCreationOrder). Main thread only.

#include "kivObjects/ObjectComponent.h"

#include "kivMath/Vector3.h"

struct Intro;

namespace kiv
{
struct Object;

// One entry of an object's component list (12 bytes in the design data).
struct ComponentListEntry
{
    uint32 m_hash;
    const char* m_name;
    const void* m_data;
};
static_assert(sizeof(ComponentListEntry) == 12, "component list entries are 12 bytes");

// Network side of a birth: kind 8 marks a replica, bit 1 asks for a network object.
struct NetBirthParams
{
    uint32 m_netHandle;
    uint8 m_kind;
};

class ComponentObjectSys
{
public:
    // Slots of the ComponentDataTable.
    enum Slot : uint32
    {
        kPhysical = 0,
        kProxy = 1,
        kDrawable = 2,
        kCloth = 3,
        kBendie = 4,
        kAnimated = 5,
        kIK = 6,
        kSound = 7,
        kBark = 8,
        kRagdoll = 9,
        kFlammable = 10,
        kHealth = 11,
        kPortable = 12,
        kSpawn = 13,
        kAiController = 14,
        kNpc = 15,
        kSquad = 16,
        kFX = 17,
        kWeapon = 18,
        kProjectile = 19,
        kCamera = 20,
        kDamage = 21,
        kDestructible = 22,
        kNamedValue = 23,
        kProjectileResponse = 24,
        kHardAccessory = 25,
        kMaterialSwap = 26,
        kInteract = 27,
        kSensible = 28,
        kSurvivalInstinct = 29,
        kAsymmetricSurvivalInstinct = 30,
        kAdrenalineMode = 31,
        kSeeThrough = 32,
        kDynamicMarkup = 33,
        kPhysicsJoint = 34,
        kGameSlot35 = 35,
        kInventory = 36,
        kInventoryMember = 37,
        kGameSlot38 = 38,
        kPingTool = 39,
        kSpatialAwareness = 40,
        kFlag = 41,
        kTeam = 42,
        kConsumable = 43,
        kNetSync = 44,
        kLoot = 45,
        kCharacterCustomization = 46,
        kSquib = 47,
        kScript = 48,
        kNumSlots = 49,
        // Creation steps without a slot of their own.
        kStepOldAnim = 0xF0,
        kStepScript = 0xF1,
        kStepSenses = 0xF2,
    };

    // The hash of a component type name as the tools write it.
    static uint32 HashComponentName(const char* name);
    // Builds the type table (lazily called by ResolveComponentData).
    static void Init();
    static bool IsInit();
    // The slot of a hash, or -1 for a type the code does not support.
    static int32 FindSlot(uint32 hash);
    // Fills `table` from the object's list: each entry's data goes to its
    // kind's slot (a later entry of a kind wins); an unknown hash is logged
    // with the object's name and ignored. `entries` may be null when count is 0.
    static void ResolveComponentData(ComponentDataTable& table, uint32 count, const ComponentListEntry* entries,
                                     const char* objectName);

    // Gives a fresh record its object (one reference), place, unique id and
    // core components (transform, stream, intro, hierarchy, collide, object).
    static void InitInstance(Instance* instance, Object* object, int32 modelIndex, uint32 uniqueId, Intro* intro,
                             const void* introData, const Vector3* position, const Vector3* rotation);
    // Creates the components named by the object component's table in the
    // fixed order.
    static void InitComponents(Instance* instance, bool startScript, bool isUberObject);
    static Instance* BirthInstance(Instance* source, Object* object, int32 unitId, const Vector3* position,
                                   const Vector3* rotation, uint32 uniqueId, const void* introData, bool startScript,
                                   const NetBirthParams* net);
    // Null when the intro is settled (unless forced), its object is missing
    // or still loading, modelview-only or faulty, or the table is full.
    static Instance* IntroduceInstance(Intro* intro, const Vector3* position, const Vector3* rotation, bool force,
                                       const NetBirthParams* net);
    static void UberInit(Instance* instance, const void* scriptData);
    static void ProcessInstance(Instance* instance, const MessageParams& frame);
    // Physics on and off. Enable gives an instance with physical data a rigid
    // body when the data ask for one (flag byte bit 1) and the caller allows
    // it, else none; Disable takes the rigid body away; Refresh enables again
    // as the physical data ask. Nothing without physical data.
    static void EnablePhysicalComponent(Instance* instance, bool allowRigidBody);
    static void DisablePhysicalComponent(Instance* instance);
    static void RefreshPhysicalComponent(Instance* instance);
    // Registers families 2 (uber object) and 3 (component object).
    static void RegisterFamilies();

    // Creation of one component kind from its design data (null data only for
    // the kinds whose step runs without data). Answers the component or null.
    typedef void* (*CreateFunc)(Instance* instance, const void* data);
    static void SetCreator(uint32 slotOrStep, CreateFunc create);
    // Runs the script step's creator for `instance` (nothing when none is
    // registered): the uber-object init starts the main instance's script
    // once its sections exist.
    static void StartScript(Instance* instance);
    // Observer of every creation step that ran (tests, statistics).
    typedef void (*CreationObserver)(Instance* instance, uint32 slotOrStep, void* component);
    static void SetCreationObserver(CreationObserver observer);

    struct CreationStep
    {
        uint8 m_step;       // 1..48
        uint8 m_slotOrStep; // a Slot, or kStepOldAnim / kStepScript / kStepSenses
    };
    // The creation order: `count` steps.
    static const CreationStep* GetCreationOrder(uint32& count);

    // Component-object query and message functions (family 3).
    static uint64 Query(Instance* instance, uint32 queryId);
    static uint32 Message(Instance* instance, uint32 messageId, uint32 data);
    // The places in the query and message orders of the components of other
    // subsystems; each registers its hook (null: none).
    enum QueryPlace : uint32
    {
        kQueryPortable,
        kQueryMultibodyClient,
        kQuerySecondPhysics,
        kQueryActionPlanner,
        kQueryNpc,
        kQuerySquad,
        kQueryProjectile, // the flammable component answers just before it
        kQueryWeapon,
        kQueryInteract,
        kQueryProxy,
        kQueryBreakable,
        kNumQueryHooks
    };
    enum MessagePlace : uint32
    {
        kMessagePortable,
        kMessageAiController,
        kMessageNpc,
        kMessageSquad,
        kMessageInventory,
        kMessageWeapon,
        kMessageMultibodyClient,
        kMessageSurvivalInstinct,
        kMessageSpatialAwareness,
        kMessageConsumable,
        kMessageNetSync,
        kNumMessageHooks
    };
    typedef uint64 (*QueryHook)(Instance* instance, uint32 queryId);
    typedef void (*MessageHook)(Instance* instance, uint32 messageId, uint32 data);
    static void SetQueryHook(QueryPlace place, QueryHook hook);
    static void SetMessageHook(MessagePlace place, MessageHook hook);

    // The level's fall-out height for the per-frame check.
    static void SetFallOutHeight(float height);
    static float GetFallOutHeight();
};
} // namespace kiv
