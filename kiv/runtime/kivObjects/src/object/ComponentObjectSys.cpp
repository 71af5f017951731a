#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/InstanceAnimation.h"
#include "kivObjects/ObjectAnimGraph.h"

#include "kivObjects/CoreComponents.h"
#include "kivObjects/GameEvents.h"
#include "kivObjects/GameFlagComponent.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/IntroDataTypes.h"
#include "kivObjects/MarkupComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/UserDataComponent.h"

#include "kivAnim/TransformComponent.h"
#include "kivResource/GameNotifier.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivCollide/CollideComponent.h"
#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/StringHash.h"
#include "kivSys/TraceLog.h"

#include <algorithm>

namespace kiv
{
namespace
{
TraceLog s_componentInstanceLog("ComponentInstance", &g_defaultLog, TraceLog::kOn);

struct TypeEntry
{
    uint32 m_hash;
    uint32 m_index;
};

// Registration order of the type names (only the sorted order matters).
const struct
{
    const char* m_name;
    uint32 m_index;
} kTypeNames[] = {
    {"DrawableComponent", ComponentObjectSys::kDrawable},
    {"HardAccessoryComponent", ComponentObjectSys::kHardAccessory},
    {"BendieComponent", ComponentObjectSys::kBendie},
    {"ClothComponent", ComponentObjectSys::kCloth},
    {"PhysicalComponent", ComponentObjectSys::kPhysical},
    {"ProxyComponent", ComponentObjectSys::kProxy},
    {"AnimatedComponent", ComponentObjectSys::kAnimated},
    {"ScriptComponent", ComponentObjectSys::kScript},
    {"IKComponent", ComponentObjectSys::kIK},
    {"FXComponent", ComponentObjectSys::kFX},
    {"PhysicsJointComponent", ComponentObjectSys::kPhysicsJoint},
    {"SoundComponent", ComponentObjectSys::kSound},
    {"BarkComponent", ComponentObjectSys::kBark},
    {"RagdollComponent", ComponentObjectSys::kRagdoll},
    {"FlammableComponent", ComponentObjectSys::kFlammable},
    {"HealthComponent", ComponentObjectSys::kHealth},
    {"PortableComponent", ComponentObjectSys::kPortable},
    {"SpawnComponent", ComponentObjectSys::kSpawn},
    {"AiControllerComponent", ComponentObjectSys::kAiController},
    {"NpcComponent", ComponentObjectSys::kNpc},
    {"SquadComponent", ComponentObjectSys::kSquad},
    {"WeaponComponent", ComponentObjectSys::kWeapon},
    {"ProjectileComponent", ComponentObjectSys::kProjectile},
    {"DamageComponent", ComponentObjectSys::kDamage},
    {"NamedValueComponent", ComponentObjectSys::kNamedValue},
    {"CameraComponent", ComponentObjectSys::kCamera},
    {"DestructibleComponent", ComponentObjectSys::kDestructible},
    {"SquibComponent", ComponentObjectSys::kSquib},
    {"ProjectileResponseComponent", ComponentObjectSys::kProjectileResponse},
    {"MaterialSwapComponent", ComponentObjectSys::kMaterialSwap},
    {"InteractComponent", ComponentObjectSys::kInteract},
    {"SensibleComponent", ComponentObjectSys::kSensible},
    {"InventoryComponent", ComponentObjectSys::kInventory},
    {"InventoryMemberComponent", ComponentObjectSys::kInventoryMember},
    {"PingToolComponent", ComponentObjectSys::kPingTool},
    {"FlagComponent", ComponentObjectSys::kFlag},
    {"TeamComponent", ComponentObjectSys::kTeam},
    {"ConsumableComponent", ComponentObjectSys::kConsumable},
    {"NetSyncComponent", ComponentObjectSys::kNetSync},
    {"LootComponent", ComponentObjectSys::kLoot},
    {"SurvivalInstinctComponent", ComponentObjectSys::kSurvivalInstinct},
    {"AsymmetricSurvivalInstinctComponent", ComponentObjectSys::kAsymmetricSurvivalInstinct},
    {"AdrenalineModeComponent", ComponentObjectSys::kAdrenalineMode},
    {"SeeThroughComponent", ComponentObjectSys::kSeeThrough},
    {"DynamicMarkupComponent", ComponentObjectSys::kDynamicMarkup},
    {"SpatialAwarenessComponent", ComponentObjectSys::kSpatialAwareness},
    {"CharacterCustomizationComponent", ComponentObjectSys::kCharacterCustomization},
};
const uint32 kNumTypeNames = sizeof(kTypeNames) / sizeof(kTypeNames[0]);
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 47, "47 component type names");

TypeEntry s_types[kNumTypeNames];
bool s_isInit;

// The fixed creation order: step n creates the kind of its slot.
const ComponentObjectSys::CreationStep kCreationOrder[] = {
    {1, ComponentObjectSys::kDrawable},
    {2, ComponentObjectSys::kPhysical},
    {3, ComponentObjectSys::kProjectileResponse},
    {4, ComponentObjectSys::kSound},
    {5, ComponentObjectSys::kBark},
    {6, ComponentObjectSys::kAnimated},
    {7, ComponentObjectSys::kIK},
    {8, ComponentObjectSys::kCloth},
    {9, ComponentObjectSys::kPhysicsJoint},
    {10, ComponentObjectSys::kProxy},
    {11, ComponentObjectSys::kHealth},
    {12, ComponentObjectSys::kDamage},
    {13, ComponentObjectSys::kDestructible},
    {14, ComponentObjectSys::kPortable},
    {15, ComponentObjectSys::kSpawn},
    {16, ComponentObjectSys::kHardAccessory},
    {17, ComponentObjectSys::kCharacterCustomization},
    {18, ComponentObjectSys::kAiController},
    {19, ComponentObjectSys::kNpc},
    {20, ComponentObjectSys::kSquad},
    {21, ComponentObjectSys::kFlammable},
    {22, ComponentObjectSys::kWeapon},
    {23, ComponentObjectSys::kProjectile},
    {24, ComponentObjectSys::kBendie},
    {25, ComponentObjectSys::kCamera},
    {26, ComponentObjectSys::kMaterialSwap},
    {27, ComponentObjectSys::kInteract},
    {28, ComponentObjectSys::kSensible},
    {29, ComponentObjectSys::kDynamicMarkup},
    {30, ComponentObjectSys::kPingTool},
    {31, ComponentObjectSys::kFlag},
    {32, ComponentObjectSys::kTeam},
    {33, ComponentObjectSys::kConsumable},
    {34, ComponentObjectSys::kNetSync},
    {35, ComponentObjectSys::kLoot},
    {36, ComponentObjectSys::kSurvivalInstinct},
    {37, ComponentObjectSys::kAsymmetricSurvivalInstinct},
    {38, ComponentObjectSys::kAdrenalineMode},
    {39, ComponentObjectSys::kSeeThrough},
    {40, ComponentObjectSys::kGameSlot35},
    {41, ComponentObjectSys::kInventory},
    {42, ComponentObjectSys::kInventoryMember},
    {43, ComponentObjectSys::kGameSlot38},
    {44, ComponentObjectSys::kStepOldAnim},
    {45, ComponentObjectSys::kSpatialAwareness},
    {46, ComponentObjectSys::kStepScript},
    {47, ComponentObjectSys::kStepSenses},
    {48, ComponentObjectSys::kFX},
};
const uint32 kNumCreationSteps = sizeof(kCreationOrder) / sizeof(kCreationOrder[0]);
static_assert(sizeof(kCreationOrder) / sizeof(kCreationOrder[0]) == 48, "48 creation steps");

ComponentObjectSys::CreateFunc s_creators[256];
ComponentObjectSys::CreationObserver s_observer;
float s_fallOutHeight = -1.0e30f;

// Steps that run even without data in their slot.
bool RunsWithoutData(uint32 slotOrStep)
{
    return slotOrStep == ComponentObjectSys::kDrawable || slotOrStep == ComponentObjectSys::kPhysical ||
           slotOrStep == ComponentObjectSys::kProjectileResponse || slotOrStep == ComponentObjectSys::kStepOldAnim ||
           slotOrStep == ComponentObjectSys::kStepScript;
}

Vector3 OrZero(const Vector3* v)
{
    return v ? *v : Vector3(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

uint32 ComponentObjectSys::HashComponentName(const char* name)
{
    const uint32 h0 = 0;
    const uint32 h1 = HashStringNoCase(":", h0);
    const uint32 h2 = HashStringNoCase(name ? name : "", h0 + h1);
    return h0 + h1 + h2;
}

void ComponentObjectSys::Init()
{
    KIV_ASSERT_MSG(!s_isInit, "s_isInit == false");
    s_isInit = true;
    for (uint32 i = 0; i < kNumTypeNames; ++i)
        s_types[i] = TypeEntry{HashComponentName(kTypeNames[i].m_name), kTypeNames[i].m_index};
    std::sort(s_types, s_types + kNumTypeNames, [](const TypeEntry& a, const TypeEntry& b) {
        KIV_ASSERT_MSG(&a == &b || a.m_hash != b.m_hash, "m_hash != e.m_hash");
        return a.m_hash < b.m_hash;
    });
}

bool ComponentObjectSys::IsInit()
{
    return s_isInit;
}

int32 ComponentObjectSys::FindSlot(uint32 hash)
{
    if (!s_isInit)
        Init();
    uint32 low = 0, high = kNumTypeNames;
    while (low < high)
    {
        const uint32 mid = (low + high) / 2;
        if (s_types[mid].m_hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    return low < kNumTypeNames && s_types[low].m_hash == hash ? int32(s_types[low].m_index) : -1;
}

void ComponentObjectSys::ResolveComponentData(ComponentDataTable& table, uint32 count,
                                              const ComponentListEntry* entries, const char* objectName)
{
    if (!s_isInit)
        Init();
    table.m_count = count;
    for (uint32 i = 0; entries && i < count; ++i)
    {
        const int32 slot = FindSlot(entries[i].m_hash);
        if (slot < 0)
        {
            TraceLogPrintf(s_componentInstanceLog.GetIndex(),
                           "ComponentObject %s: Component has type unsupported by code (%s)\n",
                           objectName ? objectName : "", entries[i].m_name ? entries[i].m_name : "");
            continue;
        }
        table.m_data[slot] = entries[i].m_data;
    }
}

void ComponentObjectSys::SetCreator(uint32 slotOrStep, CreateFunc create)
{
    if (slotOrStep < 256)
        s_creators[slotOrStep] = create;
}

void ComponentObjectSys::StartScript(Instance* instance)
{
    if (instance && s_creators[kStepScript])
        s_creators[kStepScript](instance, nullptr);
}

void ComponentObjectSys::SetCreationObserver(CreationObserver observer)
{
    s_observer = observer;
}

const ComponentObjectSys::CreationStep* ComponentObjectSys::GetCreationOrder(uint32& count)
{
    count = kNumCreationSteps;
    return kCreationOrder;
}

void ComponentObjectSys::SetFallOutHeight(float height)
{
    s_fallOutHeight = height;
}

float ComponentObjectSys::GetFallOutHeight()
{
    return s_fallOutHeight;
}

void ComponentObjectSys::InitInstance(Instance* instance, Object* object, int32 modelIndex, uint32 uniqueId,
                                      Intro* intro, const void* introData, const Vector3* position,
                                      const Vector3* rotation)
{
    instance->object = object;
    ObjectManager::AddReference(object);
    instance->data = objdata::FamilyRecordOf(object);
    instance->position = OrZero(position);
    instance->rotation = OrZero(rotation);
    if (intro && (intro->flagsC & Intro::kC_YawOnly))
        instance->rotation = Vector3(0.0f, 0.0f, instance->rotation.z, 0.0f);
    instance->introUniqueID = uniqueId;
    InstanceManager::Get().EnterUniqueId(instance);
    IGameNotifier::GetInstance()->OnInstanceCreated(instance);

    const InstanceHandle h = instance->handle;
    TransformComponent* tc = CoreComponents::Transforms().Create(h);
    instance->SetTableEntry(Instance::kPosTransform, tc);
    instance->SetTableEntry(Instance::kPosStream, CoreComponents::Streams().Create(h));
    IntroComponent* ic = CoreComponents::Intros().Create(h);
    instance->SetTableEntry(Instance::kPosIntro, ic);
    HierarchyComponent* hc = CoreComponents::Hierarchies().Create(h);
    if (hc)
        hc->m_owner = instance;
    instance->SetTableEntry(Instance::kPosHierarchy, hc);
    ObjectComponent* oc = CoreComponents::Objects().Create(h);
    if (oc)
        oc->m_instance = instance;
    instance->SetTableEntry(Instance::kPosObject, oc);

    instance->oldPosition = instance->position;
    instance->oldRotation = instance->rotation;
    if (ic)
    {
        ic->m_intro = intro;
        ic->m_dataBlock = introData;
        ic->m_recordedPosition = instance->position;
    }
    const uint32 f1 = objdata::Flags1Of(object);
    if (tc)
    {
        const bool noAnim = (instance->flags & Instance::kFlagPhysicsDriven) || (f1 & objdata::kF1NoAnimList);
        tc->m_flags = noAnim ? (tc->m_flags | TransformComponent::kNotAnimDriven)
                             : (tc->m_flags & ~uint32(TransformComponent::kNotAnimDriven));
        for (int i = 0; i < 2; ++i)
        {
            tc->m_param[i] = object ? objdata::Read<int32>(object, objdata::kRecTransformParam0 + 4 * i) : 0;
            tc->m_paramFloat[i] = float(tc->m_param[i]);
        }
        const float s = objdata::ModelScaleOf(object);
        tc->m_scale = Vector3(s, s, s, 0.0f);
        tc->m_counter = 0;
        if (intro && (intro->flagsC & Intro::kC_Radial) && !(instance->flags & Instance::kFlagUberMain))
            tc->m_radialRemoval = intro->radialDistance + intro->radialExtra;
    }
    if (oc)
    {
        oc->m_flags |= ObjectComponent::kInitialised;
        if (f1 & objdata::kF1ObjCompFlag11)
            oc->m_flags |= ObjectComponent::kFlag11;
    }
    KIV_ASSERT_MSG(!instance->m_gameFlagComponent, "!m_gameFlagComponent");
    if (!instance->m_gameFlagComponent)
    {
        static const uint32 s_flagTag = Alloc::AddMemTag("kivObjects/GameFlagComponent.h");
        if (GameFlagComponent* gf = KIV_NEW(GameFlagComponent, s_flagTag, instance))
        {
            if (f1 & objdata::kF1GameFlagBit3)
                gf->m_flags |= GameFlagComponent::kFromObjectData;
            instance->m_gameFlagComponent = gf;
        }
    }
    if (oc)
    {
        oc->m_family.m_query = &ComponentObjectSys::Query;
        oc->m_family.m_message = &ComponentObjectSys::Message;
    }
    KIV_UNUSED(modelIndex);
    // Instances with an animated component answer the persistent-value
    // transition queries of their animation graph.
    uint32 animatedFlags = 0;
    if (IInstanceAnimation::Get()->GetAnimatedComponent(instance, animatedFlags))
        IInstanceAnimation::Get()->SetTransitionQuery(instance, &ObjectAnimGraphTransitionQuery, 0);
    IGameNotifier::GetInstance()->OnInstanceComponentsCreated(instance);
    instance->radius = objdata::RadiusOf(object);
    instance->netHandle = 0;
}

void ComponentObjectSys::InitComponents(Instance* instance, bool startScript, bool isUberObject)
{
    ObjectComponent* oc = instance->GetObjectComponent();
    if (!oc)
        return;
    const ComponentDataTable& table = oc->m_componentData;
    const char* objectName = objdata::NameOf(instance->object);
    for (uint32 i = 0; i < kNumCreationSteps; ++i)
    {
        const uint32 slot = kCreationOrder[i].m_slotOrStep;
        const void* data = slot < kNumSlots ? table.m_data[slot] : nullptr;
        if (!data && !RunsWithoutData(slot))
            continue;
        if (slot == kDrawable && !data && !isUberObject)
        {
            TraceLogPrintf(s_componentInstanceLog.GetIndex(),
                           "%s: Sections need a Drawable Component for the moment.\n", objectName);
            continue;
        }
        if (slot == kPhysical && !data && !isUberObject)
            TraceLogPrintf(s_componentInstanceLog.GetIndex(),
                           "%s: need a Physical Component for the moment. You may see problems with "
                           "modelmarkers, and more.\n",
                           objectName);
        if (slot == kStepScript && (!startScript || isUberObject))
            continue;
        if (slot == kSound && !(objdata::DesignData(instance->object) &&
                                objdata::ReadPtr(objdata::DesignData(instance->object), objdata::kSoundData)))
            continue;
        if ((slot == kAnimated || slot == kCloth) && data && *static_cast<const uint8*>(data) == 0)
            continue;
        if (slot == kStepOldAnim && !(objdata::DesignData(instance->object) &&
                                      objdata::ReadPtr(objdata::DesignData(instance->object), objdata::kOldAnimData)))
            continue;
        const CreateFunc create = s_creators[slot];
        void* component = nullptr;
        if (create)
            component = create(instance, slot == kCloth && data ? static_cast<const uint8*>(data) + 4 : data);
        if (s_observer)
            s_observer(instance, slot, component);
    }
}

Instance* ComponentObjectSys::BirthInstance(Instance* source, Object* object, int32 unitId, const Vector3* position,
                                            const Vector3* rotation, uint32 uniqueId, const void* introData,
                                            bool startScript, const NetBirthParams* net)
{
    Vector3 pos = OrZero(position), rot = OrZero(rotation), scale(1.0f, 1.0f, 1.0f, 0.0f);
    if (Instance::RefusesBirth(source, object, s_componentInstanceLog.GetIndex()))
        return nullptr;
    const uint32 family = objdata::FamilyOfRecord(objdata::FamilyRecordOf(object));
    Instance* instance = InstanceManager::Get().TakeRecord();
    if (!instance)
    {
        TraceLogPrintf(s_componentInstanceLog.GetIndex(),
                       "ERROR %s birthing %s: out of available instances\n",
                       source && source->object ? objdata::NameOf(source->object) : "???", objdata::NameOf(object));
        return nullptr;
    }
    Intro* intro = nullptr;
    if (source)
        Instance::TakeSourcePlacement(source, pos, rot, scale, intro, introData, unitId);
    if (uniqueId == 0)
        uniqueId = InstanceManager::Get().TakeUniqueId();
    InitInstance(instance, object, 0, uniqueId, intro, introData, &pos, &rot);
    if (net && net->m_kind == 8)
        instance->netHandle = net->m_netHandle;
    instance->scale = scale;
    if (TransformComponent* tc = instance->GetTransformComponent())
        tc->m_scale = scale;
    instance->source = source;
    instance->SetName();

    ObjectComponent* oc = instance->GetObjectComponent();
    if (oc && family != kFamilyUberObject)
    {
        const uint8* d = objdata::DesignData(object);
        const uint32 count = d ? objdata::Read<uint32>(d, objdata::kComponentCount) : 0;
        const ComponentListEntry* list =
            d ? reinterpret_cast<const ComponentListEntry*>(objdata::ReadPtr(d, objdata::kComponentList)) : nullptr;
        ResolveComponentData(oc->m_componentData, list ? count : 0, list, objdata::NameOf(object));
    }
    InitComponents(instance, family == kFamilyUberObject ? false : startScript, family == kFamilyUberObject);
    if (oc)
    {
        oc->InstallFamily();
        oc->Init();
    }
    if (StreamComponent* sc = instance->GetStreamComponent())
        sc->m_currentUnit = sc->m_introUnit = unitId;
    if (introData && !source)
        IntroDataTypes::InitIntroData(instance);
    INetManager* netManager = INetManager::Get();
    if (net && (net->m_kind & 2))
    {
        KIV_ASSERT_MSG(net->m_netHandle == 0, "netBirthParams->m_netHandle == 0");
        netManager->CreateInstanceNetObject(instance, net->m_kind | (startScript ? 0x10u : 0u));
    }
    netManager->CreateQueuedComponentDMs(instance);
    if (family == kFamilyUberObject)
    {
        const uint8* d = objdata::DesignData(object);
        UberInit(instance, d ? objdata::ReadPtr(d, objdata::kScriptData) : nullptr);
    }
    Instance::Post(instance, Instance::kMsgBirthed, 0);
    if (oc)
        oc->m_flags |= ObjectComponent::kInitialised | ObjectComponent::kInitCalled;
    return instance;
}

Instance* ComponentObjectSys::IntroduceInstance(Intro* intro, const Vector3* position, const Vector3* rotation,
                                                bool force, const NetBirthParams* net)
{
    KIV_ASSERT(intro);
    if (!intro)
        return nullptr;
    if (InstanceManager::Get().FindByIntroUniqueID(intro->uniqueId))
    {
        intro->SetIntroduced();
        if (!force)
            return nullptr;
    }
    ObjectTrackerRegistry* registry = ObjectTrackerRegistry::Get();
    ObjectTracker* tracker = registry ? registry->TryGetObjectTracker(intro->objectId) : nullptr;
    if (!tracker)
    {
        if (intro->objectId != 0)
            TraceLogPrintf(s_componentInstanceLog.GetIndex(),
                           "ERROR introducing instance: %s was unable to introduce a new instance, object %d not "
                           "available.\n",
                           intro->GetName(), int(intro->objectId));
        return nullptr;
    }
    if (tracker->objectStatus != OBJECTTRACKER_LOADED || !tracker->object)
        return nullptr;
    Object* object = static_cast<Object*>(tracker->object);
    if (Instance::RefusesIntroduction(intro, object, s_componentInstanceLog.GetIndex()))
        return nullptr;
    const uint32 f2 = objdata::Flags2Of(object);
    Instance* instance = InstanceManager::Get().TakeRecord();
    if (!instance)
    {
        TraceLogPrintf(s_componentInstanceLog.GetIndex(), "ERROR introducing instance of object %s: ran out of "
                                                          "instances\n",
                       objdata::NameOf(object));
        return nullptr;
    }
    intro->SetIntroduced();
    const Vector3 introPos(intro->position[0], intro->position[1], intro->position[2], intro->position[3]);
    const Vector3 introRot(intro->rotation[0], intro->rotation[1], intro->rotation[2], 0.0f);
    InitInstance(instance, object, 0, intro->uniqueId, intro, intro->dataBlock, position ? position : &introPos,
                 rotation ? rotation : &introRot);
    if (net && net->m_kind == 8)
        instance->netHandle = net->m_netHandle;
    if (intro->flagsC & Intro::kC_IntroMark)
        instance->flags |= Instance::kFlagIntroMark;
    if (intro->name)
        instance->SetName(intro->name);
    else
        instance->SetName(objdata::NameOf(object));

    const uint32 family = objdata::FamilyOfRecord(objdata::FamilyRecordOf(object));
    ObjectComponent* oc = instance->GetObjectComponent();
    if (oc && family == kFamilyComponentObject)
    {
        const uint8* d = objdata::DesignData(object);
        const uint32 count = d ? objdata::Read<uint32>(d, objdata::kComponentCount) : 0;
        const ComponentListEntry* list =
            d ? reinterpret_cast<const ComponentListEntry*>(objdata::ReadPtr(d, objdata::kComponentList)) : nullptr;
        ResolveComponentData(oc->m_componentData, list ? count : 0, list, objdata::NameOf(object));
    }
    // An intro that carries splines plays its instance along them.
    if (Instance::GetIntroSplineData(instance) && !instance->m_splineComponent)
        Instance::CreateSplineComponent(instance);
    InitComponents(instance, family == kFamilyComponentObject, family == kFamilyUberObject);
    instance->objectSubID = int16(intro->objectSubId);
    if (oc)
    {
        oc->InstallFamily();
        oc->Init();
    }
    const Vector3 scale = (intro->flagsB & Intro::kB_Scale)
                              ? Vector3(intro->scale[0], intro->scale[1], intro->scale[2], 0.0f)
                              : Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    instance->scale = scale;
    if (TransformComponent* tc = instance->GetTransformComponent())
        tc->m_scale = scale;
    const MeshComponent* mesh = instance->GetMeshComponent();
    const uint8* model = objdata::ModelOf(object, mesh ? mesh->GetCurrentModel() : 0);
    if (model && objdata::ReadPtr(model, objdata::kModelMarkup))
        MarkupComponentManager::CreateComponent(instance, 0);
    if (intro->dataBlock)
        IntroDataTypes::InitIntroData(instance);
    INetManager* netManager = INetManager::Get();
    if (net && net->m_kind == 1 && ((f2 & objdata::kF2Networked) || (intro->flagsD & Intro::kD_Networked)))
    {
        KIV_ASSERT_MSG(net->m_netHandle == 0, "netBirthParams->m_netHandle == 0");
        netManager->CreateInstanceNetObject(instance, 1);
    }
    netManager->CreateQueuedComponentDMs(instance);
    if (family == kFamilyUberObject)
        UberInit(instance, intro->scriptData);
    IGameEvents::Get()->SendInstanceEventById(instance, Instance::kMsgIntroduced, 0);
    InstanceDrawable* drawable = instance->GetDrawableComponent();
    const bool deferred = (intro->flagsC & Intro::kC_DeferredInit) &&
                          !IGameNotifier::GetInstance()->TakesDeferredInit(instance);
    if (drawable && (deferred || (objdata::Flags1Of(object) & objdata::kF1DrawableToScene)))
    {
        drawable->AddToScene(InstanceDrawable::kSceneEntity);
        if (CollideComponent* cc = instance->GetCollideComponent())
            cc->MarkDirty();
    }
    if (oc)
    {
        oc->m_flags |= ObjectComponent::kInitialised | ObjectComponent::kInitCalled;
        if (intro->flagsB & Intro::kB_KeepSavedPosition)
            oc->m_flags |= ObjectComponent::kKeepSavedPosition;
        if (f2 & objdata::kF2ObjCompFlag15)
            oc->m_flags |= ObjectComponent::kFlag15;
    }
    return instance;
}

void ComponentObjectSys::ProcessInstance(Instance* instance, const MessageParams& frame)
{
    ObjectComponent* oc = static_cast<ObjectComponent*>(instance->GetTableEntry(Instance::kPosObject));
    if (!oc || (oc->m_flags & ObjectComponent::kSuspended))
        return;
    if (oc->m_family.m_process)
        oc->m_family.m_process(instance, &frame);

    // Fall-out check: strictly below the level's height; carriers and
    // instances carried by them are exempt.
    if ((instance->flags & Instance::kFlagAnimationHalted) || !(instance->position.z < s_fallOutHeight))
        return;
    if (objdata::Flags2Of(instance->object) & (objdata::kF2Carrier | objdata::kF2FallExempt))
        return;
    uint32 guard = 0;
    for (const HierarchyComponent* hc = static_cast<HierarchyComponent*>(instance->GetTableEntry(Instance::kPosHierarchy));
         hc && guard < kMaxInstances; ++guard)
    {
        Instance* up = hc->GetParent();
        if (!up)
            break;
        if (objdata::Flags2Of(up->object) & objdata::kF2Carrier)
            return;
        hc = up->GetHierarchyComponent();
    }
    TraceLogPrintf(s_componentInstanceLog.GetIndex(), "WARNING: \"%s\" fell below %7.2f and was removed.\n",
                   instance->name, double(s_fallOutHeight));
    Instance::Kill(instance);
}
} // namespace kiv
