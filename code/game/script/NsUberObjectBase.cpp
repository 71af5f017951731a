#include "script/NsUberObjectBase.h"

#include "kivObjects/Instance.h"
#include "kivObjects/UberObjectComposite.h"

namespace
{
// Joint record `index` of the object's composite, or null.
const kiv::uint8* JointRecordOf(kiv::GCObject* self, kiv::uint32 index, UberObjectComposite** composite)
{
    NsUberObjectBase* object = static_cast<NsUberObjectBase*>(static_cast<kiv::ScriptObject*>(self));
    *composite = object->GetComposite();
    if (!*composite || index >= (*composite)->GetNumJointRecords())
        return nullptr;
    return (*composite)->GetJointRecord(index);
}
} // namespace

UberObjectComposite* NsUberObjectBase::GetComposite() const
{
    if (!m_instance)
        return nullptr;
    if (UberObjectComposite* own = UberObjectComposite::GetComposite(m_instance))
        return own;
    return m_instance->parent ? UberObjectComposite::GetComposite(m_instance->parent) : nullptr;
}

void NsUberObjectBase::CreateJoint(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    UberObjectComposite* c = nullptr;
    if (const kiv::uint8* record = JointRecordOf(self, args[0], &c))
        c->CreateJoint(record);
}

void NsUberObjectBase::BreakJoint(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    UberObjectComposite* c = nullptr;
    if (const kiv::uint8* record = JointRecordOf(self, args[0], &c))
        c->BreakJoint(record);
}

void NsUberObjectBase::EngageJoint(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    UberObjectComposite* c = nullptr;
    if (const kiv::uint8* record = JointRecordOf(self, args[0], &c))
        c->EngageJoint(record, true);
}

void NsUberObjectBase::DisengageJoint(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    UberObjectComposite* c = nullptr;
    if (const kiv::uint8* record = JointRecordOf(self, args[0], &c))
        c->EngageJoint(record, false);
}
