#include "GameNotify.h"

#include "GameMetricsLevel.h"
#include "TimeDilation.h"
#include "core/event/EventSystem.h"
#include "script/InstanceScripts.h"
#include "zk8save/AsyncTaskManager.h"
#include "zk8save/SaveManager.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivSys/Assert.h"

namespace
{
ZKGameNotifier s_gameNotifier;

void SendNamedEvent(const char* name)
{
    if (EventSystem::Get())
        EventSystem::SendEventByName(name, nullptr, nullptr, 0, 0);
}
} // namespace

ZKGameNotifier& GetGameNotifier()
{
    return s_gameNotifier;
}

ZKGameNotifier::~ZKGameNotifier()
{
    if (kiv::IGameNotifier::GetInstance() == this)
        kiv::SetGameNotifier(nullptr);
}

void ZKGameNotifier::OnUnitInit(void* unit)
{
    // Waypoint sets, dynamic-object data and the unit's heightfield join here
    // once those systems exist; a unit without them loads as it is.
    KIV_UNUSED(unit);
}

void ZKGameNotifier::OnUnitDump(void* unit)
{
    KIV_UNUSED(unit);
}

bool ZKGameNotifier::IsIllegalPhysicalEnemy(kiv::uint32 flagWord, kiv::uint8 secondFlagByte)
{
    return (flagWord & 0x100000u) != 0 && (secondFlagByte & 0x10) != 0;
}

void ZKGameNotifier::OnObjectLoaded(void* object)
{
    const kiv::Object* o = static_cast<const kiv::Object*>(object);
    if (!o || !kiv::objdata::DesignData(o))
        return;
    const kiv::uint32 flags1 = kiv::objdata::Flags1Of(o);
    const kiv::uint8 secondByte = kiv::uint8(flags1 >> 8);
    if (IsIllegalPhysicalEnemy(flags1, secondByte))
    {
        KIV_ASSERTF(false, "%s: illegal to be both physical object and enemy object", kiv::objdata::NameOf(o));
        // The object is still registered; the flag keeps it out of the
        // physical objects' handling.
        kiv::uint8* design = const_cast<kiv::uint8*>(kiv::objdata::DesignData(o));
        const kiv::uint32 flags2 = kiv::objdata::Read<kiv::uint32>(design, kiv::objdata::kFlags2) | 0x2000u;
        kiv::objdata::Write<kiv::uint32>(design, kiv::objdata::kFlags2, flags2);
    }
}

void ZKGameNotifier::OnInstanceCreated(Instance* instance)
{
    KIV_UNUSED(instance);
}

void ZKGameNotifier::OnInstanceReleasing(Instance* instance)
{
    // The script object stops and lets go of the instance before it goes.
    InstanceScripts::Release(instance);
}

void ZKGameNotifier::OnCinematicStart()
{
    SendNamedEvent("adrenalineInterrupt");
}

void ZKGameNotifier::OnCinematicEnd()
{
    TimeDilation::GetInstance()->SetSkipUpdate(true);
    SendNamedEvent("adrenalineInterruptEnd");
}

void ZKGameNotifier::OnUnitLoaded(void* unit)
{
    KIV_UNUSED(unit);
}

void ZKGameNotifier::OnStatsPeriodEnd()
{
    // The statistics flag lives in the primary profile, which the progression
    // system brings; until then every period is closed.
    GAMELOOP_CloseUnitStatsPeriod();
}

void ZKGameNotifier::OnStreamPortalCrossed(Instance* instance, kiv::int32 toUnit, kiv::int32 fromUnit)
{
    // Only a local player's crossing counts (every player is local offline).
    if (!instance || !(instance->flags & Instance::kFlagPlayer))
        return;
    GAMELOOP_RecordUnitChange(instance, fromUnit, toUnit);
}

void ZKGameNotifier::OnMenuFrame()
{
    if (SaveManager* saves = SaveManager::Get())
        saves->Update();
    AsyncTaskManager::Get()->Process();
}
