#pragma once
// Instance: one live thing of the world (player, character, prop, trigger,
// effects owner). Records come from the instance table of InstanceManager
// (kMaxInstances of them); components live beside the record in per-kind
// component arrays and are reached three ways: a member for the kinds almost
// everyone asks for, a sorted {kind, pointer} list for the rare kinds, and the
// slot's row of the component table (40 positions). Hold instances by
// kiv::InstanceHandle across frames, never by pointer: records are reused.
// Main thread only (skeleton jobs read records the main thread leaves alone).

#include "kivSys/InstanceHandle.h"
#include "kivObjects/ObjectConfig.h"

#include "kivMath/Matrix.h"
#include "kivSys/Array.h"

namespace kiv
{
struct NetBirthParams;
struct IntroSplineData;
class BallisticComponent;
class CollideComponent;
class HierarchyComponent;
class InstanceDrawable;
class IntroComponent;
class MeshComponent;
class ObjectComponent;
class StreamComponent;
class TransformComponent;
class UserDataComponent;
struct Object;
} // namespace kiv

struct Intro;

class Instance
{
public:
    typedef kiv::uint8 uint8;
    typedef kiv::uint16 uint16;
    typedef kiv::int16 int16;
    typedef kiv::uint32 uint32;
    typedef kiv::int32 int32;
    typedef kiv::uint64 uint64;

    // Kinds of the members and of the sorted component list.
    enum ComponentKind
    {
        kGameObjectComponent = 0,
        kSplineComponent = 3,
        kMiniInstanceComponent = 4,
        kModifiableComponent = 5,
        kBallisticComponent = 6,
        kUserDataComponent = 7,
        kFXTriggerComponent = 8,
        kMarkupComponent = 9,
        kSoftBodyComponent = 10,
        kGameComponent = 11,
        kGameFlagComponent = 12,
        kAnimComponent = 14,
        kTriggerComponent = 15,
        kSoftAccessoryComponent = 16,
    };

    // Instance flags (`flags`).
    enum Flag : uint16
    {
        kFlagRemovalRequested = 0x0001,
        kFlagIntroMark = 0x0004,
        kFlagAlwaysProcess = 0x0008,
        kFlagAnimationHalted = 0x0010,
        kFlagDeactivated = 0x0040,
        kFlagTransformsBuilt = 0x0080,
        kFlagUberMain = 0x0100,
        kFlagUberSection = 0x0200,
        kFlagPlayer = 0x0400,
        kFlagNpc = 0x0800,
        kFlagPhysicsDriven = 0x1000,
        kFlagHeld = 0x2000,
        kFlagGame = 0x4000,
        kFlagIntroSaved = 0x8000,
    };

    // Positions of the component table row.
    enum TablePos
    {
        kPosAiController = 0,
        kPosObject = 1,
        kPosCloth = 3,
        kPosCollide = 4,
        kPosDrawable = 5,
        kPosFX = 7,
        kPosFlammable = 8,
        kPosHealth = 9,
        kPosHierarchy = 10,
        kPosIK = 11,
        kPosIntro = 12,
        kPosMarkup = 13,
        kPosMesh = 14,
        kPosNpc = 15,
        kPosPortable = 16,
        kPosProjectile = 17,
        kPosRigidbody = 18,
        kPosRagdoll = 19,
        kPosScript = 20,
        kPosSound = 21,
        kPosBark = 22,
        kPosSpawn = 23,
        kPosStream = 24,
        kPosTransform = 25,
        kPosWeapon = 26,
        kPosPhysics = 27,
        kPosDamage = 28,
        kPosDestructible = 29,
        kPosHardAccessory = 30,
        kPosNamedValue = 31,
        kPosImpale = 32,
        kPosMaterialSwap = 33,
        kPosInteract = 34,
        kPosPhysicsJoint = 35,
        kPosProxy = 36,
        kPosCapabilities = 37,
        kPosCamera = 38,
        kPosLoot = 39,
    };

    struct ComponentEntry
    {
        int32 m_kind;
        void* m_component;
    };

    kiv::Vector3 position;
    kiv::Vector3 oldPosition;
    kiv::Vector3 rotation; // Euler x, y, z in radians
    kiv::Vector3 oldRotation;
    kiv::Object* object;
    uint32 introUniqueID;
    int32 birthSerial;
    kiv::InstanceHandle handle;
    float radius;
    int16 objectSubID;
    uint16 flags;
    Instance* parent; // an uber-object section's main instance
    const void* data; // the object's family record
    Instance* source; // the instance this one was born from
    void* m_scriptObject;
    uint32 windCell[2];
    uint32 netHandle;
    void** componentTable; // this slot's row of kComponentTableSize positions
    void* m_splineComponent;
    kiv::Vector3 scale; // model scale at birth (the transform's scale)
    kiv::Array<ComponentEntry> m_components;
    void* m_modifiableComponent;
    kiv::BallisticComponent* m_ballisticComponent;
    kiv::UserDataComponent* m_userDataComponent;
    void* m_markupComponent;
    void* m_softBodyComponent;
    void* m_gameFlagComponent;
    void* m_gameComponent;
    char name[128]; // last: the per-frame pass reads the fields above it

    // The record's own handle (the same as `handle`).
    kiv::InstanceHandle GetHandle() const { return handle; }
    const char* GetName() const { return name; }
    // Forms the name: "<intro>|<object>" for an instance with an intro, else
    // "<object>:<birthSerial>"; at most 127 characters.
    void SetName();
    void SetName(const char* text);

    // Removal requested on this instance or its parent, and not held.
    bool IsBeingRemoved() const;
    bool IsHeld() const;
    void ToggleHeld();
    void ClearHeld();

    // Member kinds store into their member (asserting it was empty); other
    // kinds enter the sorted list (one entry per kind; a second add replaces it).
    void AddComponent(int32 kind, void* component);
    void* GetComponent(int32 kind) const;
    // The component of the kind, forgotten by the instance (null when none).
    void* RemoveComponent(int32 kind);

    // The slot's component table entry at `pos` (null when empty).
    void* GetTableEntry(int32 pos) const { return componentTable ? componentTable[pos] : nullptr; }
    void SetTableEntry(int32 pos, void* component)
    {
        if (componentTable)
            componentTable[pos] = component;
    }

    // Components of the dense arrays, resolved through the instance's handle.
    kiv::ObjectComponent* GetObjectComponent() const;
    kiv::TransformComponent* GetTransformComponent() const;
    kiv::StreamComponent* GetStreamComponent() const;
    kiv::IntroComponent* GetIntroComponent() const;
    kiv::HierarchyComponent* GetHierarchyComponent() const;
    kiv::InstanceDrawable* GetDrawableComponent() const;
    kiv::MeshComponent* GetMeshComponent() const;
    kiv::CollideComponent* GetCollideComponent() const;

    // Asks the instance's object type (its object component's query function);
    // 0 without one.
    static uint64 Query(Instance* instance, uint32 queryId);
    // Sends a message to the object type: 0xFFFF for an instance being
    // removed, otherwise activates it and answers the message function's
    // result (0 without one).
    static uint32 Post(Instance* instance, uint32 messageId, uint32 data);
    // The default answers for object types without their own.
    static uint64 DefaultQuery(Instance* instance, uint32 queryId);
    // Clears the deactivated flag (when set), optionally posting the
    // reactivate message, and re-enables collision.
    static void Activate(Instance* instance, bool sendEvent);
    static void Deactivate(Instance* instance, bool sendEvent);
    // Requests removal (once; nothing when the parent is being removed).
    static bool QueueForRemoval(Instance* instance);
    // Marks the object component killed, then requests removal.
    static void Kill(Instance* instance);
    // No network object, or the network object is the local master copy.
    static bool IsNetMaster(const Instance* instance);
    // The object data of the instance or of a hierarchy ancestor has bit 3
    // of its first flag word (exempt from the fall-out check).
    static bool HasExemptAncestor(const Instance* instance);
    // True when the instance's family record carries the tag and the family.
    static bool IsObjectFamily(const Instance* instance, uint32 family);
    static bool HasValidFamilyRecord(const Instance* instance);
    // The family of the record, 0 without a tagged record.
    static uint32 GetFamily(const Instance* instance);

    // Births of objects that are not component-built (families other than 2
    // and 3). Init gives a fresh record its object (one reference), place,
    // unique id (not 0) and core components; InitComponents the rest.
    static void Init(Instance* instance, kiv::Object* object, int32 modelIndex, uint32 uniqueId, Intro* intro,
                     const void* unitData, const kiv::Vector3& position, const kiv::Vector3& rotation);
    static void InitComponents(Instance* instance, bool start);
    // The front doors of a birth from an object and of an introduction: the
    // component-built objects go to the component object system, the others
    // are built here. Null (logged) when the object is modelview-only or
    // faulty, the table is full, or the intro is settled (unless forced).
    static Instance* BirthObject(Instance* source, kiv::Object* object, int32 modelIndex, bool birthFlag, int32 unitId,
                                 const kiv::Vector3* position, const kiv::Vector3* rotation, const void* unitData,
                                 bool startScript, const kiv::NetBirthParams* net);
    static Instance* BirthFromIntro(Intro* intro, int32 unitId, bool force, const kiv::NetBirthParams* net);
    // Whether `object` cannot be born (none, modelview-only or faulty): the
    // reason is logged to the trace log `logIndex` of the caller's path.
    static bool RefusesBirth(const Instance* source, const kiv::Object* object, int32 logIndex);
    // The same for an introduction of `intro`, which a refusal marks as
    // introduced (it is not tried again).
    static bool RefusesIntroduction(Intro* intro, const kiv::Object* object, int32 logIndex);
    // What a birth from `source` takes of it: place, rotation, scale, intro,
    // intro data and current unit (each left as given where the source has
    // no such component).
    static void TakeSourcePlacement(const Instance* source, kiv::Vector3& position, kiv::Vector3& rotation,
                                    kiv::Vector3& scale, Intro*& intro, const void*& introData, int32& unitId);
    // The record of a saved instance (with its intro, or without one) at its
    // saved place; the caller restores the saved state into it.
    static Instance* BirthSaved(kiv::Object* object, Intro* intro, uint32 uniqueId, int32 unitId,
                                const kiv::Vector3& position, const kiv::Vector3& rotation);
    // A family record tagged 0xB00B of family 2 or 3.
    static bool IsComponentBuilt(const kiv::Object* object);
    static void CreateSplineComponent(Instance* instance);
    // The spline data of the instance's intro data block (type 17), or null.
    static const kiv::IntroSplineData* GetIntroSplineData(const Instance* instance);
    // The spline component's set-up at birth: from the instance's saved spline
    // state, else from its intro's spline data; a physical object or an
    // instance without spline data keeps it disabled.
    static void SetupSpline(Instance* instance);
    // After the object's initialisation: the splines' pose written into the instance.
    static void ApplySplineAfterInit(Instance* instance);
    // The development build's notice of a new instance to the PC tool.
    static void AnnounceToTool(Instance* instance);

    // QueryWithArg: Query with the query argument set for the call's duration.
    static uint64 QueryWithArg(Instance* instance, uint32 queryId, uint32 argument);
    static uint32 GetQueryArg();
    // Where the default answers 6, 7, 11 and 229 put their records (the
    // world's message data; null until the world installs it: answer 0).
    typedef void* (*MessageDataAllocator)(uint32 size);
    static void SetMessageDataAllocator(MessageDataAllocator allocator);

    // Type tests: the object id, or (use script) the script object's type or
    // one it derives from, as the script system answers (none installed: no).
    struct TypeFilter
    {
        uint16 m_objectId;
        int32 m_scriptType;
        bool m_useScript;
    };
    typedef bool (*ScriptTypeTest)(const void* scriptObject, int32 scriptType);
    static void SetScriptTypeTest(ScriptTypeTest test);
    static bool IsOfType(const Instance* instance, uint32 objectId, int32 scriptType, bool useScript);
    // True at the first filter IsOfType accepts; for a null instance at the
    // first filter whose object id is 0.
    static bool IsOfAnyType(const Instance* instance, const TypeFilter* filters, uint32 count);
    // Posts to every live instance but `excluded` whose class answer (query 1)
    // shares a bit with `classMask`.
    static void Broadcast(Instance* excluded, uint32 classMask, uint32 messageId, uint32 data);
    // Only kMsgActionPuppetMode, to instances whose object data's first flag
    // word has bit 4 or bit 22; any other id reaches nobody.
    static void BroadcastSpecial(uint32 messageId, uint32 data);
    // Once per instance (flag 0x0010); the animated component halts / resumes.
    static void HaltAnimation(Instance* instance, int32 mode);
    static void ResumeAnimation(Instance* instance, int32 mode);

    // Moves the instance through the world's position setter (`update`: the
    // move carries its history along); without one the position is set.
    typedef void (*PositionSetter)(Instance* instance, const kiv::Vector3& position, bool update);
    static void SetPositionSetter(PositionSetter setter);
    static void SetPosition(Instance* instance, const kiv::Vector3& position);
    static void SetPositionNoUpdate(Instance* instance, const kiv::Vector3& position);

    // Small services of the instance.
    static kiv::UserDataComponent* GetOrCreateUserDataComponent(Instance* instance);
    // Rotation := `rotation`; a rigid body's awake state is kept.
    static void SetRotation(Instance* instance, const kiv::Vector3& rotation);
    // The rotation matrix of `rotation` with `position` as translation.
    static void ComputeMatrix(const Instance* instance, kiv::Matrix& out);
    // Hidden by the hide message: the drawable's hidden flag, collide bit 3,
    // and object data bit 4 of the first flag word or collide bit 1.
    static bool IsHidden(const Instance* instance);
    // The hide message (kMsgActionHide) only: data not 0 hides, 0 shows;
    // answers 0 for it and kPostRemoved for any other id (not handled).
    static uint32 HandleVisibilityMessage(Instance* instance, uint32 messageId, uint32 data);
    // The network object's id, 0 when none or no longer valid.
    static uint32 GetNetObject(const Instance* instance);
    // Destroys the network object (when still valid); netHandle := 0.
    static void DestroyNetObject(Instance* instance);
    // False for a network handle that no longer names an object; otherwise
    // the rigid body is awake (a body that is not sleeping).
    static bool IsBodyAwake(Instance* instance, int32 mode);
    // The rigid body's velocity, else the root's motion over the last frame.
    static void GetLinearVelocity(Instance* instance, kiv::Vector3& out);
    // The segment of the current model whose matrix translation is nearest to
    // `point` (the first of equals); -1 when the model has none.
    static int32 FindNearestSegment(Instance* instance, const kiv::Vector3& point, bool useSkinCount);
    // The world position of the first marker `markerId` over the object's
    // models (model order, then marker order); false when none has it.
    static bool GetMarkerPosition(Instance* instance, kiv::Vector3& out, int32 markerId);
    // Detaches every hierarchy child and requests its removal (`clearFlag`:
    // its object component's bit 2 cleared first).
    static void RemoveChildren(Instance* instance, bool clearFlag);

    // Messages and query ids the instance code itself sends or answers.
    enum : uint32
    {
        kMsgReactivate = 0x22484EF1,
        kMsgDeactivate = 0xE3252958,
        kMsgBirthed = 0xF5567E5F,
        kMsgIntroduced = 0x5F60D387,
        kMsgControlSaveData = 0x8DBA43B4,
        kMsgActionHide = 0x3EC04619,
        kMsgActionPuppetMode = 0xAD255309,
        kMsgControlUnlink = 0x4952177C,
        kQueryClassMask = 1,
        kQueryPosition = 6,
        kQueryRotation = 7,
        kQueryWorldMatrix = 11,
        kQueryAnimation = 17,
        kQueryAnimationFrame = 18,
        kQuerySave = 23,
        kQueryZeroVector = 229,
        kPostRemoved = 0xFFFF,
    };
};
