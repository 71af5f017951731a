// Variant lists ("X__spec.txt" in loose-file mode): the text picks a variant
// for several masks, and the layer serves a name through it.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FSVariantFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const char* text = reinterpret_cast<const char*>(data);
    char out[FSSpecFile::MAX_LINE + 1];
    for (uint32 mask : {1u, 2u, 3u, 0x80000000u, 0xFFFFFFFFu})
        FSSpecFile::SelectVariant(text, uint32(size), mask, out, sizeof(out));
    FSSpecFile::SelectVariant(text, uint32(size), 1, out, 5);

    // The same text as a variant list below the layer.
    fuzz::MemoryFileSystem below;
    below.Add("textures\\a.drm__spec.txt", data, uint32(size));
    FSSpecFile layer(&below);
    layer.SetSpecMask(2);
    layer.Translate("textures\\a.drm", out, sizeof(out));
    layer.FileExists("textures\\a.drm");
    layer.GetFileSize("textures\\a.drm");
    return 0;
}
