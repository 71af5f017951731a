// Struct values: each operation walks the members in record order. The
// member records come from files, so the fit of each member is checked in
// every build before anything is written at its offset.
#include "kivScript/ScriptType.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
char* At(void* value, const VariableInfo& member)
{
    return static_cast<char*>(value) + member.GetOffset();
}

const char* At(const void* value, const VariableInfo& member)
{
    return static_cast<const char*>(value) + member.GetOffset();
}
} // namespace

bool StructType::Fits(const VariableInfo& member, bool report) const
{
    const DataType& type = member.m_type;
    const uint32 align = type.GetAlign();
    const bool inside = member.GetOffset() + type.GetByteSize() <= m_size;
    // Within an aligned value, a member on a boundary of its own alignment.
    const bool aligned = align <= m_align && (align == 0 || member.GetOffset() % align == 0);
    if (report)
    {
        KIV_VERIFY(inside);
        KIV_VERIFY(aligned);
    }
    return inside && aligned;
}

void StructType::Construct(void* value) const
{
    for (const VariableInfo& member : m_members)
        if (Fits(member, true))
            member.m_type.InitValueFromData(At(value, member), &member.m_default);
}

void StructType::InitFromData(void* value, const void* init) const
{
    const uint32* list = static_cast<const uint32*>(init);
    const uint32 pairs = list ? list[0] : 0;
    KIV_VERIFY(pairs > 0);
    uint32 next = 0;
    const uint32 count = GetMemberCount();
    for (uint32 i = 0; i < count; ++i)
    {
        const VariableInfo& member = m_members[i];
        const uint32* data = &member.m_default;
        if (next < pairs && list[1 + next * 2] == i)
        {
            data = &list[2 + next * 2];
            ++next;
        }
        if (Fits(member, true))
            member.m_type.InitValueFromData(At(value, member), data);
    }
}

void StructType::CopyConstruct(void* value, const void* other) const
{
    for (const VariableInfo& member : m_members)
        if (Fits(member, true))
            member.m_type.CopyConstructValue(At(value, member), At(other, member));
}

// The operations below run on values that Construct or CopyConstruct built,
// so they visit only the members those built.
void StructType::Assign(void* value, const void* other) const
{
    for (const VariableInfo& member : m_members)
        if (Fits(member, false))
            member.m_type.AssignValue(At(value, member), At(other, member));
}

void StructType::Destroy(void* value) const
{
    for (const VariableInfo& member : m_members)
        if (Fits(member, false))
            member.m_type.DestroyValue(At(value, member));
}

void StructType::Mark(void* value) const
{
    for (const VariableInfo& member : m_members)
        if (Fits(member, false))
            member.m_type.MarkValue(At(value, member));
}
} // namespace kiv
