// The block container "CDRM": the file is read through the decompressor
// layer with each consume policy a client may use, then read again and
// cancelled part way.
#include "fuzzsupport/CollectingReceiver.h"
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/ResolveDecompressor.h"
#include "kivSys/Alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    const uint32 hash = fuzz::InputHash(data, size);
    // One decoder for the whole run, as the game keeps one: its buffers are
    // large, and every read must leave it ready for the next.
    static fuzz::MemoryFileSystem s_below;
    static ResolveDecompressor* s_layer = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &s_below);
    fuzz::MemoryFileSystem& below = s_below;
    ResolveDecompressor* layer = s_layer;
    below.Clear();
    below.SetChunkSize(64u << (hash % 12));
    below.Add("unit.drm", data, uint32(size));

    {
        fuzz::CollectingReceiver receiver(fuzz::CollectingReceiver::Policy((hash >> 4) % fuzz::CollectingReceiver::kNumPolicies));
        fuzz::ReadThrough(layer, nullptr, "unit.drm", 0, receiver);
    }
    {
        // Cancelled after a few updates.
        fuzz::CollectingReceiver receiver;
        if (FileRequest* request = layer->RequestRead(&receiver, "unit.drm", 0))
        {
            request->Submit(FileRequest::DEFAULT_PRIORITY);
            for (uint32 i = 0; i < 1 + (hash >> 8) % 4 && !receiver.IsDone(); ++i)
                layer->Update();
            if (!receiver.IsDone())
                request->Cancel();
            request->Release();
            for (uint32 i = 0; i < 100000 && !receiver.IsDone(); ++i)
                layer->Update();
            if (!receiver.IsDone())
                fuzz::Finding("a cancelled read never ended");
        }
    }
    layer->Synchronize();
    if (layer->IsBusy() || below.GetNumLiveRequests() != 0)
        fuzz::Finding("the decoder still holds a request after every read ended");
    return 0;
}
