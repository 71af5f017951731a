#include "kivResource/ImageLoader.h"

#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/ImageDecoder.h"
#include "kivResource/RenderDeviceInterface.h"
#include "kivResource/ResourceModule.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
ImageLoader::ImageLoader() : m_bytes(nullptr), m_size(0), m_received(0), m_failed(false), m_done(false) {}

ImageLoader::~ImageLoader()
{
    FreeBytes();
}

void ImageLoader::FreeBytes()
{
    if (m_bytes)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_bytes);
    m_bytes = nullptr;
}

void ImageLoader::RequestStarted(FileRequest* request, uint32 fileSize)
{
    KIV_UNUSED(request);
    m_size = fileSize;
    if (fileSize == 0 || fileSize > kMaxImageFileBytes)
    {
        m_failed = true;
        return;
    }
    m_bytes = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), fileSize, GetResolveMemTag()));
    m_failed = m_bytes == nullptr;
}

uint32 ImageLoader::ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                                bool& lockData)
{
    KIV_UNUSED(request);
    KIV_UNUSED(lockData);
    if (!m_failed && m_bytes && requestOffset < m_size)
    {
        const uint32 n = bytes < m_size - requestOffset ? bytes : m_size - requestOffset;
        std::memcpy(m_bytes + requestOffset, data, n);
        if (requestOffset + n > m_received)
            m_received = requestOffset + n;
    }
    return bytes;
}

void ImageLoader::RequestCancelled(FileRequest* request)
{
    KIV_UNUSED(request);
    m_failed = true;
    m_done = true;
}

void ImageLoader::RequestCompleted(FileRequest* request)
{
    KIV_UNUSED(request);
    m_done = true;
}

TextureMap* ImageLoader::Finish(const char* name)
{
    const uint32 log = GetResolveLogId();
    if (m_failed || !m_done || m_received != m_size)
    {
        TraceLogPrintf(log, "Image %s failed to load: %u of %u bytes read\n", name, unsigned(m_received),
                       unsigned(m_size));
        return nullptr;
    }
    DecodedImage image;
    char reason[200];
    if (!DecodeImage(m_bytes, m_size, Alloc::GetDefaultAllocator(), GetResolveMemTag(), image, reason,
                     sizeof(reason)))
    {
        TraceLogPrintf(log, "Image %s failed to load: %s\n", name, reason);
        return nullptr;
    }
    FreeBytes();
    const uint32 pixelBytes = image.width * image.height * 4;
    RenderDevice* device = RenderDevice::Get();
    TextureMap* texture = device ? device->CreateTexture(uint32(sizeof(ImageRecordHeader)) + pixelBytes) : nullptr;
    if (texture)
    {
        const ImageRecordHeader head = {image.width, image.height, ImageRecordHeader::kFormatRGBA8, 0};
        texture->ReceiveData(&head, sizeof(head), 0);
        texture->ReceiveData(image.pixels, pixelBytes, sizeof(head));
        texture->Finish();
    }
    else
        TraceLogPrintf(log, "Image %s: no texture could be made (%u x %u)\n", name, unsigned(image.width),
                       unsigned(image.height));
    KIV_FREE(Alloc::GetDefaultAllocator(), image.pixels);
    return texture;
}

TextureMap* ImageLoader::LoadImage(const char* name)
{
    if (!name || !g_pFS)
        return nullptr;
    ImageLoader loader;
    FileRequest* request = g_pFS->RequestRead(&loader, name, 0);
    if (!request)
    {
        FatalError("Cannot open image: %s", name);
        return nullptr;
    }
    request->Submit(1);
    g_pFS->CompleteRequest(request);
    request->Release();
    return loader.Finish(name);
}
} // namespace kiv
