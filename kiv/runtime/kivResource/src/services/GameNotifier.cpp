#include "kivResource/GameNotifier.h"

namespace kiv
{
namespace
{
DefaultGameNotifier s_defaultNotifier;
IGameNotifier* s_pNotifier;
} // namespace

IGameNotifier* IGameNotifier::GetInstance()
{
    return s_pNotifier ? s_pNotifier : &s_defaultNotifier;
}

void IGameNotifier::SetInstance(IGameNotifier* notifier)
{
    s_pNotifier = notifier;
}

void SetGameNotifier(IGameNotifier* notifier)
{
    IGameNotifier::SetInstance(notifier);
}
} // namespace kiv
