// Standalone images (a picture file of its own, such as a splash screen): the
// input is the file, read through the file system in chunks of varied size by
// the image loader, decoded, handed to the render device (which makes no
// texture here) and freed.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/ImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    fuzz::MemoryFileSystem files;
    files.SetChunkSize(1u + fuzz::InputHash(data, size) % 4096u);
    files.Add("ui\\image.jpg", data, uint32(size));
    g_pFS = &files;
    if (ImageLoader::LoadImage("ui\\image.jpg"))
        fuzz::Finding("a texture came from a device that makes none");
    g_pFS = nullptr;
    return 0;
}
