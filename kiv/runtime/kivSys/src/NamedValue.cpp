#include "kivSys/NamedValue.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/NamedValueComponent.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/SysRegistrations.h"

#include "NamedValueInternal.h"

#include <cstring>

namespace kiv
{
NamedValue::Table* NamedValue::s_globalVar = nullptr;

namespace
{
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        const char a = (*text >= 'A' && *text <= 'Z') ? char(*text + 32) : *text;
        const char b = (*prefix >= 'A' && *prefix <= 'Z') ? char(*prefix + 32) : *prefix;
        if (a != b)
            return false; // also ends at the text's NUL
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Conversions: one set of rules for every getter.

int32 NamedValueSlots::ToInt(const NamedValue::ValueSlot& s)
{
    switch (s.type)
    {
    case NamedValue::kTypeVector3:
    case NamedValue::kTypeVector4:
    case NamedValue::kTypeFloat:
    case NamedValue::kTypeComputedVector3:
    case NamedValue::kTypeComputedVector4:
    case NamedValue::kTypeComputedFloat:
        return int32(ToFloat(s));
    case NamedValue::kTypeInt:
        return s.i;
    case NamedValue::kTypeBool:
        return s.b ? 1 : 0;
    case NamedValue::kTypeComputedInt:
        return reinterpret_cast<NamedValue::IntFn>(s.computed.fn)(s.computed.arg);
    case NamedValue::kTypeComputedBool:
        return reinterpret_cast<NamedValue::BoolFn>(s.computed.fn)(s.computed.arg) ? 1 : 0;
    default:
        return 0;
    }
}

float NamedValueSlots::ToFloat(const NamedValue::ValueSlot& s)
{
    switch (s.type)
    {
    case NamedValue::kTypeVector3:
    case NamedValue::kTypeVector4:
        return s.v[0];
    case NamedValue::kTypeFloat:
        return s.f;
    case NamedValue::kTypeInt:
        return float(s.i);
    case NamedValue::kTypeBool:
        return s.b ? 1.0f : 0.0f;
    case NamedValue::kTypeComputedVector3:
    case NamedValue::kTypeComputedVector4:
        return ToVector(s, false).x;
    case NamedValue::kTypeComputedInt:
        return float(reinterpret_cast<NamedValue::IntFn>(s.computed.fn)(s.computed.arg));
    case NamedValue::kTypeComputedFloat:
        return reinterpret_cast<NamedValue::FloatFn>(s.computed.fn)(s.computed.arg);
    case NamedValue::kTypeComputedBool:
        return reinterpret_cast<NamedValue::BoolFn>(s.computed.fn)(s.computed.arg) ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

bool NamedValueSlots::ToBool(const NamedValue::ValueSlot& s)
{
    switch (s.type)
    {
    case NamedValue::kTypeInt:
    case NamedValue::kTypeComputedInt:
        return ToInt(s) != 0;
    case NamedValue::kTypeBool:
        return s.b != 0;
    case NamedValue::kTypeComputedBool:
        return reinterpret_cast<NamedValue::BoolFn>(s.computed.fn)(s.computed.arg);
    case NamedValue::kTypeVector3:
    case NamedValue::kTypeVector4:
    case NamedValue::kTypeFloat:
    case NamedValue::kTypeComputedVector3:
    case NamedValue::kTypeComputedVector4:
    case NamedValue::kTypeComputedFloat:
        return ToFloat(s) != 0.0f; // a NaN counts as true
    default:
        return false;
    }
}

NamedValueVector NamedValueSlots::ToVector(const NamedValue::ValueSlot& s, bool fourLanes)
{
    NamedValueVector out = {0.0f, 0.0f, 0.0f, 0.0f};
    switch (s.type)
    {
    case NamedValue::kTypeVector3:
    case NamedValue::kTypeVector4:
        out.x = s.v[0];
        out.y = s.v[1];
        out.z = s.v[2];
        if (fourLanes && s.type == NamedValue::kTypeVector4)
            out.w = s.v[3];
        break;
    case NamedValue::kTypeInt:
    case NamedValue::kTypeFloat:
    case NamedValue::kTypeBool:
    case NamedValue::kTypeComputedInt:
    case NamedValue::kTypeComputedFloat:
    case NamedValue::kTypeComputedBool:
        out.x = ToFloat(s);
        break;
    case NamedValue::kTypeComputedVector3:
    {
        const NamedValueVector* v = reinterpret_cast<NamedValue::VectorFn>(s.computed.fn)(s.computed.arg);
        if (v)
            out = *v;
        break;
    }
    case NamedValue::kTypeComputedVector4:
        reinterpret_cast<NamedValue::Vector4Fn>(s.computed.fn)(s.computed.arg, &out);
        break;
    default:
        break;
    }
    if (!fourLanes)
        out.w = 0.0f;
    return out;
}

// ---------------------------------------------------------------------------
// The reference.

NamedValue::NamedValue() : m_scope(kScopeGlobal), m_name(), m_instance{0, 0}
{
}

NamedValue::NamedValue(const Descriptor& desc) : m_scope(desc.scope), m_name(), m_instance(desc.instance)
{
    m_name = Symbol(desc.name);
}

NamedValue::NamedValue(const NamedValue& other)
    : m_scope(other.m_scope), m_name(other.m_name), m_instance(other.m_instance)
{
}

NamedValue& NamedValue::operator=(const NamedValue& other)
{
    m_scope = other.m_scope;
    m_name = other.m_name;
    m_instance = other.m_instance;
    return *this;
}

void NamedValue::InitForInstance(const InstanceHandle& instance, const char* name)
{
    m_scope = kScopeInstance;
    m_instance = instance;
    m_name = Symbol(name, true);
}

void NamedValue::Parse(const char* text)
{
    m_name = Symbol();
    if (text == nullptr)
        return;
    static const char kGlobal[] = "global.";
    static const char kOption[] = "option.";
    if (StartsWithNoCase(text, kGlobal))
    {
        m_scope = kScopeGlobal;
        m_name = Symbol(text + sizeof(kGlobal) - 1, true);
    }
    else if (StartsWithNoCase(text, kOption))
    {
        m_scope = kScopeOption;
        m_name = Symbol(text + sizeof(kOption) - 1, true);
    }
    else if (StartsWithNoCase(text, "intro."))
    {
        // These scopes exist only for references built from descriptors.
        m_scope = kScopeIntro;
        KIV_ASSERT_MSG(false, "0");
    }
    else if (StartsWithNoCase(text, "instance."))
    {
        m_scope = kScopeInstance;
        KIV_ASSERT_MSG(false, "0");
    }
}

void NamedValue::Assign(const Descriptor& desc)
{
    m_scope = desc.scope;
    m_name = Symbol(desc.name);
    if (desc.scope == kScopeInstance)
        m_instance = desc.instance;
}

NamedValue::ValueSlot* NamedValue::GetStorage(bool create) const
{
    Table* table = nullptr;
    NamedValueComponent* component = nullptr;
    if (m_scope == kScopeGlobal)
    {
        table = s_globalVar; // null before CreateGlobals: nothing to read or write
    }
    else if (m_scope == kScopeInstance)
    {
        component = NamedValueComponentManager::GetComponent(m_instance);
        if (component == nullptr)
        {
            if (!create)
                return nullptr;
            component = NamedValueComponentManager::CreateComponent(m_instance);
        }
        table = component ? &component->GetTable() : nullptr;
    }
    if (table == nullptr)
        return nullptr;

    const uint16 name = m_name.GetID();
    if (ValueSlot* slot = table->FindValue(name))
        return slot;

    ValueSlot fresh;
    std::memset(&fresh, 0, sizeof(fresh));
    fresh.type = kTypeFloat;
    Table::iterator it = table->insert(name, fresh);
    if (it == table->end())
        return nullptr;
    NamedValueNames::AddRef(name); // the table's node holds a count
    if (component != nullptr && INamedValueWorld::Get())
        INamedValueWorld::Get()->RequestNamedValueRefresh();
    return &it.value();
}

bool NamedValue::ReadOption(ValueSlot& out) const
{
    std::memset(&out, 0, sizeof(out));
    out.type = kTypeInt;
    const char* text = m_name.c_str();
    OptionBase* option = text[0] != '\0' ? OptionManager::Get()->FindOptionByName(text) : nullptr;
    if (option == nullptr)
        return true;
    switch (option->GetType())
    {
    case kOptionTypeBool:
        out.type = kTypeBool;
        out.b = static_cast<Option<bool>*>(option)->Get() ? 1 : 0;
        break;
    case kOptionTypeInt:
        out.i = static_cast<Option<int>*>(option)->Get();
        break;
    case kOptionTypeInt16:
        out.i = static_cast<Option<short int>*>(option)->Get();
        break;
    case kOptionTypeFloat:
        out.type = kTypeFloat;
        out.f = static_cast<Option<float>*>(option)->Get();
        break;
    default:
        break; // text and command options read as the integer 0
    }
    return true;
}

const NamedValue::ValueSlot* NamedValue::ReadSlot(ValueSlot& scratch) const
{
    if (m_scope == kScopeOption)
        return ReadOption(scratch) ? &scratch : nullptr;
    return GetStorage(false);
}

bool NamedValue::GetBool() const
{
    ValueSlot scratch;
    const ValueSlot* slot = ReadSlot(scratch);
    return slot ? NamedValueSlots::ToBool(*slot) : false;
}

int32 NamedValue::GetInt() const
{
    ValueSlot scratch;
    const ValueSlot* slot = ReadSlot(scratch);
    return slot ? NamedValueSlots::ToInt(*slot) : 0;
}

float NamedValue::GetFloat() const
{
    ValueSlot scratch;
    const ValueSlot* slot = ReadSlot(scratch);
    return slot ? NamedValueSlots::ToFloat(*slot) : 0.0f;
}

NamedValueVector NamedValue::GetVector() const
{
    ValueSlot scratch;
    const ValueSlot* slot = ReadSlot(scratch);
    if (slot == nullptr)
        return NamedValueVector{0.0f, 0.0f, 0.0f, 0.0f};
    return NamedValueSlots::ToVector(*slot, false);
}

NamedValueVector NamedValue::GetVector4() const
{
    ValueSlot scratch;
    const ValueSlot* slot = ReadSlot(scratch);
    if (slot == nullptr)
        return NamedValueVector{0.0f, 0.0f, 0.0f, 1.0f};
    return NamedValueSlots::ToVector(*slot, true);
}

// ---------------------------------------------------------------------------
// Tables.

uint32 NamedValue::RemoveFromTable(Table& table, uint16 name)
{
    uint32 removed = 0;
    for (Table::iterator it = table.find(name); it != table.end(); it = table.find(name))
    {
        table.erase(it);
        NamedValueNames::Release(name);
        ++removed;
    }
    return removed;
}

void NamedValue::ReleaseTable(Table& table)
{
    for (Table::iterator it = table.begin(); it != table.end(); ++it)
        NamedValueNames::Release(it.key());
    table.clear();
}

void NamedValue::CreateGlobals()
{
    KIV_ASSERT_MSG(s_globalVar == nullptr, "s_globalVar == 0");
    if (s_globalVar != nullptr)
        return;
    const uint32 tag = SysMemTags::NamedValue();
    s_globalVar = KIV_NEW(Table, tag, tag, true, 0u);
    if (s_globalVar)
        s_globalVar->Init(kTableCapacity, kTableBuckets);
}

void NamedValue::DestroyGlobals()
{
    KIV_ASSERT_MSG(s_globalVar != nullptr, "s_globalVar != 0");
    if (s_globalVar == nullptr)
        return;
    ReleaseTable(*s_globalVar);
    KIV_DELETE(s_globalVar);
    s_globalVar = nullptr;
}
} // namespace kiv
