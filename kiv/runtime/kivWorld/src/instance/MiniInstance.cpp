#include "kivWorld/MiniInstance.h"

#include "kivWorld/FXTriggerRecords.h"
#include "kivWorld/StreamComponentOps.h"
#include "kivWorld/StreamUnit.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivObjects/CoreComponents.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/FlammableComponentManager.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/MarkupComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/TransformBuild.h"
#include "kivObjects/UserDataComponent.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
enum : uint32
{
    kMiniNotSaved = 0x400, // object component flag: never saved
};

uint32 MiniTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/MiniInstance.h");
    return s_tag;
}

Object* LoadedMiniObject(uint32 objectId)
{
    ObjectTrackerRegistry* registry = ObjectTrackerRegistry::Get();
    ObjectTracker* tracker = registry && objectId ? registry->TryGetObjectTracker(objectId) : nullptr;
    return tracker && tracker->objectStatus == OBJECTTRACKER_LOADED ? static_cast<Object*>(tracker->object) : nullptr;
}

// The component set of every mini instance, in order; an object birth adds
// the object component, the flammable record and the ballistic component.
void CreateMiniComponents(Instance* instance, bool fromObject)
{
    const InstanceHandle h = instance->handle;
    instance->SetTableEntry(Instance::kPosTransform, CoreComponents::Transforms().Create(h));
    instance->SetTableEntry(Instance::kPosStream, CoreComponents::Streams().Create(h));
    instance->SetTableEntry(Instance::kPosIntro, CoreComponents::Intros().Create(h));
    instance->SetTableEntry(Instance::kPosCollide, CoreComponents::Collides().Create(h));
    HierarchyComponent* hc = CoreComponents::Hierarchies().Create(h);
    if (hc)
        hc->m_owner = instance;
    instance->SetTableEntry(Instance::kPosHierarchy, hc);
    RigidbodyComponentManager::Create(instance);
    MeshComponent* mesh = CoreComponents::Meshes().Create(h);
    if (mesh)
        mesh->m_owner = instance;
    instance->SetTableEntry(Instance::kPosMesh, mesh);
    // The object component also carries the never-saved mark of every mini instance.
    ObjectComponent* oc = CoreComponents::Objects().Create(h);
    if (oc)
        oc->m_instance = instance;
    instance->SetTableEntry(Instance::kPosObject, oc);
    if (!fromObject)
        return;
    FlammableComponentManager::Create(instance, nullptr);
    KIV_ASSERT_MSG(!instance->m_ballisticComponent, "!m_ballisticComponent");
    if (!instance->m_ballisticComponent)
        instance->m_ballisticComponent = KIV_NEW(BallisticComponent, MiniTag());
}

// The transform from the object: not animated by flag 0x10000000, its two
// range words, the counter and the skeleton state cleared.
void SetUpMiniTransform(Instance* instance, const Object* object, const Vector3& scale)
{
    TransformComponent* tc = instance->GetTransformComponent();
    if (!tc)
        return;
    if (objdata::Flags1Of(object) & MiniInstance::kObjectFlagNotAnimated)
        tc->m_flags |= TransformComponent::kNotAnimDriven;
    else
        tc->m_flags &= ~uint32(TransformComponent::kNotAnimDriven);
    for (int i = 0; i < 2; ++i)
    {
        tc->m_param[i] = objdata::Read<int32>(object, objdata::kRecTransformParam0 + 4 * i);
        tc->m_paramFloat[i] = float(tc->m_param[i]);
    }
    tc->m_counter = 0;
    tc->m_scale = scale;
}

void MarkMini(Instance* instance)
{
    if (ObjectComponent* oc = instance->GetObjectComponent())
        oc->m_flags |= kMiniNotSaved | ObjectComponent::kMiniInstance;
}

void StartMiniEffects(Instance* instance, Object* object)
{
    // The object's own trigger records for effect id 0, if it has any.
    FXTriggers::TriggerFX(instance, object, 0, 0, nullptr, nullptr);
}
} // namespace

bool MiniInstance::WantsMini(const Object* object, const Intro* intro)
{
    return (object && (objdata::Flags1Of(object) & kObjectFlagMini)) ||
           (intro && (intro->flagsB & Intro::kB_MiniInstance));
}

Instance* MiniInstance::BirthFromIntro(int32 unitId, Intro* intro)
{
    if (!intro || !StreamUnit::FindLoaded(unitId))
        return nullptr;
    Object* object = LoadedMiniObject(intro->objectId);
    if (!object)
        return nullptr;
    Instance* instance = InstanceManager::Get().TakeRecord();
    if (!instance)
        return nullptr;
    instance->introUniqueID = intro->uniqueId;
    InstanceManager::Get().EnterUniqueId(instance);
    instance->object = object;
    ObjectManager::AddReference(object);
    instance->data = objdata::FamilyRecordOf(object);
    CreateMiniComponents(instance, false);
    intro->SetIntroduced();
    if (IntroComponent* ic = instance->GetIntroComponent())
    {
        ic->m_intro = intro;
        ic->m_dataBlock = intro->dataBlock;
    }
    instance->objectSubID = int16(intro->objectSubId);
    instance->position = Vector3(intro->position[0], intro->position[1], intro->position[2], 0.0f);
    instance->oldPosition = instance->position;
    instance->rotation = (intro->flagsC & Intro::kC_YawOnly)
                             ? Vector3(0.0f, 0.0f, intro->rotation[2], 0.0f)
                             : Vector3(intro->rotation[0], intro->rotation[1], intro->rotation[2], 0.0f);
    instance->oldRotation = instance->rotation;
    if (!instance->GetDrawableComponent())
        DrawableComponentManager::CreateComponents(instance, 0);
    const Vector3 scale = (intro->flagsB & Intro::kB_Scale)
                              ? Vector3(intro->scale[0], intro->scale[1], intro->scale[2], 0.0f)
                              : Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    instance->scale = scale;
    SetUpMiniTransform(instance, object, scale);
    if (MeshComponent* mesh = instance->GetMeshComponent())
        mesh->SetModel(0);
    SetStreamUnitAndIntroUnit(instance, unitId, unitId);
    MarkMini(instance);
    TransformBuild::BuildInitialMatrices(instance);
    StartMiniEffects(instance, object);
    KIV_ASSERT_MSG(instance->introUniqueID, "instance->introUniqueID");
    instance->SetName();
    return instance;
}

Instance* MiniInstance::Birth(int32 unitId, const Vector3& position, const Vector3& rotation, Object* object,
                              int32 modelIndex, bool triggerFX, bool noMarkupCheck, bool modelCollision,
                              uint32 boneMatrices)
{
    KIV_UNUSED(modelCollision); // collision comes with the model or the object alike here
    if (!object)
        return nullptr;
    Instance* instance = InstanceManager::Get().TakeRecord();
    if (!instance)
        return nullptr;
    instance->object = object;
    ObjectManager::AddReference(object);
    instance->data = objdata::FamilyRecordOf(object);
    instance->introUniqueID = InstanceManager::Get().TakeUniqueId();
    InstanceManager::Get().EnterUniqueId(instance);
    CreateMiniComponents(instance, true);
    instance->position = Vector3(position.x, position.y, position.z, 0.0f);
    instance->rotation = Vector3(rotation.x, rotation.y, rotation.z, 0.0f);
    instance->oldPosition = instance->position;
    instance->oldRotation = instance->rotation;
    SetStreamUnitAndIntroUnit(instance, unitId, unitId);
    if (!instance->GetDrawableComponent())
        DrawableComponentManager::CreateComponents(instance, modelIndex);
    const Vector3 one(1.0f, 1.0f, 1.0f, 0.0f);
    instance->scale = one;
    SetUpMiniTransform(instance, object, one);
    TransformComponent* tc = instance->GetTransformComponent();
    if (boneMatrices > 0 && tc)
    {
        KIV_ASSERT_MSG(tc->m_flags & TransformComponent::kNotAnimDriven,
                       "kiv::GetTransformComponent(instance)->GetNotAnimated()");
        tc->PreparePools(boneMatrices);
    }
    else if (MeshComponent* mesh = instance->GetMeshComponent())
        mesh->SetModel(modelIndex);
    MarkMini(instance);
    if (!tc || !tc->HasMatrices() || boneMatrices == 0)
        TransformBuild::BuildInitialMatrices(instance);
    if (triggerFX)
        StartMiniEffects(instance, object);
    instance->SetName();
    if (!noMarkupCheck)
    {
        const uint8* model = objdata::ModelOf(object, modelIndex < 0 ? 0 : uint32(modelIndex));
        if (model && objdata::ReadPtr(model, objdata::kModelMarkup))
        {
            KIV_ASSERT_CONTENT(false, "Markup on mini-instances is not supported! (%s)", instance->GetName());
            MarkupComponentManager::CreateComponent(instance, 0);
        }
    }
    KIV_ASSERT_MSG(instance->introUniqueID, "instance->introUniqueID");
    return instance;
}
} // namespace kiv
