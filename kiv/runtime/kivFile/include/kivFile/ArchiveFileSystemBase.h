#pragma once
// kiv::ArchiveFileSystemBase: a file-system layer that serves names from an
// archive (part files plus an index) and forwards everything else to the file
// system below it (the Win32 leaf). It adds two operations after the 25 of
// kiv::FileSystem, in this slot order.

#include "kivFile/FileSystemLayer.h"

namespace kiv
{
class ArchiveFileSystemBase : public FileSystemLayer
{
public:
    explicit ArchiveFileSystemBase(FileSystem* below) : FileSystemLayer(below) {}

    // 25: opens the archive `name` ("BIGFILE.000"): reads and checks its index and
    // opens its parts. Once per instance. False when the archive is missing or
    // damaged (logged on the "Archive" channel); the layer then serves nothing.
    virtual bool OpenArchive(const char* name) = 0;
    // 26: the configuration name stored in the index, null when not open.
    virtual const char* GetArchiveInfo() = 0;
};
} // namespace kiv
