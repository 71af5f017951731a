#include "kivResource/SoftAccessory.h"

#include "kivResource/Resolve.h"

#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
void SoftAccessory::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

bool SoftAccessory::SetNames(const char* nameIn, const char* filename)
{
    KIV_ASSERT_MSG(nameIn && filename, "name && filename");
    if (!nameIn || !filename)
        return false;
    name = nameIn;
    m_DRMFilename = filename;
    return true;
}

void SoftAccessory::Release()
{
    KIV_ASSERT_MSG(m_enabledCount == 0, "m_enabledCount == 0");
    // The render model instance belongs to the render device, which makes it
    // only for a loaded accessory; without one there is nothing to destroy here.
    if (m_resolve)
        Resolve::ReleaseHandle(m_resolve);
    Clear();
}
} // namespace kiv
