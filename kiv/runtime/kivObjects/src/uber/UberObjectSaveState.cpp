// Saved state of an uber object: which sections still exist with each one's
// state, the live joints with their sets and range watches, and the link
// joints' coordinates. The stream carries no lengths: whatever cannot be read
// or names something the object does not have ends the restore.
#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceState.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"

#include "kivCollide/CollideComponent.h"
#include "kivPhysics/PhysicsJoint.h"
#include "kivSys/Assert.h"

using namespace kiv;

namespace
{
enum : uint32
{
    kMaskWords = 8, // 256 hit primitives
    kNone16 = 0xFFFF,
};

uint16 Index16(int32 index)
{
    return index < 0 ? uint16(kNone16) : uint16(index);
}
} // namespace

bool UberObjectSection::SaveState(SaveWriter& w)
{
    bool ok = InstanceState::Save(m_instance, w);
    ok = ok && w.Write<uint8>(0); // not animated: no animation component
    ok = ok && w.Write<float>(m_float) && w.Write<uint32>(m_flags);
    const MeshComponent* mesh = m_instance->GetMeshComponent();
    ok = ok && w.Write<uint32>(mesh ? mesh->m_word : 0) &&
         w.Write<uint8>(mesh ? mesh->m_currentModel : uint8(MeshComponent::kInvalidModel));
    ok = ok && w.Write<uint8>(m_extraFlag);
    uint32 count = 0;
    const CollideComponent* cc = m_instance->GetCollideComponent();
    const HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    if (ok && prims)
    {
        uint32 mask[kMaskWords] = {};
        uint32 words = count / 32 + 1;
        KIV_ASSERT_MSG(words < kMaskWords, "UberObject Save: Assuming objects never have more than 256 hprims. I guess "
                                           "I was wrong");
        // The mask holds 256 primitives; further ones are not saved.
        if (words > kMaskWords)
            words = kMaskWords;
        for (uint32 i = 0; i < count && i < 32 * kMaskWords; ++i)
        {
            if (!(prims[i].m_flags & 1))
                mask[i / 32] |= 1u << (i % 32);
        }
        ok = w.Write<uint32>(words);
        for (uint32 i = 0; ok && i < words; ++i)
            ok = w.Write<uint32>(mask[i]);
    }
    return ok;
}

bool UberObjectSection::RestoreState(SaveReader& r)
{
    if (!InstanceState::Restore(m_instance, r))
        return false;
    uint8 animated;
    if (!r.Read(animated))
        return false;
    if (animated)
    {
        // Animation state needs an animation component, which this object
        // cannot make: the rest of the stream is not this layout.
        KIV_ASSERT_MSG(false, "UberObject RestoreState ERROR: AnimatedComponentV1 could not be enabled");
        return false;
    }
    Instance* owner = m_instance->parent;
    if ((m_instance->flags & Instance::kFlagRemovalRequested) ||
        (owner && (owner->flags & Instance::kFlagRemovalRequested)))
    {
        m_instance->flags &= uint16(~Instance::kFlagRemovalRequested);
        InstanceManager::Get().UnqueueRemoval(m_instance);
    }
    uint32 meshWord;
    uint8 model, extra;
    if (!r.Read(m_float) || !r.Read(m_flags) || !r.Read(meshWord) || !r.Read(model) || !r.Read(extra))
        return false;
    KIV_ASSERT_MSG(model != MeshComponent::kInvalidModel,
                   "!IsInvalidID(currentRenderModel) && \"UberObject Restore: current render model is invalid.\"");
    if (MeshComponent* mesh = m_instance->GetMeshComponent())
    {
        mesh->m_word = meshWord;
        mesh->m_followingWord = 0;
        if (model != MeshComponent::kInvalidModel && model < objdata::ModelCountOf(m_instance->object))
            mesh->m_currentModel = model;
    }
    m_extraFlag = extra;
    uint32 count = 0;
    CollideComponent* cc = m_instance->GetCollideComponent();
    HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    if (prims)
    {
        uint32 words;
        if (!r.Read(words))
            return false;
        uint32 mask[kMaskWords] = {};
        for (uint32 i = 0; i < words; ++i)
        {
            uint32 word;
            if (!r.Read(word))
                return false;
            // Words beyond the mask are read past, not stored.
            if (i < kMaskWords)
                mask[i] = word;
        }
        for (uint32 i = 0; i < count && i < 32 * kMaskWords; ++i)
        {
            if (mask[i / 32] & (1u << (i % 32)))
                prims[i].m_flags &= uint8(~1u);
        }
    }
    return true;
}

bool UberObjectComposite::SaveState(SaveWriter& w)
{
    KIV_ASSERT_MSG(m_instance != nullptr, "m_instance != 0");
    if (!w.Write<int32>(m_firstSectionId) || !w.Write<uint32>(m_stateWord))
        return false;
    bool ok = true;
    for (int32 i = 0; ok && i < m_numSections; ++i)
    {
        UberObjectSection* s = GetSectionObject(i);
        ok = w.Write<uint8>(s ? 1 : 0) && (!s || s->SaveState(w));
    }
    if (!ok)
        return false;
    const uint8* prop = Prop();
    uint16 written = 0;
    for (uint32 i = 0; i < m_joints.size(); ++i)
        written += m_joints[i].m_external ? 0 : 1;
    bool joints = w.Write<uint16>(written);
    for (uint32 i = 0; joints && i < m_joints.size(); ++i)
    {
        const LiveJoint& j = m_joints[i];
        if (j.m_external)
            continue;
        joints = w.Write<uint16>(Index16(IndexOf(prop, uberprop::kJointCount, uberprop::kJoints, uberprop::kJointBytes,
                                                 j.m_record))) &&
                 w.Write<uint16>(Index16(IndexOf(prop, uberprop::kLimitCount, uberprop::kLimits,
                                                 uberprop::kLimitBytes, j.m_limits))) &&
                 w.Write<uint16>(Index16(IndexOf(prop, uberprop::kMotorCount, uberprop::kMotors,
                                                 uberprop::kMotorBytes, j.m_motors))) &&
                 w.Write<uint16>(Index16(IndexOf(prop, uberprop::kProfileCount, uberprop::kProfiles,
                                                 uberprop::kProfileBytes, j.m_profile))) &&
                 w.Write<uint16>(uint16(j.m_numWatches));
        for (uint32 k = 0; joints && k < j.m_numWatches; ++k)
            joints = w.Write<uint8>(j.m_watches[k].m_kind) && w.Write<uint16>(j.m_watches[k].m_section) &&
                     w.Write<uint16>(j.m_watches[k].m_range);
    }
    for (uint32 i = 0; joints && i < m_joints.size(); ++i)
    {
        const LiveJoint& j = m_joints[i];
        if (objdata::Read<uint8>(j.m_record, uberprop::kJointType) != uberprop::kDesignLink || !j.m_joint)
            continue;
        joints = w.Write<uint32>(j.m_joint->m_flags & PhysicsJoint::kFlagEngaged) &&
                 w.Write<float>(j.m_joint->m_linkParam) && w.Write<float>(j.m_joint->m_linkCoord[0]) &&
                 w.Write<float>(j.m_joint->m_linkCoord[1]);
    }
    return joints;
}

void UberObjectComposite::BreakJointsNotListed(const Array<const uint8*>& listed)
{
    // A joint made since the object's birth (by its script, say) that the
    // save does not list was broken when the save was made: it goes, so the
    // restored object is the saved one. Joints made by others (external) stay.
    for (uint32 guard = m_joints.size() + 1; guard > 0; --guard)
    {
        const uint8* unlisted = nullptr;
        for (uint32 i = 0; i < m_joints.size() && !unlisted; ++i)
        {
            const LiveJoint& j = m_joints[i];
            bool found = j.m_external != 0;
            for (uint32 k = 0; k < listed.size() && !found; ++k)
                found = listed[k] == j.m_record;
            if (!found)
                unlisted = j.m_record;
        }
        if (!unlisted)
            return;
        const uint32 before = m_joints.size();
        BreakJoint(unlisted);
        if (m_joints.size() == before)
            return; // nothing went: stop rather than spin
    }
}

bool UberObjectComposite::RestoreState(SaveReader& r)
{
    KIV_ASSERT_MSG(m_instance != nullptr, "m_instance != 0");
    int32 firstSectionId;
    if (!r.Read(firstSectionId))
        return false;
    if (!m_sectionsCreated)
        m_firstSectionId = firstSectionId;
    CreateSections();
    if (!r.Read(m_stateWord))
        return false;
    for (int32 i = 0; i < m_numSections; ++i)
    {
        uint8 present;
        if (!r.Read(present))
            return false;
        Instance* s = GetPart(i);
        if (!present)
        {
            if (s)
            {
                if (InstanceDrawable* d = s->GetDrawableComponent())
                    d->AddToScene(InstanceDrawable::kSceneEntity);
                if (CollideComponent* cc = s->GetCollideComponent())
                    cc->MarkDirty();
                Instance::QueueForRemoval(s);
            }
            continue;
        }
        UberObjectSection* section = UberObjectSection::GetSection(s);
        // The block has no length to skip it by: without its section the rest
        // of the stream cannot be placed.
        if (!section || !section->RestoreState(r))
            return false;
    }

    const uint8* prop = Prop();
    uint16 entries;
    if (!r.Read(entries))
        return false;
    Array<const uint8*> listed(kMemTagMisc);
    for (uint32 e = 0; e < entries; ++e)
    {
        uint16 jointIndex, limit, motor, profile, watches;
        if (!r.Read(jointIndex) || !r.Read(limit) || !r.Read(motor) || !r.Read(profile) || !r.Read(watches))
            return false;
        const uint8* record = jointIndex != kNone16 ? GetJointRecord(jointIndex) : nullptr;
        KIV_ASSERTF(jointIndex == kNone16 || record, "UberObject %s restore: joint %d of %d",
                    objdata::NameOf(m_instance->object), int(jointIndex), int(GetNumJointRecords()));
        auto setAt = [prop](uint16 index, uint32 countAt, uint32 pointerAt, uint32 size) -> const uint8* {
            if (index == kNone16 || !prop)
                return nullptr;
            const uint32 n = objdata::Read<uint32>(prop, countAt);
            const uint8* list = objdata::ReadPtr(prop, pointerAt);
            return list && index < n && n <= uberprop::kMaxRecords ? list + size * index : nullptr;
        };
        if (record)
        {
            listed.push_back(record);
            CreateJoint(record);
            if (const uint8* l = setAt(limit, uberprop::kLimitCount, uberprop::kLimits, uberprop::kLimitBytes))
                SetJointLimits(record, l);
            if (const uint8* m = setAt(motor, uberprop::kMotorCount, uberprop::kMotors, uberprop::kMotorBytes))
                SetJointMotor(record, m);
            if (const uint8* p = setAt(profile, uberprop::kProfileCount, uberprop::kProfiles, uberprop::kProfileBytes))
                SetJointRangeProfile(record, p);
        }
        for (uint32 k = 0; k < watches; ++k)
        {
            uint8 kind;
            uint16 section, range;
            if (!r.Read(kind) || !r.Read(section) || !r.Read(range))
                return false;
            const uint8* rangeRecord = setAt(range, uberprop::kRangeCount, uberprop::kRanges, uberprop::kRangeBytes);
            if (record && rangeRecord && section < uint32(m_numSections))
                WatchJointRange(kind, section, record, rangeRecord, true);
        }
    }
    BreakJointsNotListed(listed);
    for (uint32 i = 0; i < m_joints.size(); ++i)
    {
        LiveJoint& j = m_joints[i];
        if (objdata::Read<uint8>(j.m_record, uberprop::kJointType) != uberprop::kDesignLink || !j.m_joint)
            continue;
        uint32 engaged;
        float param, c0, c1;
        if (!r.Read(engaged) || !r.Read(param) || !r.Read(c0) || !r.Read(c1))
            return false;
        if (engaged)
            j.m_joint->EngageLink();
        else
            j.m_joint->DisengageLink();
        j.m_joint->m_linkParam = param;
        j.m_joint->m_linkCoord[0] = c0;
        j.m_joint->m_linkCoord[1] = c1;
    }
    return true;
}
