// Force-feedback libraries ("padshocklib.tfb"): the input is loaded as the
// default library; every effect it names is played on a connected pad (an SDL
// virtual game controller) at varied speeds and intensities and mixed into
// the motors over a few frames, then stopped; the first record is also sent
// as the tool's live preview; the library is unloaded.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivInput/InputClock.h"
#include "kivInput/PCInput.h"
#include "kivInput/PadShock.h"

#include "../../kiv/runtime/kivInput/tests/VirtualPad.h"

#include <cstring>

namespace
{
using namespace kiv;

uint64 s_padShockFuzzMicros = 10000000ull;

uint64 PadShockFuzzClock()
{
    return s_padShockFuzzMicros;
}

int32 PadShockFuzzInt(const uint8_t* data, size_t size, size_t at)
{
    if (at + 4 > size)
        return -1;
    int32 v;
    std::memcpy(&v, data + at, 4);
    return v;
}

// The pad the effects play on, attached once for the whole run.
bool PadShockFuzzSetUp()
{
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
    INPUT_SetClock(&PadShockFuzzClock);
    if (PCINPUT_Init() != 0)
        return false;
    static test::VirtualPad* s_pad = new test::VirtualPad(test::VirtualPad::Controller());
    s_padShockFuzzMicros += 501000ull;
    if (PCINPUT_PollXInputConnections())
        PCINPUT_RefreshDevices();
    PADSHOCK_Update(0.0f);
    return s_pad->IsAttached();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static const bool s_ready = PadShockFuzzSetUp();
    if (!s_ready)
        fuzz::Finding("no virtual pad to play effects on");
    const uint32 hash = fuzz::InputHash(data, size);

    PadShockLibrary* library = PADSHOCK_LoadLibraryFromMemory("fuzz.tfb", data, uint32(size), true);
    if (library)
    {
        // The effects by the names their records hold (the load checked them).
        const int32 count = PadShockFuzzInt(data, size, 4);
        int32 handles[kPadShockMaxInstances] = {};
        uint32 playing = 0;
        for (int32 i = 0; i < count && playing < kPadShockMaxInstances; ++i)
        {
            const int32 offset = PadShockFuzzInt(data, size, 8 + 8 * size_t(i) + 4);
            char name[kPadShockNameChars + 1] = {};
            std::memcpy(name, data + offset + 8, kPadShockNameChars);
            PADSHOCK_IsLoopingEffect(name, nullptr);
            const int32 handle = PADSHOCK_Play(0, name, library);
            if (!handle)
                continue;
            PADSHOCK_SetSpeedMult(handle, 0.25f + float((hash >> (i % 24)) & 7));
            PADSHOCK_SetIntensity(handle, float((hash >> 3) & 3) * 0.5f);
            PADSHOCK_GetDuration(handle);
            PADSHOCK_Resume(handle);
            handles[playing++] = handle;
        }
        for (uint32 frame = 0; frame < 12; ++frame)
        {
            PADSHOCK_Update(frame == 5 ? 3.5f : 1.0f / 30.0f);
            if (frame == 7 && playing)
                PADSHOCK_Stop(handles[0], true);
        }
        // The tool previews the first record while the library's effects run.
        const int32 first = count > 0 ? PadShockFuzzInt(data, size, 12) : -1;
        if (first >= 0 && size_t(first) < size)
        {
            const size_t left = size - size_t(first);
            const uint16 length = uint16(left < kPadShockPreviewBytes - 1 ? left : kPadShockPreviewBytes - 1);
            PADSHOCK_HandleToolMessage(kPadShockMsgPreview, length, data + first);
            PADSHOCK_Update(1.0f / 30.0f);
            PADSHOCK_Update(2.0f);
        }
        PADSHOCK_StopEffects(false);
        PADSHOCK_Update(0.0f);
        PADSHOCK_UnloadLibrary(library);
    }
    PADSHOCK_StopEffects(false);
    PADSHOCK_UnloadAll();
    return 0;
}
