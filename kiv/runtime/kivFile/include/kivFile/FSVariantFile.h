#pragma once
// kiv::FSSpecFile: the variant-list layer of loose-file mode. A name
// "X" for which the layer below has "X__spec.txt" stands for one of several
// variant files; that variant list names them, one a line:
//
//   00000002 textures\a_dx11.drm<CR><LF>
//   00000001 textures\a_dx9.drm<CR><LF>
//
// (eight hexadecimal digits of mask, one separator, the variant name). The
// first line whose mask holds every bit of the layer's mask selects the variant;
// RequestRead, OpenFile, FileExists and GetFileSize then go below with that
// name. A file with no matching line asserts and the operation goes below with
// the variant list's own name. Everything else is forwarded unchanged.

#include "kivFile/FileSystemLayer.h"

namespace kiv
{
class FSSpecFile : public FileSystemLayer
{
public:
    enum
    {
        MAX_LINE = 1023,
    };

    // `below` is not owned. The mask starts at 1.
    explicit FSSpecFile(FileSystem* below);

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    File* OpenFile(const char* fileName) override;
    bool FileExists(const char* fileName) override;
    uint32 GetFileSize(const char* fileName) override;
    // Asserts a non-zero mask (0 is ignored).
    void SetSpecMask(uint32 specMask) override;
    uint32 GetSpecMask() override { return m_specMask; }

    // The name the layer uses for `fileName` (the variant, the variant
    // list's own name, or `fileName` itself) in `out` (capacity `outSize`).
    void Translate(const char* fileName, char* out, uint32 outSize);
    // Selects a variant from the text of a variant list (`size` bytes)
    // for `mask`; false when no line matches or the text is malformed.
    static bool SelectVariant(const char* text, uint32 size, uint32 mask, char* out, uint32 outSize);

private:
    // Reads the variant list `specName` whole; null when it cannot be
    // read completely. The caller frees the buffer.
    char* ReadSpecFile(const char* specName, uint32& size);

    uint32 m_specMask;
};
} // namespace kiv
