#include "kivObjects/FlammableComponent.h"

#include "kivObjects/Effects.h"
#include "kivObjects/Flammable.h"
#include "kivObjects/GameEvents.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"

#include "kivAnim/FastRandom.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
using objdata::Read;
using objdata::ReadPtr;

namespace
{
enum BurnDefField : uint32
{
    kBdMinDuration = 0,
    kBdMaxDuration = 4,
    kBdBoneSource = 8,
    kBdAllowedOnRequest = 12,
    kBdEffectsOff = 13,
    kBdEntryCount = 16,
    kBdEntries = 20,
    kBdCurve = 24,
    kBdStartEffect = 28,
    kBdStage2Effect = 32,
    kBdStage3Effect = 36,
    kBoneEntryBytes = 20,
    kMaxBurnBones = 256,
};

// The object data's flag that says the object is flammable.
const uint32 kFlammableObjectFlag = 0x80;

uint32 FlammableTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/FlammableComponentManager.h");
    return s_tag;
}

// The burn curve: piecewise linear over points sorted by x; 0 before the
// first point, 1 past the last, 1 for a single point.
float BurnCurve(const uint8* curve, float progress)
{
    const uint32 n = curve ? Read<uint32>(curve, 0) : 0;
    const uint8* points = curve ? ReadPtr(curve, 4) : nullptr;
    if (!points || n == 0 || n > 1024)
        return progress >= 1.0f ? 1.0f : progress;
    if (progress < Read<float>(points, 0))
        return 0.0f;
    if (n == 1)
        return 1.0f;
    for (uint32 i = 0; i + 1 < n; ++i)
    {
        const float x0 = Read<float>(points, 8 * i), y0 = Read<float>(points, 8 * i + 4);
        const float x1 = Read<float>(points, 8 * (i + 1)), y1 = Read<float>(points, 8 * (i + 1) + 4);
        if (progress < x0 || progress > x1)
            continue;
        const float arcLength = x1 - x0;
        KIV_ASSERT_MSG(arcLength > 0.0f, "arcLength > 0.f");
        if (arcLength <= 0.0f)
            return y1;
        return y0 + (progress - x0) / arcLength * (y1 - y0);
    }
    return 1.0f;
}

int32 StageOf(float value, float progress)
{
    if (progress >= 1.0f)
        return 4;
    if (value < 0.33f)
        return 1;
    if (value < 0.66f)
        return 2;
    if (value < 1.0f)
        return 3;
    return 4;
}
} // namespace

float IFlammable::GetResistanceFraction() const
{
    const float threshold = GetBurnThreshold();
    KIV_ASSERT_MSG(threshold != 0.0f, "burnThreshold != 0");
    return threshold != 0.0f ? GetRemainingResistance() / threshold : 0.0f;
}

FlammableComponent::FlammableComponent()
    : m_enabled(1), m_boneConstants(nullptr), m_flammable(nullptr), m_data(nullptr), m_burnDefinition(nullptr),
      m_instance(nullptr), m_listener(nullptr), m_boneBurns(nullptr), m_boneCount(0), m_bonesBurning(false)
{
}

FlammableComponent::~FlammableComponent()
{
    Release();
    if (m_flammable)
    {
        m_flammable->Destroy();
        KIV_DELETE(m_flammable);
        m_flammable = nullptr;
    }
}

void FlammableComponent::Init(Instance* instance, const void* data)
{
    m_listener = nullptr;
    m_instance = instance;
    m_data = data;
    m_enabled = 1;
    // The game's flammable object, unless the object component is being released.
    const ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr;
    IFlammableFactory* factory = IFlammableFactory::Get();
    if (!m_flammable && oc && !(oc->m_flags & ObjectComponent::kBeingReleased) && factory)
    {
        if (uint8* design = const_cast<uint8*>(objdata::DesignData(instance->object)))
            objdata::Write<uint32>(design, objdata::kFlags1, Read<uint32>(design, objdata::kFlags1) | kFlammableObjectFlag);
        m_flammable = factory->Create(instance);
    }
    else if (m_flammable)
    {
        m_flammable->Destroy();
        KIV_DELETE(m_flammable);
        m_flammable = nullptr;
    }
    SelectBurnDefinition(data ? Read<int32>(data, kDefaultBurnDef) : -1);
    if (m_flammable)
        m_flammable->Init(data);
    CreateListener();
    if (INetManager::Get()->IsHost())
        INetManager::Get()->QueueCreateComponentDM(instance, this);
}

void FlammableComponent::CreateListener()
{
    KIV_ASSERT_MSG(!m_listener, "flammable Component Message listener already created");
    if (m_listener)
        IGameEvents::Get()->DestroyListener(m_listener);
    m_listener =
        IGameEvents::Get()->CreateListener(IGameEvents::MakeEventId("flammableComponentMessageHandler"), nullptr,
                                           &OnMessage, uint64(uintptr_t(this)),
                                           IGameEvents::kListenerRegistered | IGameEvents::kListenerImmediate);
}

void FlammableComponent::OnMessage(uint64 userData, const void* payload, uint32 size)
{
    if (!payload || size < 8)
        return;
    uint32 words[2];
    std::memcpy(words, payload, sizeof(words));
    reinterpret_cast<FlammableComponent*>(uintptr_t(userData))->HandleMessage(words[0], words[1]);
}

void FlammableComponent::HandleMessage(uint32 id, uint32 argument)
{
    if (id == kMsgSpread)
        IGameEvents::Get()->SendInstanceEventById(m_instance, kMsgSpread, argument);
    else if (id == kMsgObstacle && m_flammable)
    {
        if (argument)
            m_flammable->CreateRepulsors();
        else
            m_flammable->DestroyRepulsors();
    }
}

void FlammableComponent::CreateDM()
{
    INetManager* net = INetManager::Get();
    if (!net->IsHost() || !m_instance)
        return;
    const uint32 owner = m_instance->netHandle;
    KIV_ASSERT_MSG(owner != 0 && net->IsValid(owner), "ref.IsValid()");
    const uint32 handle = net->CreateComponentObject(INetManager::kNetFlammableComponent, owner);
    KIV_ASSERT_MSG(handle != 0, "pDC");
    m_netHandle = handle & 0x3FFFFFu;
}

void FlammableComponent::FreeBones()
{
    if (m_boneBurns)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_boneBurns);
    if (m_boneConstants)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_boneConstants);
    m_boneBurns = nullptr;
    m_boneConstants = nullptr;
    m_boneCount = 0;
    m_bonesBurning = false;
}

void FlammableComponent::Release()
{
    if (m_flammable)
        m_flammable->Reset();
    if (m_listener)
        IGameEvents::Get()->DestroyListener(m_listener);
    m_listener = nullptr;
    m_data = nullptr;
    m_burnDefinition = nullptr;
    FreeBones();
    m_enabled = 1;
}

void FlammableComponent::SelectBurnDefinition(int32 index)
{
    m_burnDefinition = nullptr;
    if (index < 0 || !m_data)
        return;
    // Indices come from design data and action graphs: one past the list is refused.
    const uint32 count = Read<uint32>(m_data, kBurnDefCount);
    const uint8* list = ReadPtr(m_data, kBurnDefs);
    KIV_ASSERTF(list && uint32(index) < count && count <= 1024, "burn definition %d of %d", int(index), int(count));
    if (list && uint32(index) < count && count <= 1024)
        m_burnDefinition = list + kBurnDefBytes * uint32(index);
}

void FlammableComponent::StartBoneEffect(uint32 bone, uint32 effect)
{
    if (effect)
        IEffects::Get()->StartEffect(m_instance, effect, 0x280, int32(bone), int32(bone));
}

void FlammableComponent::StartBurningBones(bool restricted, const void* context)
{
    KIV_UNUSED(context);
    const uint8* def = m_burnDefinition;
    if (m_bonesBurning || !m_data || !def || !Read<uint8>(m_data, kBonesAllowed) ||
        (restricted && !Read<uint8>(def, kBdAllowedOnRequest)) || !m_instance)
        return;
    const MeshComponent* mesh = m_instance->GetMeshComponent();
    const uint8* model = objdata::ModelOf(m_instance->object, mesh ? mesh->GetCurrentModel() : 0);
    const int32 source = Read<int32>(def, kBdBoneSource);
    const uint32 burnList = model ? Read<uint32>(model, objdata::kModelBurnBoneCount) : 0;
    uint32 bones = model ? Read<uint32>(model, objdata::kModelBoneCount) : 0;
    if (source == 1 && burnList && model && ReadPtr(model, objdata::kModelBurnBones))
        bones = burnList;
    // Bone source 2 also lights the instance's cloth; cloth components are not
    // made in this build, so there is none to light.
    KIV_ASSERT_MSG(bones > 0, "m_numBones > 0");
    if (bones == 0 || bones > kMaxBurnBones)
        return;
    m_boneConstants = static_cast<Vector3*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), bones * uint32(sizeof(Vector3)), FlammableTag()));
    m_boneBurns = static_cast<FlammableBoneBurn*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), bones * uint32(sizeof(FlammableBoneBurn)), FlammableTag()));
    if (!m_boneConstants || !m_boneBurns)
    {
        FreeBones();
        return;
    }
    m_boneCount = int32(bones);
    m_bonesBurning = true;
    const float lo = Read<float>(def, kBdMinDuration), hi = Read<float>(def, kBdMaxDuration);
    const bool effectsOff = Read<uint8>(def, kBdEffectsOff) != 0;
    for (uint32 b = 0; b < bones; ++b)
    {
        m_boneConstants[b] = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        FlammableBoneBurn& burn = m_boneBurns[b];
        burn.m_entryIndex = -1;
        burn.m_stage = 1;
        const float r = float(FastRandom::NextHigh()) * (1.0f / 4294967296.0f);
        burn.m_totalDuration = lo + (hi - lo) * r;
        burn.m_remaining = burn.m_totalDuration;
        burn.m_emitsEffects = effectsOff ? 0 : 1;
    }
    const uint32 entries = Read<uint32>(def, kBdEntryCount) <= 1024 ? Read<uint32>(def, kBdEntryCount) : 0;
    const uint8* list = ReadPtr(def, kBdEntries);
    for (uint32 k = 0; list && k < entries; ++k)
    {
        const uint8* e = list + kBoneEntryBytes * k;
        const uint32 bone = Read<uint16>(e, 0);
        if (bone >= bones)
            continue; // an entry naming a bone the model lacks
        FlammableBoneBurn& burn = m_boneBurns[bone];
        if (Read<uint8>(e, 2))
            burn.m_stage = 0;
        burn.m_entryIndex = int32(k);
        if (Read<uint8>(e, 3))
            burn.m_emitsEffects ^= 1;
    }
    if (const uint32 start = Read<uint32>(def, kBdStartEffect))
    {
        for (uint32 b = 0; b < bones; ++b)
        {
            if (m_boneBurns[b].m_emitsEffects)
                StartBoneEffect(b, start);
        }
    }
}

void FlammableComponent::SetBoneBurnState(uint32 bone, int32 stage)
{
    if (!m_bonesBurning || bone >= uint32(m_boneCount))
        return;
    FlammableBoneBurn& burn = m_boneBurns[bone];
    burn.m_stage = stage == 4 ? 0 : stage;
    if ((stage == 2 || stage == 3) && burn.m_emitsEffects && m_burnDefinition)
        StartBoneEffect(bone, Read<uint32>(m_burnDefinition, stage == 2 ? kBdStage2Effect : kBdStage3Effect));
}

void FlammableComponent::UpdateBurningBones(float seconds)
{
    if (!m_bonesBurning)
        return;
    const uint8* curve = m_burnDefinition ? ReadPtr(m_burnDefinition, kBdCurve) : nullptr;
    bool anyBurning = false;
    for (int32 b = 0; b < m_boneCount; ++b)
    {
        FlammableBoneBurn& burn = m_boneBurns[b];
        if (burn.m_stage == 0)
            continue;
        anyBurning = true;
        burn.m_remaining -= seconds;
        float progress = burn.m_totalDuration > 0.0f ? 1.0f - burn.m_remaining / burn.m_totalDuration : 1.0f;
        if (progress > 1.0f)
            progress = 1.0f;
        const float value = BurnCurve(curve, progress);
        const int32 stage = StageOf(value, progress);
        if (stage != burn.m_stage)
            SetBoneBurnState(uint32(b), stage);
        m_boneConstants[b].w = value;
    }
    if (InstanceDrawable* drawable = m_instance ? m_instance->GetDrawableComponent() : nullptr)
        drawable->SetBoneConstantRange(m_boneConstants, 8, 0, uint32(m_boneCount));
    if (!anyBurning)
    {
        FreeBones();
        IGameEvents::Get()->SendEvent(IGameEvents::MakeNumberedEventId("ObjTrans_%d", 49), m_instance, nullptr, 0);
    }
}

void FlammableComponent::Process(float frameStep, const void* context)
{
    if (!m_flammable)
        return;
    UpdateBurningBones(frameStep / 30.0f);
    if (m_flammable)
        m_flammable->Update(context, m_enabled);
}
} // namespace kiv
