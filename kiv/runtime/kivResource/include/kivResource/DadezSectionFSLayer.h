#pragma once
// kiv::DadezSectionFSLayer: the file-system layer put on top of the stack when
// resources come from the archive index. Its update runs the section loader's
// update after the layers below; it reports the file system busy while sections
// are queued, waiting for their read or their ready notification.

#include "kivFile/FileSystemLayer.h"

namespace kiv
{
class DadezSectionFSLayer : public FileSystemLayer
{
public:
    // Allocates the layer over `inner` ("kivResource/DadezSectionLoader/class
    // instances"); null when out of memory. The caller (the stack) owns it.
    static DadezSectionFSLayer* Create(FileSystem* inner);
    // The live layer, or null: resources load through the archive index exactly
    // while one exists.
    static DadezSectionFSLayer* Get();

    explicit DadezSectionFSLayer(FileSystem* inner);
    ~DadezSectionFSLayer() override;

    bool IsBusy() override;
    void Update() override;
    // While busy: Update, then sleep 10 ms.
    void Synchronize() override;
    // The same as Synchronize (waits for everything); returns the request's status.
    int CompleteRequest(FileRequest* request) override;
};

// The resource system's load-dump batching bracket (acts only while the archive
// is used and "DadezLoadDumpBatching" is on): the first Begin pauses section
// loading, the last End releases the deferred sections and resumes it.
namespace DadezLoadDump
{
void Begin();
void End();
bool IsOpen();
// A section whose release is deferred until the bracket closes.
void DeferRelease(uint32 uniqueId);
} // namespace DadezLoadDump
} // namespace kiv
