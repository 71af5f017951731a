#include "kivRender/common/DynamicTexture.h"

#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
DynamicTexture* DynamicTexture::Create(uint32 width, uint32 height, uint32 levels, uint32 format, uint32 tag)
{
    if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize || levels != 1 ||
        format != kFormatA8R8G8B8)
        return nullptr;
    Allocator* heap = Alloc::GetDefaultAllocator();
    DynamicTexture* texture = KIV_NEW_ON(heap, DynamicTexture, tag);
    if (!texture)
        return nullptr;
    texture->m_width = width;
    texture->m_height = height;
    texture->m_pitch = width * 4;
    texture->m_format = format;
    texture->m_texels = static_cast<uint8*>(KIV_ALLOC(heap, texture->m_pitch * height, tag));
    if (!texture->m_texels)
    {
        KIV_DELETE_ON(heap, texture);
        return nullptr;
    }
    std::memset(texture->m_texels, 0, texture->m_pitch * height);
    return texture;
}

void DynamicTexture::Release(DynamicTexture* texture)
{
    if (!texture)
        return;
    Allocator* heap = Alloc::GetDefaultAllocator();
    KIV_FREE(heap, texture->m_texels);
    KIV_DELETE_ON(heap, texture);
}

uint8* DynamicTexture::Lock(bool discard, uint32* pitch)
{
    KIV_UNUSED(discard);
    if (m_locked)
        return nullptr;
    m_locked = true;
    if (pitch)
        *pitch = m_pitch;
    return m_texels;
}

void DynamicTexture::Unlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    ++m_numUploads;
}

uint32 DynamicTexture::ReadTexel(uint32 x, uint32 y) const
{
    if (x >= m_width || y >= m_height)
        return 0;
    const uint8* p = m_texels + size_t(y) * m_pitch + x * 4;
    return uint32(p[3]) << 24 | uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
}
} // namespace kiv
