#include "kivObjects/InstanceState.h"

#include "kivObjects/ComponentObjectSys.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/RigidbodyComponentManager.h"

#include "kivCollide/CollideComponent.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
InstanceState::SaveFunc s_gameSave;
InstanceState::RestoreFunc s_gameRestore;

// Flags the record keeps for itself: the bookkeeping of the instance table,
// the removal set, the composite/section roles and the player and NPC set-ups
// are not taken from a stream.
const uint16 kKeptFlags = Instance::kFlagRemovalRequested | Instance::kFlagTransformsBuilt | Instance::kFlagUberMain |
                          Instance::kFlagUberSection | Instance::kFlagPlayer | Instance::kFlagNpc |
                          Instance::kFlagIntroSaved;
} // namespace

void InstanceState::SetGameHooks(SaveFunc save, RestoreFunc restore)
{
    s_gameSave = save;
    s_gameRestore = restore;
}

bool InstanceState::Save(Instance* instance, SaveWriter& w)
{
    RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(instance);
    bool ok = w.Write<uint8>(rb ? 1 : 0);
    if (ok && rb)
        ok = w.Write(rb->m_body.m_position) && w.Write<uint8>(rb->m_body.m_movable ? 1 : 0);
    ok = ok && w.Write<uint16>(instance->flags);
    ObjectComponent* oc = instance->GetObjectComponent();
    ok = ok && (oc ? oc->Save(w) : w.Write<uint32>(0));
    CollideComponent* cc = instance->GetCollideComponent();
    ok = ok && w.Write<uint8>(cc ? 1 : 0) && (!cc || w.Write<uint32>(cc->m_flags));
    InstanceDrawable* d = instance->GetDrawableComponent();
    ok = ok && w.Write<uint8>(d ? 1 : 0) && (!d || d->Save(w));
    ok = ok && w.Write<uint8>(0); // sound
    ok = ok && w.Write<uint8>(s_gameSave ? 1 : 0);
    if (ok && s_gameSave)
        ok = s_gameSave(instance, w);
    return ok;
}

bool InstanceState::Restore(Instance* instance, SaveReader& r)
{
    uint8 present = 0;
    if (!r.Read(present))
        return false;
    RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(instance);
    if (present)
    {
        if (!rb)
        {
            ComponentObjectSys::EnablePhysicalComponent(instance, true);
            rb = RigidbodyComponentManager::GetComponent(instance);
        }
        KIV_ASSERTF(rb, "Failed to restore rigidbody on %s", instance->GetName());
        Vector3 position;
        uint8 movable;
        if (!r.Read(position) || !r.Read(movable))
            return false;
        if (rb)
        {
            rb->m_body.m_position = position;
            rb->m_body.m_movable = movable != 0;
        }
    }
    else if (rb)
    {
        ComponentObjectSys::DisablePhysicalComponent(instance);
        ComponentObjectSys::EnablePhysicalComponent(instance, false);
    }
    uint16 flags;
    if (!r.Read(flags))
        return false;
    instance->flags = uint16((instance->flags & kKeptFlags) | (flags & ~kKeptFlags));
    ObjectComponent* oc = instance->GetObjectComponent();
    if (oc)
    {
        if (!oc->Restore(r))
            return false;
    }
    else
    {
        uint32 skipped;
        if (!r.Read(skipped))
            return false;
    }
    if (!r.Read(present))
        return false;
    if (present)
    {
        CollideComponent* cc = instance->GetCollideComponent();
        if (!cc)
        {
            KIV_ASSERT_MSG(false, "Collide component is missing, and we need it to restore data!");
            return false;
        }
        if (!r.Read(cc->m_flags))
            return false;
    }
    if (!r.Read(present))
        return false;
    if (present)
    {
        InstanceDrawable* d = instance->GetDrawableComponent();
        if (!d)
        {
            KIV_ASSERT_MSG(false, "Drawable component is missing, and we need it to restore data!");
            return false;
        }
        if (!d->Restore(r))
            return false;
    }
    if (!r.Read(present) || present)
        return false; // no sound component state can be read back here
    if (!r.Read(present))
        return false;
    if (present)
    {
        if (!s_gameRestore)
        {
            KIV_ASSERT_MSG(false, "The 'Additional Component save' saved data, but is not available for restoring.  "
                                  "Data misalignment will likely lead to a crash!");
            return false;
        }
        return s_gameRestore(instance, r);
    }
    return true;
}
} // namespace kiv
