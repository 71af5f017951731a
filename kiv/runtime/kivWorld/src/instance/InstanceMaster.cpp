#include "kivWorld/InstanceMaster.h"

#include "kivWorld/IntroManager.h"
#include "kivWorld/SavedIntroQueue.h"
#include "kivWorld/StreamComponentOps.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Intro.h"
#include "kivSys/Option.h"

namespace kiv
{
namespace
{
Option<bool>& MasterOption()
{
    static Option<bool> s_option("Instance/Use Master Instance Functions", false);
    return s_option;
}

Instance* IntroduceForIntroManager(Intro* intro, uint32 unitId)
{
    return InstanceMaster::IntroduceInstance(intro, int32(unitId), false);
}
} // namespace

bool InstanceMaster::IsEnabled()
{
    return MasterOption().Get();
}

void InstanceMaster::SetEnabled(bool on)
{
    MasterOption().Set(on);
}

Instance* InstanceMaster::IntroduceInstance(Intro* intro, int32 unitId, bool allowReintroduce)
{
    Instance* instance = ComponentObjectSys::IntroduceInstance(intro, nullptr, nullptr, allowReintroduce, nullptr);
    if (instance)
    {
        SetStreamUnitAndIntroUnit(instance, unitId, unitId);
        ApplyStreamFlagRules(instance);
    }
    return instance;
}

void InstanceMaster::InstallWorldBirths()
{
    IntroManager::Get().SetIntroduceFunction(&IntroduceForIntroManager);
}
} // namespace kiv
