#include "kivResource/Specialisation.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"
#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"

namespace kiv
{
namespace Specialisation
{
namespace
{
Phase s_phase = kDone;
uint32 s_pendingMask = 0;
uint32 s_value = 0;
void (*s_localisationReload)() = nullptr;

// The tool hears of every applied mask.
const uint16 kMsgSpecMaskChanged = 57;
} // namespace

void SetMask(uint32 mask, uint32 value)
{
    KIV_ASSERT_MSG(s_phase == kDone, "s_phase == kDone");
    if (s_phase != kDone)
        return;
    s_value = value;
    if (g_pFS && g_pFS->GetSpecMask() != mask)
    {
        s_pendingMask = mask;
        s_phase = kRequested;
    }
}

void Update()
{
    if (s_phase == kDone || !g_pFS)
        return;
    g_pFS->Update();
    if (g_pFS->IsBusy())
        return;
    s_phase = Phase(s_phase + 1);
    if (s_phase != kApplied)
        return;
    const uint32 oldMask = g_pFS->GetSpecMask();
    g_pFS->SetSpecMask(s_pendingMask);
    if (s_localisationReload)
        s_localisationReload();
    Resolve::ReloadForSpecMaskChange(oldMask, s_pendingMask);
    if (GUIComm* link = GUIComm::GetConnected())
        link->SendMessage(kMsgSpecMaskChanged, 0, 4, &s_pendingMask);
}

void SetMaskAndWait(uint32 mask, uint32 value)
{
    SetMask(mask, value);
    while (s_phase != kDone)
        Update();
}

bool IsDone()
{
    return s_phase == kDone;
}

void AssertDone()
{
    KIV_ASSERT_MSG(s_phase == kDone, "s_phase == kDone");
}

uint32 GetValue()
{
    return s_value;
}

Phase GetPhase()
{
    return s_phase;
}

void Reset()
{
    s_phase = kDone;
}

void SetLocalisationReload(void (*reload)())
{
    s_localisationReload = reload;
}
} // namespace Specialisation
} // namespace kiv
