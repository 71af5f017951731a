#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/TransformBuild.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivPhysics/PhysicsJoint.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

using namespace kiv;

namespace
{
TraceLog s_uberLog("UberObject", &g_defaultLog, TraceLog::kOn);

uint32 UberTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/Container/List");
    return s_tag;
}

UserDataComponent* UserDataOf(Instance* instance)
{
    return Instance::GetOrCreateUserDataComponent(instance);
}

uint32 FamilyInitUber(Instance* instance, const MessageParams* params);
uint32 FamilyProcessUber(Instance* instance, const MessageParams* params);
uint64 FamilyQueryUber(Instance* instance, uint32 queryId);
uint32 FamilyMessageUber(Instance* instance, uint32 messageId, uint32 data);
uint64 SectionQuery(Instance* instance, uint32 queryId);

uint32 SectionProcess(Instance* instance, const MessageParams* params)
{
    KIV_UNUSED(params);
    if (UberObjectSection* s = UberObjectSection::GetSection(instance))
        s->Process();
    return 0;
}
} // namespace

static_assert(offsetof(UberObjectComposite::RestoreBlock, m_length) == offsetof(SaveInfo::ScratchRecord, size) &&
                  offsetof(UberObjectComposite::RestoreBlock, m_buffer) == offsetof(SaveInfo::ScratchRecord, data),
              "the restore message reads the save system's scratch record");

UberObjectComposite::JointEventObserver UberObjectComposite::s_jointObserver;

// ---- Section ----------------------------------------------------------------

UberObjectSection::UberObjectSection(Instance* instance, UberObjectComposite* composite, const uint8* record)
    : m_tag(kTag), m_instance(instance), m_record(record), m_composite(composite), m_numJoints(0), m_extraFlag(0),
      m_splineJoint(-1), m_playMode(0), m_direction(2), m_endState(0), m_splineSpeed(0.0f), m_travelLimit(0.0f),
      m_splinePosition(0.0f), m_pathSpeed(0.0f)
{
    m_flags = 0x1001;
    UserDataOf(instance)->SetExtraData(this);
    if (ObjectComponent* oc = instance->GetObjectComponent())
    {
        oc->m_familyId = kFamilyComponentObject;
        oc->m_family.m_init = &FamilyInitUber;
        oc->m_family.m_uninit = &FamilyInitUber;
        oc->m_family.m_query = &SectionQuery;
        oc->m_family.m_process = &SectionProcess;
        oc->m_flags |= 0x400;
    }
}

UberObjectSection::~UberObjectSection()
{
    KIV_ASSERT_MSG(m_instance && m_instance->parent, "m_instance->owner != 0");
    if (m_instance && m_instance->parent)
    {
        if (UberObjectComposite* composite = UberObjectComposite::GetComposite(m_instance->parent))
            composite->RemoveSection(m_instance);
    }
    m_instance = nullptr;
}

UberObjectSection* UberObjectSection::GetSection(Instance* instance)
{
    if (!instance || !instance->m_userDataComponent)
        return nullptr;
    InstanceUserData* data = instance->m_userDataComponent->GetExtraData();
    UberObjectSection* s = static_cast<UberObjectSection*>(data);
    if (!s || s->m_tag != kTag)
        return nullptr;
    KIV_ASSERT_MSG(instance->flags & Instance::kFlagUberSection, "instance->flags & 0x200");
    return s;
}

// ---- Composite --------------------------------------------------------------

UberObjectComposite::UberObjectComposite(Instance* mainInstance, bool deferSections)
    : m_cookie(0), m_instance(mainInstance), m_stateWord(0), m_sectionsCreated(false), m_firstSectionId(-1),
      m_numSections(0), m_updateQueued(false), m_sections(UberTag()), m_joints(UberTag())
{
    const uint8* prop = Prop();
    uint32 count = prop ? objdata::Read<uint32>(prop, uberprop::kSectionCount) : 0;
    if (count > uberprop::kMaxSections || !objdata::ReadPtr(prop, uberprop::kSections))
        count = 0;
    KIV_ASSERTF(count != 0, "Object \"%s\" has no sections!", objdata::NameOf(mainInstance->object));
    m_numSections = int32(count);
    m_flags = 0x1001;
    UserDataOf(mainInstance)->SetExtraData(this);
    m_cookie = kCookie;
    mainInstance->flags |= Instance::kFlagUberMain;
    if (InstanceDrawable* d = mainInstance->GetDrawableComponent())
        d->AddToScene(InstanceDrawable::kSceneEntity);
    if (CollideComponent* cc = mainInstance->GetCollideComponent())
        cc->MarkDirty();
    for (int32 i = 0; i < m_numSections; ++i)
        m_sections.push_back(InstanceHandle());
    if (!deferSections)
        CreateSections();
}

UberObjectComposite::~UberObjectComposite()
{
    // The sections go at once; their destructors must not find this composite.
    if (m_instance && m_instance->m_userDataComponent)
        m_instance->m_userDataComponent->SetExtraData(nullptr);
    while (m_joints.size())
    {
        LiveJoint& last = m_joints[m_joints.size() - 1];
        FreeRopeParts(last);
        if (last.m_joint)
            MultibodySystem::DestroyJoint(last.m_joint);
        else
            m_joints.erase(m_joints.end() - 1, m_joints.end());
    }
    DequeueUpdate();
    for (uint32 i = 0; i < m_sections.size(); ++i)
    {
        if (Instance* s = m_sections[i].GetInstance())
        {
            m_sections[i] = InstanceHandle();
            InstanceManager::Get().ReleaseComponents(s, false, true);
        }
    }
    m_cookie = 0;
}

UberObjectComposite* UberObjectComposite::GetComposite(Instance* instance)
{
    if (!instance || !instance->m_userDataComponent)
        return nullptr;
    UberObjectComposite* c = static_cast<UberObjectComposite*>(instance->m_userDataComponent->GetExtraData());
    if (!c || c->m_cookie != kCookie)
        return nullptr;
    KIV_ASSERT_MSG(instance->flags & Instance::kFlagUberMain, "instance->flags & 0x100");
    return c;
}

void UberObjectComposite::SetJointEventObserver(JointEventObserver observer)
{
    s_jointObserver = observer;
}

const uint8* UberObjectComposite::Prop() const
{
    const uint8* d = m_instance ? objdata::DesignData(m_instance->object) : nullptr;
    return d ? objdata::ReadPtr(d, objdata::kUberProp) : nullptr;
}

const uint8* UberObjectComposite::SectionRecord(int32 index) const
{
    const uint8* prop = Prop();
    if (!prop || index < 0 || index >= m_numSections)
        return nullptr;
    return objdata::ReadPtr(prop, uberprop::kSections) + uberprop::kSectionBytes * uint32(index);
}

Instance* UberObjectComposite::GetPart(int32 index) const
{
    return index >= 0 && index < m_numSections ? m_sections[uint32(index)].GetInstance() : nullptr;
}

UberObjectSection* UberObjectComposite::GetSectionObject(int32 index) const
{
    return UberObjectSection::GetSection(GetPart(index));
}

int32 UberObjectComposite::GetSectionIndex(const Instance* instance) const
{
    for (int32 i = 0; instance && i < m_numSections; ++i)
    {
        if (m_sections[uint32(i)] == instance->GetHandle())
            return i;
    }
    return -1;
}

void UberObjectComposite::CreateSections()
{
    if (m_sectionsCreated)
        return;
    m_sectionsCreated = true;
    InstanceManager& im = InstanceManager::Get();
    if (m_firstSectionId == -1)
    {
        m_firstSectionId = int32(im.GetUniqueIdCounter());
        im.SetUniqueIdCounter(uint32(m_firstSectionId + m_numSections));
    }
    else if (im.GetUniqueIdCounter() < uint32(m_firstSectionId + m_numSections))
        im.SetUniqueIdCounter(uint32(m_firstSectionId + m_numSections));

    const uint8* prop = Prop();
    uint32 orderCount = prop ? objdata::Read<uint32>(prop, uberprop::kCreationCount) : 0;
    const uint8* order = prop ? objdata::ReadPtr(prop, uberprop::kCreationOrder) : nullptr;
    if (!order || orderCount > uberprop::kMaxRecords)
        orderCount = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        const uint32 n = pass == 0 ? orderCount : uint32(m_numSections);
        for (uint32 k = 0; k < n; ++k)
        {
            const int32 index = pass == 0 ? objdata::Read<int32>(order, 4 * k) : int32(k);
            if (index < 0 || index >= m_numSections)
            {
                KIV_ASSERTF(false, "UberObject %s: creation order names section %d of %d",
                            objdata::NameOf(m_instance->object), int(index), int(m_numSections));
                continue;
            }
            if (m_sections[uint32(index)].GetInstance())
                continue;
            Instance* section = CreateSectionInstance(SectionRecord(index), index);
            KIV_ASSERT_MSG(section != nullptr, "pSectionInstance != 0");
            m_sections[uint32(index)] = InstanceHandle(section);
        }
    }
}

Instance* UberObjectComposite::CreateSectionInstance(const uint8* record, int32 index)
{
    const char* objectName = objdata::NameOf(m_instance->object);
    uint32 count = objdata::Read<uint32>(record, uberprop::kSecComponentCount);
    const ComponentListEntry* entries =
        reinterpret_cast<const ComponentListEntry*>(objdata::ReadPtr(record, uberprop::kSecComponents));
    if (!entries || count > uberprop::kMaxRecords)
        count = 0;
    // A section record inside the object's data has its list and its
    // components' data there too; any outside leaves the section without a list.
    const Object* owner = m_instance->object;
    if (count && ObjectManager::InObject(owner, record, 1))
    {
        if (!ObjectManager::InObject(owner, entries, count * uint32(sizeof(ComponentListEntry))))
            count = 0;
        for (uint32 i = 0; i < count; ++i)
            if (entries[i].m_data && !ObjectManager::InObject(owner, entries[i].m_data, 1))
                count = 0;
    }
    if (count == 0)
    {
        KIV_ASSERTF(false, "ERROR with %s: UO Section with no components - is this an unconverted UberObject?",
                    objectName);
        return nullptr;
    }
    ComponentDataTable table;
    std::memset(&table, 0, sizeof(table));
    ComponentObjectSys::ResolveComponentData(table, count, entries, objectName);
    if (!table.m_data[ComponentObjectSys::kDrawable])
    {
        KIV_ASSERTF(false, "%s|%s: needs a drawable component.", objectName,
                    reinterpret_cast<const char*>(objdata::ReadPtr(record, uberprop::kSecName)));
        return nullptr;
    }

    Instance* section = InstanceManager::Get().TakeRecord();
    if (!section)
        return nullptr;
    section->flags |= Instance::kFlagUberSection;
    section->parent = m_instance;
    const IntroComponent* mic = m_instance->GetIntroComponent();
    ComponentObjectSys::InitInstance(section, m_instance->object, 0, uint32(m_firstSectionId + index),
                                     mic ? mic->m_intro : nullptr, nullptr, &m_instance->position,
                                     &m_instance->rotation);
    const char* secName = reinterpret_cast<const char*>(objdata::ReadPtr(record, uberprop::kSecName));
    char name[320];
    if (mic && mic->m_intro)
        std::snprintf(name, sizeof(name), "%s|%s", m_instance->GetName(), secName ? secName : "");
    else
        std::snprintf(name, sizeof(name), "%s:%d|%s", objectName, int(section->introUniqueID), secName ? secName : "");
    section->SetName(name);
    section->scale = m_instance->scale;
    if (const StreamComponent* msc = m_instance->GetStreamComponent())
    {
        if (StreamComponent* ssc = section->GetStreamComponent())
            *ssc = *msc;
    }
    ObjectComponent* oc = section->GetObjectComponent();
    if (oc)
        oc->m_componentData = table;
    ComponentObjectSys::InitComponents(section, false, false);
    TransformBuild::BuildInitialMatrices(section);
    section->oldPosition = section->position;
    section->oldRotation = section->rotation;
    UberObjectSection* object = KIV_NEW(UberObjectSection, UberTag(), section, this, record);
    KIV_UNUSED(object);
    if (oc)
        oc->m_flags |= 0x1008 | ObjectComponent::kInitialised | ObjectComponent::kInitCalled;
    return section;
}

void UberObjectComposite::RemoveSection(Instance* section)
{
    bool othersLive = false;
    for (int32 i = 0; i < m_numSections; ++i)
    {
        if (m_sections[uint32(i)] == section->GetHandle())
        {
            // The joints holding this section's body go with it.
            DetachSectionJoints(section);
            m_sections[uint32(i)] = InstanceHandle();
        }
        else if (m_sections[uint32(i)].GetInstance())
            othersLive = true;
    }
    if (!othersLive)
        Instance::QueueForRemoval(m_instance);
}

// ---- Family -----------------------------------------------------------------

namespace
{
uint32 FamilyInitUber(Instance* instance, const MessageParams* params)
{
    KIV_UNUSED(params);
    ObjectComponent* oc = instance->GetObjectComponent();
    const bool cleanUp = oc && (oc->m_flags & ObjectComponent::kBeingReleased);
    if (!cleanUp)
    {
        if (instance->flags & Instance::kFlagUberSection)
            return 0;
        const uint8* d = objdata::DesignData(instance->object);
        const uint8* prop = d ? objdata::ReadPtr(d, objdata::kUberProp) : nullptr;
        KIV_ASSERT_MSG(prop != nullptr, "prop != 0");
        if (!prop)
            return 0;
        KIV_ASSERTF(objdata::Read<uint16>(prop, uberprop::kVersion) == 1, "UberObjectProp version %d",
                    int(objdata::Read<uint16>(prop, uberprop::kVersion)));
        if (objdata::Read<uint16>(prop, uberprop::kVersion) != 1)
            return 0;
        KIV_NEW(UberObjectComposite, UberTag(), instance, false);
        return 0;
    }
    if (instance->flags & Instance::kFlagUberSection)
    {
        UberObjectSection* section = UberObjectSection::GetSection(instance);
        KIV_ASSERT_MSG(section, "section");
        if (section)
            KIV_DELETE(section);
    }
    else if (instance->flags & Instance::kFlagUberMain)
    {
        UberObjectComposite* composite = UberObjectComposite::GetComposite(instance);
        KIV_ASSERT_MSG(composite, "composite");
        if (composite)
            KIV_DELETE(composite);
    }
    if (instance->m_userDataComponent)
        instance->m_userDataComponent->SetExtraData(nullptr);
    return 0;
}

uint32 FamilyProcessUber(Instance* instance, const MessageParams* params)
{
    KIV_UNUSED(params);
    // The joints' frame work runs once after physics (RunQueuedUpdates).
    if (UberObjectComposite* c = UberObjectComposite::GetComposite(instance))
        c->QueueUpdate();
    return 0;
}

uint64 FamilyQueryUber(Instance* instance, uint32 queryId)
{
    UberObjectComposite* c = UberObjectComposite::GetComposite(instance);
    switch (queryId)
    {
    case UberObjectComposite::kQueryIsUber:
        return 1;
    case UberObjectComposite::kQueryJointCount:
        return c ? c->GetNumLiveJoints() : 0;
    case UberObjectComposite::kQuerySave:
    {
        if (!c)
            return 0;
        // The save system reads the answer as its scratch record {size, data}.
        SaveWriter counter;
        c->SaveState(counter);
        SaveInfo::ScratchRecord* record = SaveInfo::ReserveScratch(counter.GetPosition());
        if (!record)
            return 0;
        SaveWriter writer(static_cast<uint8*>(record->data), record->size);
        const bool success = c->SaveState(writer);
        KIV_ASSERT_MSG(success, "success && \"UberObjectComposite SaveState failed!\"");
        return success ? uint64(uintptr_t(record)) : 0;
    }
    default:
        return Instance::DefaultQuery(instance, queryId);
    }
}

uint32 FamilyMessageUber(Instance* instance, uint32 messageId, uint32 data)
{
    UberObjectComposite* c = UberObjectComposite::GetComposite(instance);
    if (!c)
        return 0;
    if (messageId == UberObjectComposite::kMsgRestore)
    {
        const UberObjectComposite::RestoreBlock* block =
            reinterpret_cast<const UberObjectComposite::RestoreBlock*>(uintptr_t(data));
        if (!block || !block->m_buffer)
            return 0;
        SaveReader reader(block->m_buffer, block->m_length);
        const bool success = c->RestoreState(reader);
        KIV_ASSERT_MSG(success, "success && \"UberObjectComposite RestoreState failed!\"");
        return success ? 1 : 0;
    }
    if (messageId == UberObjectComposite::kMsgShowHide)
    {
        for (int32 i = 0; i < c->GetNumSections(); ++i)
        {
            Instance* s = c->GetPart(i);
            InstanceDrawable* d = s ? s->GetDrawableComponent() : nullptr;
            CollideComponent* cc = s ? s->GetCollideComponent() : nullptr;
            if (d)
                d->SetHidden(data == 0);
            if (cc && data)
                cc->MarkDirty();
            else if (cc)
                cc->ClearDirty();
        }
        return 0;
    }
    return 0;
}

uint64 SectionQuery(Instance* instance, uint32 queryId)
{
    UberObjectSection* s = UberObjectSection::GetSection(instance);
    switch (queryId)
    {
    case 161:
        return uint64(int64(-1));
    case 378:
        return 0;
    case 379:
        return 1;
    case 380:
        return s && s->m_composite ? uint64(int64(s->m_composite->GetSectionIndex(instance))) : uint64(int64(-1));
    default:
        return ComponentObjectSys::Query(instance, queryId);
    }
}
} // namespace

void UberObjectComposite::RegisterFamily()
{
    ObjectFamily f;
    std::memset(&f, 0, sizeof(f));
    f.m_init = &FamilyInitUber;
    f.m_uninit = &FamilyInitUber;
    f.m_process = &FamilyProcessUber;
    f.m_query = &FamilyQueryUber;
    f.m_message = &FamilyMessageUber;
    ObjectManager::RegisterFamily(kFamilyUberObject, f);
}

void kiv::ComponentObjectSys::UberInit(Instance* instance, const void* scriptData)
{
    KIV_UNUSED(scriptData);
    if (Instance::Query(instance, UberObjectComposite::kQueryIsUber) == 0)
        return;
    // The composite marks its main instance (0x100) when it is built; an
    // object whose composite could not be built keeps no such mark.
    if (UberObjectComposite* c = UberObjectComposite::GetComposite(instance))
    {
        c->CreateSections();
        // Then the main instance's script, which may address the sections.
        ComponentObjectSys::StartScript(instance);
    }
}
