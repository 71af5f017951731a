#include "kivSys/OptionBase.h"

#include "kivSys/Assert.h"
#include "kivSys/OptionManager.h"

namespace kiv
{
OptionBase::OptionBase(const char* name, void* context)
    // Bit 31's meaning is open; a static option (the only kind registered in
    // practice) starts zero-filled, so clearing the whole word keeps it as it
    // was there and never reads an indeterminate value elsewhere.
    : m_names{name, nullptr, nullptr}, m_help(nullptr), m_flags(0), m_context(context)
{
    OptionManager::Get()->AddOption(this);
}

OptionBase::~OptionBase()
{
    OptionManager::Get()->RemoveOption(this);
}

void OptionBase::NotifyAdded()
{
    if (OptionManager::OptionCallback added = OptionManager::Get()->GetOnOptionAdded())
        added(this);
}

void OptionBase::NotifyRemoved()
{
    if (OptionManager::OptionCallback removed = OptionManager::Get()->GetOnOptionRemoved())
        removed(this);
}

int OptionBase::GetNumLimitStrings() const
{
    return 0;
}

bool OptionBase::GetLimitStrings(DebugString* out) const
{
    KIV_UNUSED(out);
    return false;
}

void OptionBase::AddName(const char* name)
{
    KIV_ASSERT(!OptionManager::Get()->FindOptionByName(name));
    int i = 0;
    while (i < kMaxNames && m_names[i] != nullptr)
        ++i;
    KIV_ASSERT(i < kMaxNames);
    // With every slot taken the last name gives way, so the option still answers
    // to the newest one.
    if (i >= kMaxNames)
        i = kMaxNames - 1;
    m_names[i] = name;
}

void OptionBase::SetHelp(const char* text)
{
    KIV_ASSERT(m_help == 0);
    m_help = text;
}

void OptionBase::SetFlags(uint32 flags)
{
    m_flags = (m_flags & ~static_cast<uint32>(kOptionFlagUserMask)) | (flags & kOptionFlagUserMask);
}

int OptionBase::GetNumNames() const
{
    int n = 0;
    while (n < kMaxNames && m_names[n] != nullptr)
        ++n;
    return n;
}

const char* OptionBase::GetName(int index) const
{
    KIV_ASSERT(index < kMaxNames);
    if (index < 0 || index >= kMaxNames)
        return nullptr;
    KIV_ASSERT(m_names[index] != 0);
    return m_names[index];
}
} // namespace kiv
