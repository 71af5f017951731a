#pragma once
// kiv::ImageLoader: reads a standalone image file into a texture of the
// registered render device.
//
//   TextureMap* t = ImageLoader::LoadImage("ui/splash.jpg"); // null on failure
//
// The file is read through g_pFS (a request of its own, waited for), decoded
// (kivResource/ImageDecoder.h) and handed to the device's CreateTexture as an
// image record: an ImageRecordHeader followed by the RGBA pixels. A file that
// cannot be opened is a fatal report ("Cannot open image: %s"); a damaged
// one fails with one logged line. Main thread.

#include "kivFile/FileSystem.h"

namespace kiv
{
class TextureMap;

// The head of the bytes a standalone image's texture receives.
struct ImageRecordHeader
{
    enum : uint32
    {
        kFormatRGBA8 = 1,
    };
    uint32 width;
    uint32 height;
    uint32 format;
    uint32 reserved;
};
static_assert(sizeof(ImageRecordHeader) == 16, "image record header layout");

class ImageLoader : public FileReceiver
{
public:
    static TextureMap* LoadImage(const char* name);

    ImageLoader();
    ~ImageLoader();

    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestStarted(FileRequest* request, uint32 fileSize) override;
    void RequestCancelled(FileRequest* request) override;
    void RequestCompleted(FileRequest* request) override;

private:
    TextureMap* Finish(const char* name);
    void FreeBytes();

    uint8* m_bytes;   // the file, once its size is known
    uint32 m_size;
    uint32 m_received;
    bool m_failed;
    bool m_done;
};
} // namespace kiv
