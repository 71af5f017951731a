#include "kivResource/ObjectTypeHooks.h"

namespace kiv
{
namespace
{
IObjectTypeHooks s_defaultHooks;
IObjectTypeHooks* s_pHooks;
} // namespace

IObjectTypeHooks* IObjectTypeHooks::GetInstance()
{
    return s_pHooks ? s_pHooks : &s_defaultHooks;
}

void IObjectTypeHooks::SetInstance(IObjectTypeHooks* hooks)
{
    s_pHooks = hooks;
}
} // namespace kiv
