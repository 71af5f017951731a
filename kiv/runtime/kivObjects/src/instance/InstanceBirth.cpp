// Births of objects that are not component-built: the front doors of a birth
// from an object and of an introduction, the first set-up of the record, its
// components, its spline component and the notice to the PC tool.
#include "kivObjects/Instance.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/CoreComponents.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/GameEvents.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceToolLink.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/IntroDataTypes.h"
#include "kivObjects/MarkupComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/TransformBuild.h"
#include "kivObjects/UserDataComponent.h"

#include "kivAnim/SplineComponent.h"
#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivResource/GameNotifier.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstring>

using namespace kiv;

namespace
{
TraceLog s_birthLog("PlainBirth", &g_defaultLog, TraceLog::kOn);
Option<bool> s_onlyOne("Instance/Only One", false);

uint32 BirthTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/Instance.h");
    return s_tag;
}

const char* ObjectNameOr(const Object* object, const char* fallback)
{
    return object ? objdata::NameOf(object) : fallback;
}

// Object data flags of the first word read by the plain birth.
enum PlainFlags1 : uint32
{
    kF1SkipMarkupAndGraphs = 1u << 3,
    kF1NoSplineAutoStart = 1u << 12,
    kF1MiniInstance = 1u << 29,
};

// True when the intro or object sends the birth to the mini-instance code,
// which is not built: such births are refused.
bool WantsMiniInstance(const Object* object, const Intro* intro)
{
    return (objdata::Flags1Of(object) & kF1MiniInstance) || (intro && (intro->flagsB & Intro::kB_MiniInstance));
}
} // namespace

bool Instance::IsComponentBuilt(const Object* object)
{
    const uint32 family = objdata::FamilyOfRecord(objdata::FamilyRecordOf(object));
    return family == kFamilyUberObject || family == kFamilyComponentObject;
}

void Instance::Init(Instance* instance, Object* object, int32 modelIndex, uint32 uniqueId, Intro* intro,
                    const void* unitData, const Vector3& position, const Vector3& rotation)
{
    instance->object = object;
    ObjectManager::AddReference(object);
    instance->data = objdata::FamilyRecordOf(object);
    instance->position = position;
    instance->rotation = rotation;
    if (intro && (intro->flagsC & Intro::kC_YawOnly))
        instance->rotation = Vector3(0.0f, 0.0f, rotation.z, 0.0f);
    KIV_ASSERT_MSG(uniqueId != 0, "uniqueID != 0");
    instance->introUniqueID = uniqueId;
    InstanceManager::Get().EnterUniqueId(instance);
    IGameNotifier::GetInstance()->OnInstanceCreated(instance);

    const InstanceHandle h = instance->handle;
    TransformComponent* tc = CoreComponents::Transforms().Create(h);
    instance->SetTableEntry(kPosTransform, tc);
    instance->SetTableEntry(kPosStream, CoreComponents::Streams().Create(h));
    IntroComponent* ic = CoreComponents::Intros().Create(h);
    instance->SetTableEntry(kPosIntro, ic);
    instance->SetTableEntry(kPosCollide, CoreComponents::Collides().Create(h));
    HierarchyComponent* hc = CoreComponents::Hierarchies().Create(h);
    if (hc)
        hc->m_owner = instance;
    instance->SetTableEntry(kPosHierarchy, hc);
    RigidbodyComponentManager::Create(instance);
    MeshComponent* mesh = CoreComponents::Meshes().Create(h);
    if (mesh)
        mesh->m_owner = instance;
    instance->SetTableEntry(kPosMesh, mesh);
    ObjectComponent* oc = CoreComponents::Objects().Create(h);
    if (oc)
        oc->m_instance = instance;
    instance->SetTableEntry(kPosObject, oc);

    KIV_ASSERT_MSG(!instance->m_ballisticComponent, "!m_ballisticComponent");
    if (!instance->m_ballisticComponent)
        instance->m_ballisticComponent = KIV_NEW(BallisticComponent, BirthTag());
    instance->oldPosition = instance->position;
    instance->oldRotation = instance->rotation;
    if (ic)
    {
        ic->m_intro = intro;
        ic->m_dataBlock = unitData;
        ic->m_recordedPosition = instance->position;
    }
    const uint32 f1 = objdata::Flags1Of(object);
    if (tc)
    {
        tc->m_flags = (f1 & objdata::kF1NoAnimList) ? (tc->m_flags | TransformComponent::kNotAnimDriven)
                                                     : (tc->m_flags & ~uint32(TransformComponent::kNotAnimDriven));
        for (int i = 0; i < 2; ++i)
        {
            tc->m_param[i] = object ? objdata::Read<int32>(object, objdata::kRecTransformParam0 + 4 * i) : 0;
            tc->m_paramFloat[i] = float(tc->m_param[i]);
        }
        const uint8* model = objdata::ModelOf(object, modelIndex < 0 ? 0 : uint32(modelIndex));
        const float s = model ? objdata::Read<float>(model, objdata::kModelScale) : 1.0f;
        tc->m_scale = Vector3(s, s, s, 0.0f);
        tc->m_counter = 0;
        if (intro && (intro->flagsC & Intro::kC_Radial) && !(instance->flags & kFlagUberSection))
            tc->m_radialRemoval = intro->radialDistance + (intro->radialExtra < 50.0f ? 50.0f : intro->radialExtra);
    }
    if (oc)
    {
        oc->m_flags |= ObjectComponent::kInitialised;
        if (f1 & objdata::kF1ObjCompFlag11)
            oc->m_flags |= ObjectComponent::kFlag11;
    }
    if (mesh)
        mesh->SetModel(modelIndex);
    if (!instance->GetDrawableComponent())
        DrawableComponentManager::CreateComponents(instance, modelIndex);
    IGameNotifier::GetInstance()->OnInstanceComponentsCreated(instance);
    instance->radius = objdata::RadiusOf(object);
    instance->netHandle = 0;
}

void Instance::InitComponents(Instance* instance, bool start)
{
    ObjectComponent* oc = instance->GetObjectComponent();
    KIV_ASSERT_MSG(GetFamily(instance) != kFamilyUberObject, "uberobject composites or sections shouldn't come here");
    if (!oc || GetFamily(instance) == kFamilyUberObject)
        return;
    // The sound, animation, cloth, IK, soft-body and accessory components of
    // plain objects belong to subsystems that register their creation with
    // the component object system; a plain object gets the collide, rigid
    // body, drawable and mesh components of Init, and the ones below.
    instance->oldPosition = instance->position;
    instance->oldRotation = instance->rotation;
    oc->InstallFamily();
    const uint32 f1 = objdata::Flags1Of(instance->object);
    oc->Init();
    KIV_UNUSED(start);
    if (!(f1 & kF1SkipMarkupAndGraphs))
    {
        const uint32 id = objdata::ObjectIdOf(instance->object);
        const MeshComponent* mesh = instance->GetMeshComponent();
        const uint8* model = objdata::ModelOf(instance->object, mesh ? mesh->GetCurrentModel() : 0);
        if (id != 30 && id != 34 && model && objdata::ReadPtr(model, objdata::kModelMarkup))
            MarkupComponentManager::CreateComponent(instance, 0);
    }
    IGameNotifier::GetInstance()->OnPlainComponentsCreated(instance);
}

void Instance::CreateSplineComponent(Instance* instance)
{
    const IntroComponent* ic = instance->GetIntroComponent();
    const bool introSpline = GetIntroSplineData(instance) != nullptr;
    const bool objectSpline = (objdata::Flags2Of(instance->object) & objdata::kF2NoSplineStart) != 0;
    if (!introSpline && !objectSpline)
        KIV_ASSERT_MSG(instance->GetComponent(kSplineComponent) == nullptr,
                       "GetComponent(Instance::kSplineComponent) == 0");
    KIV_ASSERT_MSG(!instance->m_splineComponent, "!m_splineComponent");
    if (instance->m_splineComponent)
        return;
    static const uint32 s_splineTag = Alloc::AddMemTag("kivObjects/SplineComponent.h");
    SplineComponent* spline = KIV_NEW(SplineComponent, s_splineTag);
    if (!spline)
        return;
    spline->m_owner = instance;
    if (introSpline || objectSpline)
        spline->m_flags |= SplineComponent::kNamesPath;
    if (!(objdata::Flags1Of(instance->object) & kF1NoSplineAutoStart))
        spline->m_flags |= SplineComponent::kAutoStart;
    spline->m_path = ic && ic->m_intro ? ic->m_intro->scriptData : nullptr;
    instance->m_splineComponent = spline;
    SetupSpline(instance);
}

void Instance::AnnounceToTool(Instance* instance)
{
#if KIV_DEVELOPMENT
    GUIComm* link = GUIComm::GetConnected();
    if (!link || !instance || !instance->name[0])
        return;
    const char* layer = InstanceToolLink::GetHooks().m_layerName ? InstanceToolLink::GetHooks().m_layerName(instance) : "";
    const uint32 nameLength = uint32(std::strlen(instance->name)) > 255 ? 255 : uint32(std::strlen(instance->name));
    const uint32 layerLength = layer && std::strlen(layer) > 255 ? 255 : (layer ? uint32(std::strlen(layer)) : 0);
    uint8 body[15 + 255 + 255];
    uint32 at = 0;
    const uint32 words[3] = {instance->handle.m_index, instance->handle.m_uniqueId,
                             objdata::ObjectIdOf(instance->object)};
    std::memcpy(body, words, 12);
    at = 12;
    body[at++] = uint8(nameLength);
    std::memcpy(body + at, instance->name, nameLength);
    at += nameLength;
    body[at++] = uint8(layerLength);
    if (layerLength)
        std::memcpy(body + at, layer, layerLength);
    at += layerLength;
    const int64 objectId = int64(int32(objdata::ObjectIdOf(instance->object)));
    uint8 flags = 0;
    const InstanceToolLink::Hooks& hooks = InstanceToolLink::GetHooks();
    Instance* target = instance;
    if (instance->flags & kFlagUberMain)
        flags |= 1;
    if (objectId == InstanceToolLink::GetSelectedObject(InstanceToolLink::kSelectAnimation))
    {
        flags |= 2;
        if (hooks.m_setAnimationDebug)
            hooks.m_setAnimationDebug(target, true);
    }
    if (objectId == InstanceToolLink::GetSelectedObject(InstanceToolLink::kSelectDebug))
        flags |= 4;
    if (objectId == InstanceToolLink::GetSelectedObject(InstanceToolLink::kSelectNpc))
    {
        flags |= 8;
        if (hooks.m_selectNpc)
            hooks.m_selectNpc(target);
    }
    body[at++] = flags;
    link->SendMessage(InstanceToolLink::kMsgInstance, 0, uint16(at), body);
#else
    KIV_UNUSED(instance);
#endif
}

bool Instance::RefusesBirth(const Instance* source, const Object* object, int32 logIndex)
{
    if (!object)
    {
        TraceLogPrintf(logIndex, "ERROR %s failed birthing an instance: no object\n",
                       source ? ObjectNameOr(source->object, "???") : "???");
        return true;
    }
    const uint32 f2 = objdata::Flags2Of(object);
    if (f2 & objdata::kF2ModelViewOnly)
    {
        TraceLogPrintf(logIndex, "ERROR birthing instance: %s is a modelview-only object\n", objdata::NameOf(object));
        return true;
    }
    if (f2 & objdata::kF2Faulty)
    {
        TraceLogPrintf(logIndex, "ERROR birthing instance: %s has been marked as faulty\n", objdata::NameOf(object));
        return true;
    }
    return false;
}

bool Instance::RefusesIntroduction(Intro* intro, const Object* object, int32 logIndex)
{
    const uint32 f2 = objdata::Flags2Of(object);
    if (f2 & objdata::kF2ModelViewOnly)
    {
        TraceLogPrintf(logIndex, "ERROR introducing instance: attempt to introduce modelview only object %s\n",
                       objdata::NameOf(object));
        intro->SetIntroduced();
        return true;
    }
    if (f2 & objdata::kF2Faulty)
    {
        intro->SetIntroduced();
        TraceLogPrintf(logIndex, "ERROR introducing instance: object %s marked as faulty\n", objdata::NameOf(object));
        return true;
    }
    return false;
}

void Instance::TakeSourcePlacement(const Instance* source, Vector3& position, Vector3& rotation, Vector3& scale,
                                   Intro*& intro, const void*& introData, int32& unitId)
{
    position = source->position;
    rotation = source->rotation;
    if (const TransformComponent* stc = source->GetTransformComponent())
        scale = stc->m_scale;
    if (const IntroComponent* sic = source->GetIntroComponent())
    {
        intro = sic->m_intro;
        introData = sic->m_dataBlock;
    }
    if (const StreamComponent* ssc = source->GetStreamComponent())
        unitId = ssc->m_currentUnit;
}

Instance* Instance::BirthObject(Instance* source, Object* object, int32 modelIndex, bool birthFlag, int32 unitId,
                                const Vector3* position, const Vector3* rotation, const void* unitData,
                                bool startScript, const NetBirthParams* net)
{
    if (object && IsComponentBuilt(object))
        return ComponentObjectSys::BirthInstance(source, object, unitId, position, rotation, 0, unitData, startScript,
                                                 net);
    Vector3 pos = position ? *position : Vector3(), rot = rotation ? *rotation : Vector3();
    Vector3 scale(1.0f, 1.0f, 1.0f, 0.0f);
    if (RefusesBirth(source, object, s_birthLog.GetIndex()))
        return nullptr;
    Instance* instance = InstanceManager::Get().TakeRecord();
    if (!instance)
    {
        TraceLogPrintf(s_birthLog.GetIndex(), "ERROR %s birthing %s: out of available instances\n",
                       source ? ObjectNameOr(source->object, "???") : "???", objdata::NameOf(object));
        return nullptr;
    }
    Intro* intro = nullptr;
    if (source)
        TakeSourcePlacement(source, pos, rot, scale, intro, unitData, unitId);
    Init(instance, object, modelIndex, InstanceManager::Get().TakeUniqueId(), intro, unitData, pos, rot);
    if (net && net->m_kind == 8)
        instance->netHandle = net->m_netHandle;
    instance->SetName();
    instance->position = pos;
    instance->rotation = rot;
    if (TransformComponent* tc = instance->GetTransformComponent())
        tc->m_scale = scale;
    instance->scale = scale;
    if (StreamComponent* sc = instance->GetStreamComponent())
        sc->m_currentUnit = sc->m_introUnit = unitId;
    instance->source = source;
    INetManager* netManager = INetManager::Get();
    if (net && (net->m_kind & 2))
    {
        KIV_ASSERT_MSG(net->m_netHandle == 0, "netBirthParams->m_netHandle == 0");
        netManager->CreateInstanceNetObject(instance,
                                            net->m_kind | (birthFlag ? 0x20u : 0u) | (startScript ? 0x10u : 0u));
    }
    InitComponents(instance, birthFlag);
    netManager->CreateQueuedComponentDMs(instance);
    if (unitData && !source)
        IntroDataTypes::InitIntroData(instance);
    Post(instance, kMsgBirthed, 0);
    AnnounceToTool(instance);
    return instance;
}

Instance* Instance::BirthFromIntro(Intro* intro, int32 unitId, bool force, const NetBirthParams* net)
{
    KIV_ASSERT_MSG(intro, "intro");
    if (!intro)
        return nullptr;
    InstanceManager& im = InstanceManager::Get();
    if (s_onlyOne.Get())
    {
        for (Instance* i = im.GetFirst(); i; i = im.GetNext(i))
        {
            const IntroComponent* ic = i->GetIntroComponent();
            if (ic && ic->m_intro && objdata::ObjectIdOf(i->object) == intro->objectId)
                return nullptr;
        }
    }
    if (im.FindByIntroUniqueID(intro->uniqueId))
    {
        intro->SetIntroduced();
        if (!force)
            return nullptr;
    }
    ObjectTrackerRegistry* registry = ObjectTrackerRegistry::Get();
    ObjectTracker* tracker = registry ? registry->TryGetObjectTracker(intro->objectId) : nullptr;
    if (!tracker || tracker->objectStatus != OBJECTTRACKER_LOADED || !tracker->object)
        return nullptr;
    Object* object = static_cast<Object*>(tracker->object);
    if (RefusesIntroduction(intro, object, s_birthLog.GetIndex()))
        return nullptr;
    const uint32 f2 = objdata::Flags2Of(object);
    if (WantsMiniInstance(object, intro))
    {
        TraceLogPrintf(s_birthLog.GetIndex(), "ERROR introducing instance: %s asks for a mini instance\n",
                       intro->GetName());
        return nullptr;
    }
    if (IsComponentBuilt(object))
        return ComponentObjectSys::IntroduceInstance(intro, nullptr, nullptr, force, net);
    Instance* instance = im.TakeRecord();
    if (!instance)
    {
        TraceLogPrintf(s_birthLog.GetIndex(), "ERROR introducing instance of object %s: ran out of instances\n",
                       objdata::NameOf(object));
        return nullptr;
    }
    intro->SetIntroduced();
    const Vector3 introPos(intro->position[0], intro->position[1], intro->position[2], intro->position[3]);
    const Vector3 introRot(intro->rotation[0], intro->rotation[1], intro->rotation[2], 0.0f);
    Init(instance, object, 0, intro->uniqueId, intro, intro->dataBlock, introPos, introRot);
    if (net && net->m_kind == 8)
        instance->netHandle = net->m_netHandle;
    instance->SetName();
    AnnounceToTool(instance);
    GetOrCreateUserDataComponent(instance);
    instance->objectSubID = int16(intro->objectSubId);
    if (StreamComponent* sc = instance->GetStreamComponent())
        sc->m_currentUnit = sc->m_introUnit = unitId;
    if (intro->flagsA & Intro::kA_SavedPosition)
        instance->position = Vector3(intro->savedPosition[0], intro->savedPosition[1], intro->savedPosition[2], 0.0f);
    instance->oldPosition = instance->position;
    if (IntroComponent* ic = instance->GetIntroComponent())
        ic->m_recordedPosition = instance->position;
    const Vector3 scale = (intro->flagsB & Intro::kB_Scale)
                              ? Vector3(intro->scale[0], intro->scale[1], intro->scale[2], 0.0f)
                              : Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    instance->scale = scale;
    if (TransformComponent* tc = instance->GetTransformComponent())
        tc->m_scale = scale;
    ObjectComponent* oc = instance->GetObjectComponent();
    if (oc && (intro->flagsB & Intro::kB_KeepSavedPosition))
        oc->m_flags |= ObjectComponent::kKeepSavedPosition;
    if (oc && (f2 & objdata::kF2ObjCompFlag15))
        oc->m_flags |= ObjectComponent::kFlag15;
    if (intro->flagsC & Intro::kC_IntroMark)
        instance->flags |= kFlagIntroMark;
    InstanceDrawable* drawable = instance->GetDrawableComponent();
    if (drawable && (objdata::Flags1Of(object) & objdata::kF1DrawableToScene))
        drawable->AddToScene(InstanceDrawable::kSceneEntity);
    CreateSplineComponent(instance);
    InitComponents(instance, true);
    if ((intro->flagsC & Intro::kC_DeferredInit) && !IGameNotifier::GetInstance()->TakesDeferredInit(instance))
    {
        if (drawable)
            drawable->AddToScene(InstanceDrawable::kSceneEntity);
        if (CollideComponent* cc = instance->GetCollideComponent())
            cc->MarkDirty();
    }
    if (CollideComponent* cc = instance->GetCollideComponent())
        cc->Update(false);
    if (intro->dataBlock)
        IntroDataTypes::InitIntroData(instance);
    IGameEvents::Get()->SendInstanceEventById(instance, kMsgIntroduced, 0);
    INetManager* netManager = INetManager::Get();
    if (net && net->m_kind == 1 && ((f2 & objdata::kF2Networked) || (intro->flagsD & Intro::kD_Networked)))
    {
        KIV_ASSERT_MSG(net->m_netHandle == 0, "netBirthParams->m_netHandle == 0");
        netManager->CreateInstanceNetObject(instance, 1);
    }
    netManager->CreateQueuedComponentDMs(instance);
    return instance;
}

Instance* Instance::BirthSaved(Object* object, Intro* intro, uint32 uniqueId, int32 unitId, const Vector3& position,
                               const Vector3& rotation)
{
    if (!object)
        return nullptr;
    if (IsComponentBuilt(object))
    {
        if (intro)
            return ComponentObjectSys::IntroduceInstance(intro, &position, &rotation, true, nullptr);
        return ComponentObjectSys::BirthInstance(nullptr, object, unitId, &position, &rotation, uniqueId, nullptr, true,
                                                 nullptr);
    }
    Instance* instance = InstanceManager::Get().TakeRecord();
    if (!instance)
    {
        TraceLogPrintf(s_birthLog.GetIndex(), "ERROR restoring an instance of object %s: ran out of instances\n",
                       objdata::NameOf(object));
        return nullptr;
    }
    if (intro)
        intro->SetIntroduced();
    Init(instance, object, 0, uniqueId, intro, intro ? intro->dataBlock : nullptr, position, rotation);
    instance->SetName();
    AnnounceToTool(instance);
    if (StreamComponent* sc = instance->GetStreamComponent())
        sc->m_currentUnit = sc->m_introUnit = unitId;
    instance->scale = Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    if (TransformComponent* tc = instance->GetTransformComponent())
        tc->m_scale = instance->scale;
    CreateSplineComponent(instance);
    InitComponents(instance, true);
    if (CollideComponent* cc = instance->GetCollideComponent())
        cc->Update(false);
    if (intro && intro->dataBlock)
        IntroDataTypes::InitIntroData(instance);
    return instance;
}
