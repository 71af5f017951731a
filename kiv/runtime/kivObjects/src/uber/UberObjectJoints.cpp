// The joints of an uber object: physics joints between its sections (or a
// section and the world) made from the design data's joint records: generic
// joints on a marker frame, links between two joints, spline joints that run
// a section along the main instance's path, ropes (with their particle
// strings) and pulleys; their parameter blocks, effects and per-frame work.
#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/Effects.h"
#include "kivObjects/GameEvents.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"

#include "kivAnim/SplineComponent.h"
#include "kivAnim/TransformComponent.h"
#include "kivPhysics/PhysicsJoint.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cfloat>
#include <cmath>

using namespace kiv;

namespace
{
Option<bool> s_uberDebugMessages("UberObjects/DebugMessages", false);

const float kDegreesToRadians = 0.017453293f;
const float kFrameRate = 30.0f;

uint32 JointTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/UberObjectJoints");
    return s_tag;
}

// Physics type of a design type (0 for none).
uint8 PhysicsTypeOf(uint8 designType)
{
    static const uint8 kTypes[] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 17, 13, 7, 6};
    return designType < sizeof(kTypes) ? kTypes[designType] : 0;
}

enum : uint8
{
    kDesignSpline = 10,
    kDesignLink = 11,
    kDesignPulley = 12,
    kDesignRope = 13,
};

PhysicsBody* BodyOf(const Instance* instance)
{
    RigidbodyComponent* rb = instance ? RigidbodyComponentManager::GetComponent(instance) : nullptr;
    return rb ? rb->GetBody() : nullptr;
}

const char* SectionName(const UberObjectComposite* c, Instance* instance)
{
    return instance ? instance->GetName() : (c ? "ground" : "");
}

// Axis kinds per physics type: angular axes take degrees.
bool IsAngularAxis(uint8 type, uint32 axis)
{
    switch (type)
    {
    case PhysicsJoint::RevoluteJoint:
    case PhysicsJoint::SphericalJoint:
    case PhysicsJoint::UniversalJoint:
    case 11:
    case 12:
        return true;
    case PhysicsJoint::CylindricalJoint:
    case PhysicsJoint::PlanarJoint:
    case PhysicsJoint::SwingJoint:
        return type == PhysicsJoint::SwingJoint ? axis < 2 : axis == 0;
    default:
        return false;
    }
}

// The parameter block: limits, motors and limit springs by the physics type.
void ApplyParams(PhysicsJoint* joint, const uint8* block, bool springs)
{
    if (!joint || !block)
        return;
    const uint32 axes = joint->GetNumAxes();
    const uint8 limitBits = objdata::Read<uint8>(block, uberprop::kParamLimitBits);
    const uint8 motorBits = objdata::Read<uint8>(block, uberprop::kParamMotorBits);
    for (uint32 a = 0; a < axes && a < PhysicsJoint::kMaxAxes; ++a)
    {
        const float scale = IsAngularAxis(joint->m_type, a) ? kDegreesToRadians : 1.0f;
        joint->m_limitLow[a] = objdata::Read<float>(block, uberprop::kParamLimits + 8 * a) * scale;
        joint->m_limitHigh[a] = objdata::Read<float>(block, uberprop::kParamLimits + 8 * a + 4) * scale;
        joint->m_limitEnabled[a] = (limitBits >> a) & 1;
        joint->m_motorEnabled[a] = (motorBits >> a) & 1;
        joint->m_motorSpeed[a] =
            objdata::Read<float>(block, uberprop::kParamMotorSpeed + 4 * a) / kFrameRate * joint->m_speedScale;
        const float force = objdata::Read<float>(block, uberprop::kParamMotorForce + 4 * a);
        joint->m_motorForce[a] = force <= 0.0f ? FLT_MAX : force * joint->m_forceScale;
        KIV_ASSERT_MSG(joint->m_motorForce[a] >= 0.0f, "maxForce >= 0.0f");
    }
    float restitution = objdata::Read<float>(block, uberprop::kParamRestitution);
    joint->m_restitution = restitution < 0.0f ? 0.0f : (restitution > 1.0f ? 1.0f : restitution);
    joint->m_springByte = objdata::Read<uint8>(block, uberprop::kParamSpringByte);
    const uint8 flags = objdata::Read<uint8>(block, uberprop::kParamSpringFlags);
    if (flags & 1)
        joint->m_flags |= PhysicsJoint::kFlagSpring;
    if (flags & 2)
        joint->m_flags |= PhysicsJoint::kFlagSpringLimit;
    if (!springs)
        return;
    const uint8 mode = objdata::Read<uint8>(block, uberprop::kParamSpringMode);
    joint->m_springMode = mode;
    const uint8* v = block + uberprop::kParamSprings;
    for (uint32 i = 0; i < 6; ++i)
    {
        uint32 stiffnessAt = 0, dampingAt = 4;
        switch (mode)
        {
        case 1: // six values: three stiffnesses, three dampings
            stiffnessAt = 4 * (i % 3);
            dampingAt = 12 + 4 * (i % 3);
            break;
        case 2: // a linear pair, then an angular pair
            stiffnessAt = i < 3 ? 0 : 8;
            dampingAt = stiffnessAt + 4;
            break;
        case 3: // per axis
            stiffnessAt = 8 * i;
            dampingAt = 8 * i + 4;
            break;
        default:
            break;
        }
        joint->m_stiffness[i] = objdata::Read<float>(v, stiffnessAt);
        joint->m_damping[i] = objdata::Read<float>(v, dampingAt);
    }
}

const uint8* ParamsOf(const uint8* record)
{
    switch (objdata::Read<uint8>(record, uberprop::kJointType))
    {
    case kDesignRope:
        return record + uberprop::kJointRopeParams;
    case kDesignPulley:
        return record + uberprop::kJointPulleyParams;
    default:
        return record + uberprop::kJointParams;
    }
}

// The two section indices of a record (rope and pulley keep the second at 16).
void SectionsOf(const uint8* record, int32& s0, int32& s1)
{
    const uint8 type = objdata::Read<uint8>(record, uberprop::kJointType);
    s0 = objdata::Read<int32>(record, uberprop::kJointSection0);
    s1 = objdata::Read<int32>(record, type == kDesignRope || type == kDesignPulley ? uberprop::kJointRopeSection1
                                                                                   : uberprop::kJointSection1);
}

Vector3 Normalised(const Vector3& v)
{
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (sq <= 0.0f)
        return v;
    const float inv = 1.0f / std::sqrt(sq);
    return Vector3(v.x * inv, v.y * inv, v.z * inv, 0.0f);
}

Array<UberObjectComposite*> s_queuedUpdates(kMemTagMisc);
} // namespace

// ---- Look-ups ------------------------------------------------------------------

uint32 UberObjectComposite::GetNumJointRecords() const
{
    const uint8* prop = Prop();
    const uint32 n = prop ? objdata::Read<uint32>(prop, uberprop::kJointCount) : 0;
    return n <= uberprop::kMaxRecords && prop && objdata::ReadPtr(prop, uberprop::kJoints) ? n : 0;
}

const uint8* UberObjectComposite::GetJointRecord(uint32 index) const
{
    return index < GetNumJointRecords() ? objdata::ReadPtr(Prop(), uberprop::kJoints) + uberprop::kJointBytes * index
                                        : nullptr;
}

int32 UberObjectComposite::IndexOf(const uint8* base, uint32 countAt, uint32 pointerAt, uint32 size,
                                   const uint8* record) const
{
    if (!base || !record)
        return -1;
    const uint32 n = objdata::Read<uint32>(base, countAt);
    const uint8* list = objdata::ReadPtr(base, pointerAt);
    if (!list || n > uberprop::kMaxRecords || record < list || record >= list + n * size ||
        (record - list) % size != 0)
        return -1;
    return int32((record - list) / size);
}

UberObjectComposite::LiveJoint* UberObjectComposite::FindLiveJoint(const uint8* record)
{
    for (uint32 i = 0; i < m_joints.size(); ++i)
    {
        if (m_joints[i].m_record == record)
            return &m_joints[i];
    }
    return nullptr;
}

UberObjectComposite::LiveJoint* UberObjectComposite::FindJoint(uint32 jointIndex)
{
    if (LiveJoint* live = FindLiveJoint(GetJointRecord(jointIndex)))
        return live;
    KIV_ASSERTF(false, "Couldn't find requested joint on Instance %s (%X)", m_instance->GetName(),
                uint32(uintptr_t(m_instance)));
    return nullptr;
}

int32 UberObjectComposite::GetJointIndex(const uint8* record) const
{
    for (uint32 i = 0; i < m_joints.size(); ++i)
        if (m_joints[i].m_record == record)
            return int32(i);
    KIV_ASSERTF(false, "Couldn't find requested joint on Instance %s (%X)", m_instance->GetName(),
                uint32(uintptr_t(m_instance)));
    return -1;
}

const uint8* UberObjectComposite::GetJointRecordOf(const PhysicsJoint* joint) const
{
    for (uint32 i = 0; i < m_joints.size(); ++i)
        if (joint && m_joints[i].m_joint == joint)
            return m_joints[i].m_record;
    KIV_ASSERTF(false, "Couldn't find requested joint on Instance %s (%X)", m_instance->GetName(),
                uint32(uintptr_t(m_instance)));
    return nullptr;
}

PhysicsJoint* UberObjectComposite::GetJointAt(int32 position) const
{
    const uint32 at = position <= 0 ? 0 : uint32(position);
    if (at < m_joints.size())
        return m_joints[at].m_joint;
    KIV_ASSERTF(false, "Couldn't find requested joint on Instance %s (%X)", m_instance->GetName(),
                uint32(uintptr_t(m_instance)));
    return nullptr;
}

// ---- Frames, events, effects -------------------------------------------------

Matrix UberObjectComposite::PlacementOf(const Instance* instance) const
{
    Matrix m;
    m.BuildRotationZYX(Vector3(instance->rotation.x, instance->rotation.y, instance->rotation.z, 0.0f));
    m.SetTranslation(instance->position);
    return m;
}

bool UberObjectComposite::MarkerFrame(Instance* reference, bool placement, uint32 model, uint32 marker,
                                      Matrix& out) const
{
    if (!reference)
        return false;
    const uint8* m = objdata::ModelOf(reference->object, model);
    const uint32 count = m ? objdata::Read<uint32>(m, objdata::kModelMarkerCount) : 0;
    const uint8* list = m ? objdata::ReadPtr(m, objdata::kModelMarkers) : nullptr;
    KIV_ASSERT_MSG(model != kNoOverride, "modelIndex != 0xff");
    KIV_ASSERT_MSG(list && marker < count, "jointIndex < modelInstance->object->modelList[modelIndex]->numJoints");
    if (model == kNoOverride || !list || marker >= count || count > objdata::kMaxMarkers)
        return false;
    const uint8* rec = list + objdata::kMarkerBytes * marker;
    const Matrix local = InstanceMarkers::MakeFrame(objdata::Read<Vector3>(rec, objdata::kMarkerPosition),
                                                    objdata::Read<Vector3>(rec, objdata::kMarkerRotation));
    Matrix world;
    if (placement)
        world = PlacementOf(reference);
    else
    {
        const TransformComponent* tc = reference->GetTransformComponent();
        world = tc && tc->HasMatrices() ? tc->GetCurrentPool()[0] : PlacementOf(reference);
    }
    MatrixMultiply(out, world, local);
    return true;
}

void UberObjectComposite::SendJointEvent(Instance* instance, uint32 event, uint32 a, uint32 b, uint32 c)
{
    if (!instance)
        return;
    const uint32 payload[6] = {a, b, c, 0, 0, 0};
    IGameEvents::Get()->SendEvent(IGameEvents::MakeNumberedEventId("ObjTrans_%d", int32(event)), instance, payload,
                                  sizeof(payload));
    if (s_jointObserver)
        s_jointObserver(instance, event, event == kEventRangeEntered || event == kEventRangeLeft ? b : a);
}

void UberObjectComposite::Fire(const uint8* record, uint32 triggerKind, Instance* instance, const Vector3& at)
{
    if (!objdata::Read<uint8>(record, uberprop::kJointFxEnable))
        return;
    IEffects::Get()->Dispatch(objdata::Read<uint32>(record, uberprop::kJointFxEffect), instance, triggerKind, at);
}

void UberObjectComposite::AppendLive(const uint8* record, PhysicsJoint* joint, ParticleString* rope,
                                     RopeDrawable* drawable)
{
    if (joint)
    {
        joint->m_owner = this;
        joint->m_destroyCallback = &UberObjectComposite::OnJointDestroyed;
    }
    LiveJoint live = {};
    live.m_record = record;
    live.m_joint = joint;
    live.m_ropeBody = rope;
    live.m_drawable = drawable;
    m_joints.push_back(live);
}

// ---- Creation -------------------------------------------------------------------

bool UberObjectComposite::CreateJoint(const uint8* record, Instance* overrideInstance, uint32 overrideModel,
                                      uint32 overrideMarker)
{
    const int32 jointIndex = IndexOf(Prop(), uberprop::kJointCount, uberprop::kJoints, uberprop::kJointBytes, record);
    if (jointIndex < 0 || FindLiveJoint(record))
        return false;
    const uint8 designType = objdata::Read<uint8>(record, uberprop::kJointType);
    if (designType == kDesignLink)
        return CreateLink(record);
    int32 s0, s1;
    SectionsOf(record, s0, s1);
    Instance* i0 = overrideInstance ? overrideInstance : GetPart(s0);
    Instance* i1 = GetPart(s1);
    SendJointEvent(m_instance, kEventJointCreated, uint32(jointIndex));
    if (i0 && !overrideInstance)
    {
        if (UberObjectSection* sec = UberObjectSection::GetSection(i0))
            sec->AddJoint();
        SendJointEvent(i0, kEventJointCreated, uint32(jointIndex));
    }
    if (i1)
    {
        if (UberObjectSection* sec = UberObjectSection::GetSection(i1))
            sec->AddJoint();
        SendJointEvent(i1, kEventJointCreated, uint32(jointIndex));
    }
    switch (designType)
    {
    case kDesignSpline:
        return CreateSpline(record, jointIndex);
    case kDesignRope:
        return CreateRope(record, i0, i1, overrideInstance, overrideModel, overrideMarker);
    case kDesignPulley:
        return CreatePulley(record, i0, i1);
    default:
        return CreateGeneric(record, jointIndex, i0, i1, overrideInstance, overrideModel, overrideMarker);
    }
}

bool UberObjectComposite::CreateLink(const uint8* record)
{
    const uint8* a = objdata::ReadPtr(record, uberprop::kJointLinkA);
    const uint8* b = objdata::ReadPtr(record, uberprop::kJointLinkB);
    LiveJoint* la = FindLiveJoint(a);
    LiveJoint* lb = FindLiveJoint(b);
    if (!la || !lb || !la->m_joint || !lb->m_joint)
    {
        TraceLogPrintf(g_defaultLog.GetIndex(),
                       "UberObject: attempting to create a link joint before its joints are created. aborted.\n");
        return false;
    }
    PhysicsJoint* joint = MultibodySystem::CreateJoint();
    KIV_ASSERT_MSG(joint, "linkJoint != 0");
    if (!joint)
        return false;
    float ratio = objdata::Read<float>(record, uberprop::kJointLinkRatio);
    if (la->m_joint->m_type == PhysicsJoint::PrismaticJoint && lb->m_joint->m_type == PhysicsJoint::RevoluteJoint)
        ratio *= 0.01745329238474369f;
    joint->InitLink(la->m_joint, lb->m_joint, ratio);
    AppendLive(record, joint, nullptr, nullptr);
    return true;
}

bool UberObjectComposite::CreateGeneric(const uint8* record, int32 jointIndex, Instance* i0, Instance* i1,
                                        Instance* overrideInstance, uint32 overrideModel, uint32 overrideMarker)
{
    KIV_UNUSED(jointIndex);
    const char* objectName = objdata::NameOf(m_instance->object);
    const uint8 designType = objdata::Read<uint8>(record, uberprop::kJointType);
    const uint8 physicsType = PhysicsTypeOf(designType);
    const bool generic = (physicsType >= 1 && physicsType <= 5) || (physicsType >= 8 && physicsType <= 12);
    if (!generic)
    {
        KIV_ASSERTF(false, "physics: invalid joint type %d", int(physicsType));
        return false;
    }
    int32 s0, s1;
    SectionsOf(record, s0, s1);
    if (!(s0 == -1 || (s0 >= 0 && s0 < m_numSections)))
    {
        KIV_ASSERTF(false, "'sectionIndex0 < m_numSections || sectionIndex0 == 0xffffffff' in \"%s\", PhysicsBody 1 "
                           "is set to \"%s\"",
                    objectName, SectionName(this, i1));
        return false;
    }
    if (s1 == -1)
    {
        KIV_ASSERTF(false, "\"%s\": PhysicsBody 1 cannot be null in a PhysicsJoint! (PhysicsBody 0 is set to \"%s\")",
                    objectName, SectionName(this, i0));
        return false;
    }
    if (s1 < 0 || s1 >= m_numSections)
    {
        KIV_ASSERTF(false, "'sectionIndex1 < m_numSections' in \"%s\"", objectName);
        return false;
    }
    if (s_uberDebugMessages.Get())
        TraceLogPrintf(g_defaultLog.GetIndex(),
                       "[UberObject] Object: %s: Creating a PhysicsJoint between \"%s\" and \"%s\"\n", objectName,
                       SectionName(this, i0), SectionName(this, i1));
    PhysicsBody* body0 = BodyOf(i0);
    if (i0 && !body0)
        KIV_ASSERTF(false, "%s: Cannot create a joint on a section that is not set to simulate as rigid body",
                    objectName);
    PhysicsBody* body1 = BodyOf(i1);
    if (!body1)
    {
        KIV_ASSERTF(false,
                    "%s: Cannot create a joint on a section that is not set to simulate as rigid body or does not "
                    "start enabled.",
                    objectName);
        return false;
    }
    // The reference frame.
    Instance* reference = m_instance;
    bool placement = true;
    uint32 model = objdata::Read<uint8>(record, uberprop::kJointModel);
    uint32 marker = objdata::Read<uint8>(record, uberprop::kJointMarker);
    if (overrideInstance && overrideModel != kNoOverride && overrideMarker != kNoOverride)
    {
        reference = overrideInstance;
        placement = false;
        model = overrideModel;
        marker = overrideMarker;
    }
    else
    {
        const int32 space = objdata::Read<int32>(record, uberprop::kJointSpace);
        if (space == 1)
        {
            KIV_ASSERT_MSG(body0, "UO Joint: Cannot use Body1 space when Body1 does not exist.");
            reference = i0;
            placement = false;
        }
        else if (space != 0)
        {
            reference = i1;
            placement = false;
        }
    }
    Matrix frame;
    if (!MarkerFrame(reference, placement, model, marker, frame))
        frame = reference ? PlacementOf(reference) : Matrix();
    PhysicsJoint* joint = MultibodySystem::CreateJoint();
    KIV_ASSERT_MSG(joint, "joint != 0");
    if (!joint)
        return false;
    joint->InitJoint(physicsType, body0, body1, frame);
    const uint8* params = ParamsOf(record);
    ApplyParams(joint, params, true);
    AppendLive(record, joint, nullptr, nullptr);
    const uint32 group = objdata::Read<uint32>(params, uberprop::kParamGroup);
    if (group && IslandManager::Register(joint, group, objdata::Read<uint32>(params, uberprop::kParamGroupArg)))
        joint->m_flags |= PhysicsJoint::kFlagGrouped;
    Fire(record, 0, GetPart(0), frame.GetTranslation());
    return true;
}

bool UberObjectComposite::CreateSpline(const uint8* record, int32 jointIndex)
{
    KIV_UNUSED(jointIndex);
    int32 s0, s1;
    SectionsOf(record, s0, s1);
    if (s0 != -1)
    {
        TraceLogPrintf(g_defaultLog.GetIndex(),
                       "UberObject: attempting to create a spline joint, but section 0 isn't ground!\n");
        return false;
    }
    KIV_ASSERT_MSG(s1 >= 0 && s1 < m_numSections, "sectionIndex1 < m_numSections");
    Instance* i1 = GetPart(s1);
    if (!i1)
        return false;
    PhysicsBody* body1 = BodyOf(i1);
    KIV_ASSERT_MSG(body1, "body1 != 0");
    if (!body1)
        return false;
    const uint32 model = objdata::Read<uint8>(record, uberprop::kJointModel);
    const uint32 marker = objdata::Read<uint8>(record, uberprop::kJointMarker);
    Matrix frame;
    if (!MarkerFrame(m_instance, true, model, marker, frame))
        frame = PlacementOf(m_instance);

    UberObjectSection* section = UberObjectSection::GetSection(i1);
    KIV_ASSERT_MSG(section, "uoSection1");
    SplineComponent* spline = static_cast<SplineComponent*>(m_instance->m_splineComponent);
    if (section)
    {
        section->m_playMode = objdata::Read<uint8>(record, uberprop::kJointSplineMode);
        if (spline)
        {
            if (section->m_playMode <= 1)
                spline->SetPlaySetting(1);
            else if (section->m_playMode == 2)
                spline->SetPlaySetting(2);
            else
                KIV_ASSERT_MSG(false, "false");
        }
        section->m_direction = objdata::Read<uint8>(record, uberprop::kJointSplineDirection);
        section->m_splineJoint = int32(marker);
        section->m_splineSpeed = objdata::Read<float>(record, uberprop::kJointSplineSpeed) * 0.03333333507180214f;
        const float limit = objdata::Read<float>(record, uberprop::kJointSplineLimit);
        section->m_travelLimit = limit < 0.0f ? FLT_MAX : limit;
        if (spline)
        {
            spline->ResetTracks();
            section->m_endState = spline->IsAtStart() ? 1 : (spline->IsAtEnd() ? 2 : 0);
        }
    }
    PhysicsJoint* joint = MultibodySystem::CreateJoint();
    KIV_ASSERT_MSG(joint, "splineJoint != 0");
    if (!joint)
        return false;
    joint->InitSpline(body1, frame, &UberObjectSection::SplineCallback, section);
    AppendLive(record, joint, nullptr, nullptr);
    const uint8* params = ParamsOf(record);
    ApplyParams(joint, params, false);
    if (section)
        section->AddJoint();
    const uint32 group = objdata::Read<uint32>(params, uberprop::kParamGroup);
    if (group && IslandManager::Register(joint, group, objdata::Read<uint32>(params, uberprop::kParamGroupArg)))
        joint->m_flags |= PhysicsJoint::kFlagGrouped;
    Fire(record, 0, GetPart(0), frame.GetTranslation());
    return true;
}

bool UberObjectComposite::CreateRope(const uint8* record, Instance* i0, Instance* i1, Instance* overrideInstance,
                                     uint32 overrideModel, uint32 overrideMarker)
{
    if (!i1)
    {
        KIV_ASSERTF(false, "%s UO ERROR: creating rope joint - cannot find section1 instance", m_instance->GetName());
        return false;
    }
    PhysicsBody* body0 = BodyOf(i0);
    PhysicsBody* body1 = BodyOf(i1);
    if (i0 && !body0)
        KIV_ASSERTF(false, "Create Joint is called, but %s doesn't have rigidbody", i0->GetName());
    if (!body1)
        KIV_ASSERTF(false, "Create Joint is called, but %s doesn't have rigidbody", i1->GetName());
    uint32 model0 = objdata::Read<uint8>(record, uberprop::kJointRopeModel0);
    uint32 marker0 = objdata::Read<uint8>(record, uberprop::kJointRopeMarker0);
    if (overrideInstance && overrideModel != kNoOverride && overrideMarker != kNoOverride)
    {
        model0 = overrideModel;
        marker0 = overrideMarker;
    }
    Matrix end0, end1;
    const uint32 model1 = objdata::Read<uint8>(record, uberprop::kJointRopeModel1);
    const uint32 marker1 = objdata::Read<uint8>(record, uberprop::kJointRopeMarker1);
    if (!MarkerFrame(i1, false, model1, marker1, end1))
        return false;
    if (body0)
    {
        if (!MarkerFrame(i0, false, model0, marker0, end0))
            return false;
    }
    else
    {
        // Without a body the reference space places end 0.
        const int32 space = objdata::Read<int32>(record, uberprop::kJointRopeSpace0);
        if (space == 1)
        {
            KIV_ASSERT_MSG(false, "UO Rope Joint: Cannot use Body1 space when Body1 does not exist.");
            return false;
        }
        Instance* reference = space == 0 ? m_instance : i1;
        if (!MarkerFrame(reference, space == 0, model0, marker0, end0))
            return false;
    }
    ParticleString* rope = nullptr;
    if (objdata::Read<uint8>(record, uberprop::kJointRopeDrawString))
    {
        const uint32 particles = objdata::Read<uint32>(record, uberprop::kJointRopeParticles);
        rope = KIV_NEW(ParticleString, JointTag(), end0.GetTranslation(), end1.GetTranslation(),
                       particles ? particles : 8);
    }
    RopeDrawable* drawable = KIV_NEW(RopeDrawable, JointTag());
    if (drawable)
    {
        drawable->m_owner = m_instance;
        drawable->m_visible = false;
    }
    PhysicsJoint* joint = nullptr;
    if (i0 != i1)
    {
        joint = MultibodySystem::CreateJoint();
        KIV_ASSERT_MSG(joint, "ropeJoint != 0");
        if (joint)
        {
            float length = objdata::Read<float>(record, uberprop::kJointRopeLength);
            if (length < 0.0f)
            {
                KIV_ASSERTF(false, "ERROR: %s rope joint override length must be greater than or equal to 0",
                            m_instance->GetName());
                length = 0.0f;
            }
            joint->InitRope(body0, body1, end0.GetTranslation(), end1.GetTranslation(), length);
            const uint8* params = ParamsOf(record);
            ApplyParams(joint, params, false);
            const uint32 group = objdata::Read<uint32>(params, uberprop::kParamGroup);
            if (group &&
                IslandManager::Register(joint, group, objdata::Read<uint32>(params, uberprop::kParamGroupArg)))
                joint->m_flags &= ~uint32(PhysicsJoint::kFlagGrouped);
        }
    }
    AppendLive(record, joint, rope, drawable);
    return true;
}

bool UberObjectComposite::CreatePulley(const uint8* record, Instance* i0, Instance* i1)
{
    int32 s0, s1;
    SectionsOf(record, s0, s1);
    KIV_ASSERT_MSG(s0 >= 0 && s0 < m_numSections, "sectionIndex0 < m_numSections");
    KIV_ASSERT_MSG(s1 >= 0 && s1 < m_numSections, "sectionIndex1 < m_numSections");
    if (!i0)
    {
        KIV_ASSERT_MSG(false, "UO ERROR: creating pulley joint - cannot find section0");
        return false;
    }
    if (!i1)
    {
        KIV_ASSERT_MSG(false, "UO ERROR: creating pulley joint - cannot find section1");
        return false;
    }
    PhysicsBody* body[2] = {BodyOf(i0), BodyOf(i1)};
    KIV_ASSERT_MSG(body[0], "body0 != 0");
    KIV_ASSERT_MSG(body[1], "body1 != 0");
    if (!body[0] || !body[1])
        return false;
    Vector3 anchor[2], attach[2];
    static const uint32 kModel[2] = {uberprop::kJointPulleyModel0, uberprop::kJointPulleyModel1};
    static const uint32 kBody[2] = {uberprop::kJointPulleyBody0, uberprop::kJointPulleyBody1};
    static const uint32 kAttach[2] = {uberprop::kJointPulleyAttach0, uberprop::kJointPulleyAttach1};
    static const uint32 kSpace[2] = {uberprop::kJointPulleySpace0, uberprop::kJointPulleySpace1};
    for (int32 side = 0; side < 2; ++side)
    {
        const uint32 model = objdata::Read<uint8>(record, kModel[side]);
        const int32 space = objdata::Read<int32>(record, kSpace[side]);
        // The main instance's model markers, in the side's reference frame.
        Matrix reference = PlacementOf(m_instance);
        if (space == 1 || space == 2)
        {
            const TransformComponent* tc = (space == 1 ? i0 : i1)->GetTransformComponent();
            if (tc && tc->HasMatrices())
                reference = tc->GetCurrentPool()[0];
        }
        Matrix local[2];
        for (int32 k = 0; k < 2; ++k)
        {
            const uint32 marker = objdata::Read<uint8>(record, k == 0 ? kBody[side] : kAttach[side]);
            const uint8* m = objdata::ModelOf(m_instance->object, model);
            const uint32 count = m ? objdata::Read<uint32>(m, objdata::kModelMarkerCount) : 0;
            const uint8* list = m ? objdata::ReadPtr(m, objdata::kModelMarkers) : nullptr;
            KIV_ASSERT_MSG(model != kNoOverride, side == 0 ? "modelIndex0 != 0xff" : "modelIndex1 != 0xff");
            if (model == kNoOverride || !list || marker >= count || count > objdata::kMaxMarkers)
            {
                KIV_ASSERT_MSG(false, side == 0 ? "jointIndexBody0 < m_instance->object->modelList[modelIndex0]->numJoints"
                                                : "jointIndexBody1 < m_instance->object->modelList[modelIndex1]->numJoints");
                return false;
            }
            const uint8* rec = list + objdata::kMarkerBytes * marker;
            local[k] = InstanceMarkers::MakeFrame(objdata::Read<Vector3>(rec, objdata::kMarkerPosition),
                                                  objdata::Read<Vector3>(rec, objdata::kMarkerRotation));
        }
        Matrix world;
        MatrixMultiply(world, reference, local[0]);
        anchor[side] = world.GetTranslation();
        MatrixMultiply(world, reference, local[1]);
        attach[side] = world.GetTranslation();
    }
    PhysicsJoint* joint = MultibodySystem::CreateJoint();
    KIV_ASSERT_MSG(joint, "pulleyJoint != 0");
    if (!joint)
        return false;
    joint->InitPulley(body[0], body[1], anchor[0], anchor[1], attach[0], attach[1],
                      objdata::Read<float>(record, uberprop::kJointPulleyRatio));
    RopeDrawable* drawable = KIV_NEW(RopeDrawable, JointTag());
    if (drawable)
        drawable->m_owner = m_instance;
    AppendLive(record, joint, nullptr, drawable);
    ApplyParams(joint, ParamsOf(record), false);
    return true;
}

// ---- Destruction ------------------------------------------------------------------

void UberObjectComposite::FreeRopeParts(LiveJoint& live)
{
    if (live.m_drawable)
        KIV_DELETE(live.m_drawable);
    live.m_drawable = nullptr;
    if (live.m_ropeBody)
        KIV_DELETE(live.m_ropeBody);
    live.m_ropeBody = nullptr;
}

void UberObjectComposite::OnJointDestroyed(void* owner, PhysicsJoint* joint)
{
    UberObjectComposite* c = static_cast<UberObjectComposite*>(owner);
    KIV_ASSERT_MSG(c && c->m_cookie == kCookie, "composite->m_cookie == 0xfea51b1e");
    if (!c || c->m_cookie != kCookie)
        return;
    KIV_ASSERT_MSG(c->m_instance && (c->m_instance->flags & Instance::kFlagUberMain), "m_instance->flags & 0x100");
    joint->SetLimitEnabled(-1, false);
    for (uint32 i = 0; i < c->m_joints.size(); ++i)
    {
        LiveJoint& live = c->m_joints[i];
        if (live.m_joint != joint)
            continue;
        c->FreeRopeParts(live);
        if (joint->m_type != PhysicsJoint::LinkJoint)
        {
            int32 s0, s1;
            SectionsOf(live.m_record, s0, s1);
            if (!live.m_external)
            {
                if (PhysicsBody* b = BodyOf(c->GetPart(s0)))
                    b->m_movable = true;
                if (UberObjectSection* sec = c->GetSectionObject(s0))
                    sec->RemoveJoint();
            }
            if (PhysicsBody* b = BodyOf(c->GetPart(s1)))
                b->m_movable = true;
            if (UberObjectSection* sec = c->GetSectionObject(s1))
                sec->RemoveJoint();
        }
        c->m_joints.erase(c->m_joints.begin() + i, c->m_joints.begin() + i + 1);
        return;
    }
}

void UberObjectComposite::BreakJoint(const uint8* record)
{
    LiveJoint* live = FindLiveJoint(record);
    if (!live)
        return;
    const int32 jointIndex = IndexOf(Prop(), uberprop::kJointCount, uberprop::kJoints, uberprop::kJointBytes, record);
    FreeRopeParts(*live);
    if (PhysicsJoint* joint = live->m_joint)
    {
        IslandManager::Unregister(joint);
        MultibodySystem::DestroyJoint(joint);
    }
    else
        m_joints.erase(m_joints.begin() + (live - m_joints.begin()), m_joints.begin() + (live - m_joints.begin()) + 1);
    SendJointEvent(m_instance, kEventJointBroken, uint32(jointIndex));
    if (objdata::Read<uint8>(record, uberprop::kJointType) == kDesignLink)
        return;
    int32 s0, s1;
    SectionsOf(record, s0, s1);
    SendJointEvent(GetPart(s0), kEventJointBroken, uint32(jointIndex));
    SendJointEvent(GetPart(s1), kEventJointBroken, uint32(jointIndex));
}

void UberObjectComposite::DetachSectionJoints(Instance* section)
{
    PhysicsBody* body = BodyOf(section);
    if (!body)
        return;
    PhysicsJoint* doomed[MultibodySystem::kMaxJoints];
    uint32 count = 0;
    for (uint32 i = m_joints.size(); i-- > 0;)
    {
        LiveJoint& live = m_joints[i];
        PhysicsJoint* j = live.m_joint;
        if (j && j->m_body[0] != body && j->m_body[1] != body)
            continue;
        FreeRopeParts(live);
        if (j)
            doomed[count++] = j;
        else
            m_joints.erase(m_joints.begin() + i, m_joints.begin() + i + 1);
    }
    for (uint32 i = 0; i < count; ++i)
        MultibodySystem::DestroyJoint(doomed[i]);
}

// ---- Operations ---------------------------------------------------------------------

bool UberObjectComposite::EngageJoint(const uint8* record, bool engage)
{
    if (!record || objdata::Read<uint8>(record, uberprop::kJointType) != kDesignLink)
    {
        KIV_ASSERT_MSG(false, engage ? "UberObject: Trying to engage a non-link joint"
                                     : "UberObject: Trying to disengage a non-link joint");
        return false;
    }
    LiveJoint* live = FindLiveJoint(record);
    if (!live || !live->m_joint)
        return false;
    if (engage)
        live->m_joint->EngageLink();
    else
        live->m_joint->DisengageLink();
    return true;
}

UberObjectComposite::LiveJoint* UberObjectComposite::FindJointForSet(const uint8* record, const uint8* set,
                                                                     uint32 countAt, uint32 pointerAt, uint32 size)
{
    LiveJoint* live = FindLiveJoint(record);
    // A set must be one of the design data's own records (or none).
    if (!live || (set && IndexOf(Prop(), countAt, pointerAt, size, set) < 0))
        return nullptr;
    return live;
}

bool UberObjectComposite::SetJointLimits(const uint8* record, const uint8* limits)
{
    LiveJoint* live = FindJointForSet(record, limits, uberprop::kLimitCount, uberprop::kLimits, uberprop::kLimitBytes);
    if (!live)
        return false;
    live->m_limits = limits;
    KIV_ASSERT_MSG(live->m_joint && limits, "joint != 0 && data != 0");
    if (!live->m_joint)
        return true;
    if (!limits)
    {
        live->m_joint->SetLimitEnabled(-1, false);
        return true;
    }
    // A limit set: enable bits (u8), then low and high per axis from 4 on.
    const uint8 bits = objdata::Read<uint8>(limits, 0);
    for (uint32 a = 0; a < live->m_joint->GetNumAxes() && a < PhysicsJoint::kMaxAxes; ++a)
    {
        const float scale = IsAngularAxis(live->m_joint->m_type, a) ? kDegreesToRadians : 1.0f;
        live->m_joint->m_limitEnabled[a] = (bits >> a) & 1;
        live->m_joint->m_limitLow[a] = objdata::Read<float>(limits, 4 + 8 * a) * scale;
        live->m_joint->m_limitHigh[a] = objdata::Read<float>(limits, 8 + 8 * a) * scale;
    }
    return true;
}

bool UberObjectComposite::SetJointMotor(const uint8* record, const uint8* motors)
{
    LiveJoint* live = FindJointForSet(record, motors, uberprop::kMotorCount, uberprop::kMotors, uberprop::kMotorBytes);
    if (!live)
        return false;
    live->m_motors = motors;
    if (!live->m_joint || !motors)
        return true;
    // A motor set: enable bits (u8), then target speed and maximum force per axis from 4 on.
    const uint8 bits = objdata::Read<uint8>(motors, 0);
    PhysicsJoint* j = live->m_joint;
    for (uint32 a = 0; a < j->GetNumAxes() && a < PhysicsJoint::kMaxAxes; ++a)
    {
        j->m_motorEnabled[a] = (bits >> a) & 1;
        j->m_motorSpeed[a] = objdata::Read<float>(motors, 4 + 8 * a) / kFrameRate * j->m_speedScale;
        const float force = objdata::Read<float>(motors, 8 + 8 * a);
        j->m_motorForce[a] = force <= 0.0f ? FLT_MAX : force * j->m_forceScale;
    }
    return true;
}

bool UberObjectComposite::SetJointRangeProfile(const uint8* record, const uint8* profile)
{
    LiveJoint* live =
        FindJointForSet(record, profile, uberprop::kProfileCount, uberprop::kProfiles, uberprop::kProfileBytes);
    if (live)
        live->m_profile = profile;
    return live != nullptr;
}

bool UberObjectComposite::SetJointLimitEnabled(const uint8* record, int32 axis, bool enable)
{
    LiveJoint* live = FindLiveJoint(record);
    PhysicsJoint* j = live ? live->m_joint : nullptr;
    if (!j)
        return false;
    if (axis == -1)
    {
        for (uint32 a = 0; a < j->GetNumAxes() && a < PhysicsJoint::kMaxAxes; ++a)
            j->SetLimitEnabled(int32(a), enable);
    }
    else
        j->SetLimitEnabled(axis, enable);
    return true;
}

bool UberObjectComposite::WatchJointRange(uint32 kind, uint32 section, const uint8* record, const uint8* range,
                                          bool enable)
{
    if (!record || !range)
        return false;
    LiveJoint* live = FindLiveJoint(record);
    const int32 rangeIndex = IndexOf(Prop(), uberprop::kRangeCount, uberprop::kRanges, uberprop::kRangeBytes, range);
    KIV_ASSERT_MSG(section < uint32(m_numSections), "params.sectionIndex < m_numSections");
    KIV_ASSERT_MSG(rangeIndex >= 0, "params.rangePropIndex < prop->numJointRanges");
    KIV_ASSERT_MSG(live, "false && \"PhysicsJoint was not found in the created joint list (this is skippable).\"");
    if (!live || rangeIndex < 0 || section >= uint32(m_numSections))
        return false;
    // Range types with an axis check it: types 1..7 carry an axis (two or three allowed).
    const uint8 rangeType = objdata::Read<uint8>(range, 0);
    if (rangeType > 7)
        KIV_ASSERT_MSG(false, "0 && \"Range type does not have an index.\"");
    for (uint32 i = 0; i < live->m_numWatches; ++i)
    {
        RangeWatch& w = live->m_watches[i];
        if (w.m_kind == kind && w.m_section == section && w.m_range == uint32(rangeIndex))
        {
            if (!enable)
                live->m_watches[i] = live->m_watches[--live->m_numWatches];
            return true;
        }
    }
    if (enable)
    {
        if (live->m_numWatches >= sizeof(live->m_watches) / sizeof(live->m_watches[0]))
            return false;
        live->m_watches[live->m_numWatches++] = RangeWatch{uint8(kind), uint16(section), uint16(rangeIndex)};
    }
    return true;
}

void UberObjectComposite::OnJointRange(uint32 kind, uint32 section, const uint8* record, const uint8* range,
                                       bool entered)
{
    const int32 jointIndex = IndexOf(Prop(), uberprop::kJointCount, uberprop::kJoints, uberprop::kJointBytes, record);
    const int32 rangeIndex = IndexOf(Prop(), uberprop::kRangeCount, uberprop::kRanges, uberprop::kRangeBytes, range);
    if (jointIndex < 0 || rangeIndex < 0)
        return;
    const uint32 event = entered ? kEventRangeEntered : kEventRangeLeft;
    SendJointEvent(GetPart(int32(section)), event, kind, uint32(jointIndex), uint32(rangeIndex));
    SendJointEvent(m_instance, event, kind, uint32(jointIndex), uint32(rangeIndex));
}

// ---- Per frame ------------------------------------------------------------------------

void UberObjectComposite::QueueUpdate()
{
    if (m_updateQueued || m_joints.size() == 0)
        return;
    m_updateQueued = true;
    s_queuedUpdates.push_back(this);
}

void UberObjectComposite::DequeueUpdate()
{
    for (uint32 i = 0; i < s_queuedUpdates.size(); ++i)
        if (s_queuedUpdates[i] == this)
            s_queuedUpdates[i] = nullptr;
    m_updateQueued = false;
}

void UberObjectComposite::RunQueuedUpdates(float seconds)
{
    for (uint32 i = 0; i < s_queuedUpdates.size(); ++i)
    {
        UberObjectComposite* c = s_queuedUpdates[i];
        if (c && c->m_cookie == kCookie)
        {
            c->m_updateQueued = false;
            c->UpdateJoints(seconds);
        }
    }
    s_queuedUpdates.clear();
}

void UberObjectComposite::JointEffects(LiveJoint& live)
{
    const uint8* record = live.m_record;
    PhysicsJoint* j = live.m_joint;
    if (!j || !objdata::Read<uint8>(record, uberprop::kJointFxEnable))
        return;
    int32 s0, s1;
    SectionsOf(record, s0, s1);
    const int32 location = objdata::Read<int32>(record, uberprop::kJointFxLocation);
    Instance* spawn = nullptr;
    Vector3 at;
    if (location == 0 || location == 1)
    {
        spawn = GetPart(location == 0 ? s0 : s1);
        at = j->GetWorldAnchor(location);
    }
    else
    {
        KIV_ASSERTF(false, "UberObject: PhysicsJoint FX on %s: average spawn location no supported",
                    objdata::NameOf(m_instance->object));
        return;
    }
    if (!spawn)
    {
        TraceLogPrintf(g_defaultLog.GetIndex(), "Warning: UberObject %s joint FX attached to ground or non-existent body\n",
                       m_instance->GetName());
        return;
    }
    float primary = 0.0f, secondary = 0.0f;
    switch (j->m_type)
    {
    case PhysicsJoint::RevoluteJoint:
        primary = std::fabs(j->GetAxisAngularVelocity(0));
        break;
    case PhysicsJoint::CylindricalJoint:
        primary = std::fabs(j->GetAxisAngularVelocity(0));
        secondary = std::fabs(j->GetAxisLinearVelocity(0));
        break;
    case PhysicsJoint::PrismaticJoint:
        secondary = std::fabs(j->GetAxisLinearVelocity(0));
        break;
    case PhysicsJoint::PlanarJoint:
    {
        primary = j->GetAxisAngularVelocity(2);
        const float a = std::fabs(j->GetAxisLinearVelocity(0));
        const float b = std::fabs(j->GetAxisLinearVelocity(1));
        secondary = a > b ? a : b;
        break;
    }
    case PhysicsJoint::SphericalJoint:
    {
        const Vector3 w = j->GetRelativeAngularVelocity();
        primary = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        break;
    }
    case PhysicsJoint::UniversalJoint:
    case PhysicsJoint::SwingJoint:
    {
        const float a = std::fabs(j->GetAxisAngularVelocity(0));
        const float b = std::fabs(j->GetAxisAngularVelocity(1));
        primary = a > b ? a : b;
        if (j->m_type == PhysicsJoint::SwingJoint)
            secondary = std::fabs(j->GetAxisLinearVelocity(2));
        break;
    }
    case PhysicsJoint::CartesianJoint:
    {
        const Vector3 v = j->GetRelativeLinearVelocity();
        secondary = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        break;
    }
    case PhysicsJoint::SplineJoint:
        secondary = std::fabs(j->m_splineValue[1]);
        break;
    default:
        break;
    }
    const float primaryThreshold = objdata::Read<float>(record, uberprop::kJointFxPrimary);
    const float secondaryThreshold = objdata::Read<float>(record, uberprop::kJointFxSecondary);
    if (primary >= primaryThreshold && !live.m_primaryActive)
    {
        Fire(record, 9, spawn, at);
        live.m_primaryActive = 1;
    }
    else if (primary < primaryThreshold && live.m_primaryActive)
    {
        Fire(record, 11, spawn, at);
        live.m_primaryActive = 0;
    }
    if (secondary >= secondaryThreshold && !live.m_secondaryActive)
    {
        Fire(record, 10, spawn, at);
        live.m_secondaryActive = 1;
    }
    else if (secondary < secondaryThreshold && live.m_secondaryActive)
    {
        Fire(record, 12, spawn, at);
        live.m_secondaryActive = 0;
    }
}

void UberObjectComposite::UpdateJoints(float seconds)
{
    if (m_joints.size() == 0)
        return;
    for (uint32 i = 0; i < m_joints.size(); ++i)
        JointEffects(m_joints[i]);
    for (uint32 i = 0; i < m_joints.size(); ++i)
    {
        LiveJoint& live = m_joints[i];
        if (!live.m_ropeBody)
            continue;
        live.m_ropeBody->Advance(seconds);
        if (PhysicsJoint* j = live.m_joint)
        {
            const Vector3 a = j->GetWorldAnchor(0);
            const Vector3 b = j->GetWorldAnchor(1);
            const Vector3 d = b - a;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (distance >= 1.05f * j->m_length)
                live.m_ropeBody->LayStraight(a, b);
            else
                live.m_ropeBody->Pin(a, j->m_body[0] ? j->m_body[0]->m_velocity : Vector3(), b,
                                     j->m_body[1] ? j->m_body[1]->m_velocity : Vector3());
        }
        else
        {
            // One instance at both ends: the ends follow its markers.
            int32 s0, s1;
            SectionsOf(live.m_record, s0, s1);
            Matrix e0, e1;
            Instance* owner = GetPart(s1);
            if (MarkerFrame(owner, false, objdata::Read<uint8>(live.m_record, uberprop::kJointRopeModel0),
                            objdata::Read<uint8>(live.m_record, uberprop::kJointRopeMarker0), e0) &&
                MarkerFrame(owner, false, objdata::Read<uint8>(live.m_record, uberprop::kJointRopeModel1),
                            objdata::Read<uint8>(live.m_record, uberprop::kJointRopeMarker1), e1))
                live.m_ropeBody->Pin(e0.GetTranslation(), Vector3(), e1.GetTranslation(), Vector3());
        }
    }
    for (uint32 i = 0; i < m_joints.size(); ++i)
    {
        LiveJoint& live = m_joints[i];
        const uint8 type = objdata::Read<uint8>(live.m_record, uberprop::kJointType);
        if ((type != kDesignRope && type != kDesignPulley) || !live.m_drawable)
            continue;
        if (live.m_joint)
        {
            live.m_drawable->m_ends[0] = live.m_joint->GetWorldAnchor(0);
            live.m_drawable->m_ends[1] = live.m_joint->GetWorldAnchor(1);
        }
        live.m_drawable->m_visible = true;
        ++live.m_drawable->m_rebuilds;
    }
}

// ---- Spline sections ----------------------------------------------------------------

namespace
{
// Play mode 0 runs to and fro: the direction turns at either end of the path.
void TurnAtEnds(UberObjectSection& section, const SplineComponent* spline)
{
    if (section.m_playMode != 0 || !spline)
        return;
    if (section.m_direction == 0 && spline->IsAtEnd())
        section.m_direction = 1;
    else if (section.m_direction == 1 && spline->IsAtStart())
        section.m_direction = 0;
}
} // namespace

void UberObjectSection::Process()
{
    if (m_splineJoint < 0 || !m_composite)
        return;
    Instance* main = m_composite->GetMainInstance();
    const SplineComponent* spline = main ? static_cast<const SplineComponent*>(main->m_splineComponent) : nullptr;
    PhysicsJoint* joint = nullptr;
    for (uint32 i = 0; i < m_composite->GetNumLiveJoints(); ++i)
    {
        PhysicsJoint* j = m_composite->GetJointAt(int32(i));
        if (j && j->m_type == PhysicsJoint::SplineJoint && j->m_splineUser == this)
        {
            joint = j;
            break;
        }
    }
    if (!joint)
    {
        m_direction = 2;
        m_splinePosition = 0.0f;
        m_pathSpeed = 0.0f;
        return;
    }
    m_splinePosition = joint->m_splineCoordinate;
    m_pathSpeed = 0.0f;
    if (spline && spline->m_tracks[SplineComponent::kPositionTrack].IsPresent() && joint->m_body[1])
    {
        const SplineTrack& t = spline->m_tracks[SplineComponent::kPositionTrack];
        const Vector3 tangent = Normalised(t.Tangent(t.m_time));
        const Vector3& v = joint->m_body[1]->m_velocity;
        m_pathSpeed = v.x * tangent.x + v.y * tangent.y + v.z * tangent.z;
    }
    TurnAtEnds(*this, spline);
}

void UberObjectSection::SplineCallback(void* user, PhysicsJoint* joint, SplineJointTarget& target)
{
    UberObjectSection* section = static_cast<UberObjectSection*>(user);
    Instance* atom = section ? section->m_instance : nullptr;
    Instance* main = atom ? atom->parent : nullptr;
    UberObjectComposite* composite = section ? section->m_composite : nullptr;
    KIV_ASSERT_MSG(atom, "atomInstance");
    KIV_ASSERT_MSG(main, "mainInstance");
    KIV_ASSERT_MSG(section, "section");
    KIV_ASSERT_MSG(composite, "composite");
    SplineComponent* spline = main ? static_cast<SplineComponent*>(main->m_splineComponent) : nullptr;
    KIV_ASSERT_MSG(spline && spline->QueryNoAutoSpline(), "mainInstance->GetSplineComponent()->QueryNoAutoSpline()");
    if (!section || !spline)
        return;
    if (section->m_direction == 0)
        spline->MoveTime(section->m_splineSpeed);
    else if (section->m_direction == 1)
        spline->MoveTime(-section->m_splineSpeed);
    const SplineTrack& track = spline->m_tracks[SplineComponent::kPositionTrack];
    float time = track.m_time;
    if (section->m_direction == 3 && joint)
        time = track.NearestTime(joint->GetWorldAnchor(1));
    target.m_position = track.Evaluate(time);
    Vector3 tangent = track.Tangent(time);
    if (section->m_direction == 3)
    {
        const float e = 1.0f / 16384.0f;
        const bool tiny = std::fabs(tangent.x) <= e && std::fabs(tangent.y) <= e && std::fabs(tangent.z) <= e;
        if (!tiny)
            tangent = Normalised(tangent);
    }
    else
    {
        const float sq = tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z;
        tangent = sq > 0.001f ? Normalised(tangent) : Vector3(0.0f, 1.0f, 0.0f, 0.0f);
    }
    target.m_tangent = tangent;
    target.m_orientation = spline->GetOrientation();
    target.m_lower = -section->m_travelLimit;
    target.m_upper = FLT_MAX;
    if (section->m_direction == 3)
    {
        if (spline->IsAtStart())
        {
            target.m_upper = FLT_MAX;
            if (target.m_coordinate < 0.0f)
                target.m_coordinate = 0.0f;
        }
        else if (spline->IsAtEnd())
        {
            target.m_lower = -FLT_MAX;
            if (target.m_coordinate > 0.0f)
                target.m_coordinate = 0.0f;
        }
    }
    TurnAtEnds(*section, spline);
    section->m_endState = spline->IsAtStart() ? 1 : (spline->IsAtEnd() ? 2 : 0);
}
