// Screenshot images: JPEG files from the save folder, decoded in memory by the
// screenshot codec (libjpeg behind the program's own memory managers and
// error exit).
#include "fuzzsupport/FuzzEnvironment.h"

#include "libjpeg/ThinCodec.h"

#include "kivSys/Alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    uint32 width = 0, height = 0;
    if (uint32* pixels = ThinCodec::Decompress(data, uint32(size), &width, &height, nullptr))
        Alloc::GetDefaultAllocator()->Free(pixels);
    return 0;
}
