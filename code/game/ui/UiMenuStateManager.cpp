#include "ui/UiMenuStateManager.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

UiMenuStateManager* UiMenuStateManager::s_instance = nullptr;

UiMenuStateManager::UiMenuStateManager()
    : m_current(kStateNone), m_requested(kStateNone), m_returnState(kStateNone), m_delay(0), m_navigationDepth(0),
      m_acceptCount(0)
{
}

void UiMenuStateManager::Create()
{
    KIV_ASSERT_MSG(s_instance == nullptr, "Unable to create UiMenuStateManager");
    if (!s_instance)
        s_instance = KIV_NEW(UiMenuStateManager, kiv::kMemTagMisc);
}

void UiMenuStateManager::Destroy()
{
    KIV_DELETE(s_instance);
    s_instance = nullptr;
}

void UiMenuStateManager::SetState(kiv::uint16 state, kiv::uint32 delay)
{
    m_requested = state;
    m_delay = delay;
}

void UiMenuStateManager::Update()
{
    if (m_requested == kStateNone)
        return;
    if (m_delay > 0)
    {
        --m_delay;
        return;
    }
    m_current = m_requested;
    m_requested = kStateNone;
}
