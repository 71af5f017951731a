#pragma once
// kiv::DynamicTexture: a texture the CPU rewrites every frame (movie frames),
// as the render device of the back-end in use creates it. Until the renderer's
// back-ends exist this is the device's stand-in: the texels live in engine
// memory, so what was uploaded can be read back. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class Allocator;

class DynamicTexture
{
public:
    enum Format
    {
        kFormatA8R8G8B8 = 21, // 32-bit texels, bytes B, G, R, A in memory
    };
    enum
    {
        kMaxSize = 4096, // largest width or height a device accepts
    };

    // Creates a texture of `width` x `height` (1..kMaxSize) with `levels`
    // mip levels (only 1 is supported) in `format`, with `tag` for its memory.
    // Null when a size, the level count or the format is not supported, or
    // memory runs out.
    static DynamicTexture* Create(uint32 width, uint32 height, uint32 levels, uint32 format, uint32 tag);
    // Frees the texture (null is ignored).
    static void Release(DynamicTexture* texture);

    uint32 GetWidth() const { return m_width; }
    uint32 GetHeight() const { return m_height; }
    uint32 GetFormat() const { return m_format; }

    // Maps level 0 for writing: the first row's address and, in `pitch`, the
    // bytes from one row to the next. Null when already locked. `discard`
    // tells that every texel will be rewritten.
    uint8* Lock(bool discard, uint32* pitch);
    void Unlock();
    bool IsLocked() const { return m_locked; }

    // Texel (x, y) as 0xAARRGGBB (0 outside the texture); for tests and tools.
    uint32 ReadTexel(uint32 x, uint32 y) const;
    // Number of completed Lock/Unlock pairs.
    uint32 GetNumUploads() const { return m_numUploads; }

private:
    DynamicTexture() = default;
    ~DynamicTexture() = default;
    template <class U, class... Args>
    friend U* NewObject(Allocator*, uint32, Args&&...);
    template <class U>
    friend void DeleteObject(Allocator*, U*);

    uint8* m_texels = nullptr;
    uint32 m_width = 0;
    uint32 m_height = 0;
    uint32 m_pitch = 0;
    uint32 m_format = 0;
    uint32 m_numUploads = 0;
    bool m_locked = false;
};
} // namespace kiv
