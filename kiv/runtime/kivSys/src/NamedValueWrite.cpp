// Named values: the setters with their change log, Clear, and the condition
// and constant records.

#include "kivSys/NamedValue.h"

#include "kivSys/Assert.h"
#include "kivSys/NamedValueComponent.h"
#include "kivSys/SysRegistrations.h"
#include "kivSys/TraceLog.h"

#include "NamedValueInternal.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
const uint32 kValueTextSize = 160;

bool PrefixMatchesNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        const char a = (*text >= 'A' && *text <= 'Z') ? char(*text + 32) : *text;
        const char b = (*prefix >= 'A' && *prefix <= 'Z') ? char(*prefix + 32) : *prefix;
        if (a != b)
            return false;
    }
    return true;
}

const char* InstanceName(const InstanceHandle& instance)
{
    INamedValueWorld* world = INamedValueWorld::Get();
    const char* name = world ? world->GetInstanceName(instance) : nullptr;
    return name ? name : "<unknown>";
}

const char* BoolText(bool b)
{
    return b ? "true" : "false";
}

bool ChangesOnly()
{
    return SysOptions::NamedValuesLogChangesOnly().Get();
}
} // namespace

NamedValue::ValueSlot* NamedValue::GetWritableSlot() const
{
    if (m_scope != kScopeGlobal && m_scope != kScopeInstance)
        return nullptr;
    return GetStorage(true);
}

bool NamedValue::IsLogged() const
{
    if (!SysOptions::NamedValuesLog().Get())
        return false;
    const char* filter = SysOptions::NamedValuesLogFilter().Get();
    return filter == nullptr || filter[0] == '\0' || PrefixMatchesNoCase(m_name.c_str(), filter);
}

void NamedValue::LogLine(const char* valueText) const
{
    char idText[16];
    const char* name = m_name.c_str();
    if (name[0] == '\0')
    {
        std::snprintf(idText, sizeof(idText), "ID=%d", int(m_name.GetID()));
        name = idText;
    }
    const char* scope = "unknown";
    if (m_scope == kScopeInstance)
        scope = InstanceName(m_instance);
    else if (m_scope == kScopeGlobal)
        scope = "Global";
    TraceLogPrintf(SysTraceLogs::NamedValue().GetIndex(), "'%s' (%s) = %s", name, scope, valueText);
}

void NamedValue::SetBool(bool value) const
{
    ValueSlot* slot = GetWritableSlot();
    if (slot == nullptr)
        return;
    if (IsLogged())
    {
        const bool old = NamedValueSlots::ToBool(*slot);
        if (!(ChangesOnly() && old == value))
        {
            char text[kValueTextSize];
            std::snprintf(text, sizeof(text), "%s (was %s)", BoolText(value), BoolText(old));
            LogLine(text);
        }
    }
    slot->type = kTypeBool;
    slot->b = value ? 1 : 0;
}

void NamedValue::SetInt(int32 value) const
{
    ValueSlot* slot = GetWritableSlot();
    if (slot == nullptr)
        return;
    if (IsLogged())
    {
        const int32 old = NamedValueSlots::ToInt(*slot);
        if (!(ChangesOnly() && old == value))
        {
            char text[kValueTextSize];
            std::snprintf(text, sizeof(text), "%d (was %d)", int(value), int(old));
            LogLine(text);
        }
    }
    slot->type = kTypeInt;
    slot->i = value;
}

void NamedValue::SetFloat(float value) const
{
    ValueSlot* slot = GetWritableSlot();
    if (slot == nullptr)
        return;
    if (IsLogged())
    {
        const float old = NamedValueSlots::ToFloat(*slot);
        if (!(ChangesOnly() && old == value))
        {
            char text[kValueTextSize];
            std::snprintf(text, sizeof(text), "%0.2f (was %0.2f)", double(value), double(old));
            LogLine(text);
        }
    }
    slot->type = kTypeFloat;
    slot->f = value;
}

void NamedValue::SetVector3(float x, float y, float z) const
{
    ValueSlot* slot = GetWritableSlot();
    if (slot == nullptr)
        return;
    if (IsLogged())
    {
        const NamedValueVector old = NamedValueSlots::ToVector(*slot, false);
        if (!(ChangesOnly() && old.x == x && old.y == y && old.z == z))
        {
            char text[kValueTextSize];
            std::snprintf(text, sizeof(text), "%0.2f,%0.2f,%0.2f (was %0.2f,%0.2f,%0.2f)", double(x), double(y),
                          double(z), double(old.x), double(old.y), double(old.z));
            LogLine(text);
        }
    }
    slot->type = kTypeVector3;
    slot->v[0] = x;
    slot->v[1] = y;
    slot->v[2] = z;
    slot->v[3] = 0.0f;
}

void NamedValue::SetVector4(float x, float y, float z, float w) const
{
    ValueSlot* slot = GetWritableSlot();
    if (slot == nullptr)
        return;
    if (IsLogged())
    {
        const NamedValueVector old = NamedValueSlots::ToVector(*slot, true);
        if (!(ChangesOnly() && old.x == x && old.y == y && old.z == z && old.w == w))
        {
            char text[kValueTextSize];
            std::snprintf(text, sizeof(text), "%0.2f,%0.2f,%0.2f,%0.2f (was %0.2f,%0.2f,%0.2f,%0.2f)", double(x),
                          double(y), double(z), double(w), double(old.x), double(old.y), double(old.z),
                          double(old.w));
            LogLine(text);
        }
    }
    slot->type = kTypeVector4;
    slot->v[0] = x;
    slot->v[1] = y;
    slot->v[2] = z;
    slot->v[3] = w;
}

uint32 NamedValue::Clear() const
{
    Table* table = nullptr;
    char scope[96];
    if (m_scope == kScopeGlobal)
    {
        table = s_globalVar;
        std::snprintf(scope, sizeof(scope), "Global");
    }
    else if (m_scope == kScopeInstance)
    {
        NamedValueComponent* component = NamedValueComponentManager::GetComponent(m_instance);
        table = component ? &component->GetTable() : nullptr;
        std::snprintf(scope, sizeof(scope), "for Instance %s", InstanceName(m_instance));
    }
    else
    {
        std::snprintf(scope, sizeof(scope), "<unknown>");
    }
    if (IsLogged())
        TraceLogPrintf(SysTraceLogs::NamedValue().GetIndex(), "NamedValue Set: '%s' (%s) Cleared!", m_name.c_str(),
                       scope);
    return table ? RemoveFromTable(*table, m_name.GetID()) : 0u;
}

namespace
{
// A temporary reference for a condition or constant record.
NamedValue FromRecord(const char* name, uint32 scope, const InstanceHandle* instance)
{
    NamedValue::Descriptor desc = {scope, 0, {0, 0}};
    if (instance)
        desc.instance = *instance;
    const Symbol symbol(name, true);
    desc.name = symbol.GetID();
    return NamedValue(desc); // takes its own count before `symbol` releases its one
}

template <class T>
bool Compare(uint32 op, T left, T right)
{
    switch (op)
    {
    case 0:
        return left < right;
    case 1:
        return left <= right;
    case 2:
        return left == right;
    case 3:
        return left != right;
    case 4:
        return left > right;
    case 5:
        return left >= right;
    default:
        return false;
    }
}
} // namespace

bool NamedValue::TestCondition(const Condition& condition, const InstanceHandle* instance)
{
    if (condition.op > 5 || condition.kind > kKindVector)
        return false;
    const NamedValue value = FromRecord(condition.name, condition.scope, instance);
    switch (condition.kind)
    {
    case kKindBool:
        return Compare<int32>(condition.op, value.GetBool() ? 1 : 0, condition.constant.b ? 1 : 0);
    case kKindInt:
        return Compare<int32>(condition.op, value.GetInt(), condition.constant.i);
    case kKindFloat:
        return Compare<float>(condition.op, value.GetFloat(), condition.constant.f);
    default:
    {
        // Vectors only test nearness: within 50 units (squared 2500) is "equal".
        const NamedValueVector v = value.GetVector();
        const float dx = v.x - float(condition.constant.xyz[0]);
        const float dy = v.y - float(condition.constant.xyz[1]);
        const float dz = v.z - float(condition.constant.xyz[2]);
        const bool closer = dx * dx + dy * dy + dz * dz < 2500.0f;
        if (condition.op == 2)
            return closer;
        if (condition.op == 3)
            return !closer;
        return false;
    }
    }
}

void NamedValue::SetFromConstant(const ConstantValue& constant, const InstanceHandle* instance, bool negate)
{
    const NamedValue value = FromRecord(constant.name, constant.scope, instance);
    const Constant& c = constant.constant;
    switch (constant.kind)
    {
    case kKindBool:
        value.SetBool(negate ? c.b == 0 : c.b != 0);
        break;
    case kKindInt:
        value.SetInt(negate ? (c.i == 0 ? 1 : 0) : c.i);
        break;
    case kKindFloat:
        value.SetFloat(negate ? (c.f == 0.0f ? 1.0f : 0.0f) : c.f);
        break;
    case kKindVector:
        value.SetVector3(float(c.xyz[0]), float(c.xyz[1]), float(c.xyz[2]));
        break;
    default:
        break;
    }
}

void NamedValue::InitInstanceInts(const InstanceHandle& instance, const InstanceInt* list, uint32 count)
{
    if (list == nullptr)
        return;
    for (uint32 i = 0; i < count; ++i)
    {
        const Descriptor desc = {kScopeInstance, list[i].name, instance};
        NamedValue(desc).SetInt(list[i].value);
    }
}
} // namespace kiv
