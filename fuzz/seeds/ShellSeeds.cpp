// Seeds of the shell's formats and the development tools' messages:
// force-feedback libraries, movies played frame by frame, tool-link messages
// for every handler behind the link, standalone images.
#include "SeedSet.h"

#include "contentwriter/JpegWriter.h"
#include "contentwriter/MovieWriter.h"
#include "contentwriter/PadShockLibraryWriter.h"
#include "kivSys/GUIComm.h"

#include <cstring>
#include <initializer_list>

namespace fuzzseeds
{
namespace
{
kiv::content::PadShockChannel PadShockRamp(int32_t kind, float endTime, float scale)
{
    kiv::content::PadShockChannel c;
    c.kind = kind;
    c.scale = scale;
    c.points = {{0.0f, 0.0f}, {endTime * 0.5f, 1.0f}, {endTime, 0.25f}};
    return c;
}

void WritePadShockLibraries(SeedSet& seeds)
{
    kiv::content::PadShockEffectDesc once;
    once.name = "Hit_Light";
    once.channels = {PadShockRamp(1, 0.4f, 1.0f), PadShockRamp(2, 0.3f, 0.5f)};
    kiv::content::PadShockEffectDesc loop;
    loop.name = "engine_loop";
    loop.loopMode = 1;
    loop.loopStart = 0.1f;
    loop.loopEnd = 0.6f;
    loop.channels = {PadShockRamp(1, 1.0f, 0.8f)};
    kiv::content::PadShockEffectDesc many;
    many.name = "zz_many_channels";
    for (int i = 0; i < 5; ++i)
        many.channels.push_back(PadShockRamp(1 + i % 2, 0.2f * float(i + 1), 1.0f));
    kiv::content::PadShockLibraryWriter w;
    w.AddEffect(once);
    w.AddEffect(loop);
    w.AddEffect(many);
    const Bytes library = w.Build();
    seeds.Put("PadShock", "three-effects", library);
    Bytes cut = library;
    cut.resize(cut.size() - 10);
    seeds.Put("PadShock", "cut-short", cut);
    kiv::content::PadShockEffectDesc badLoop = loop;
    badLoop.loopEnd = badLoop.loopStart;
    kiv::content::PadShockLibraryWriter bad;
    bad.AddEffect(badLoop);
    seeds.Put("PadShock", "loop-without-length", bad.Build());
}

void WriteMovieFrames(SeedSet& seeds)
{
    using kiv::content::MovieWriter;
    MovieWriter w(32, 16, 10, 1);
    w.AddSolidFrame(255, 0, 0);
    w.AddSolidFrame(0, 255, 0);
    w.AddSolidFrame(0, 0, 255);
    w.AddTrack(0, 22050, 1, MovieWriter::MakeTone(22050, 440, 0.3f));
    w.AddTrack(1, 11025, 2, MovieWriter::MakeTone(11025, 220, 0.4f));
    const Bytes movie = w.Build();
    seeds.Put("MovieFrames", "three-frames-two-tracks", movie);
    // A frame whose picture stops half way, and one of another picture size.
    MovieWriter damaged(24, 8, 30, 1);
    damaged.AddSolidFrame(9, 9, 9);
    Bytes cut = kiv::content::WriteJpeg(24, 8, Bytes(24 * 8 * 3, 77));
    cut.resize(cut.size() / 2);
    damaged.AddFrameJpeg(cut);
    damaged.AddFrameJpeg(kiv::content::WriteJpeg(8, 8, Bytes(8 * 8 * 3, 5)));
    damaged.AddSolidFrame(1, 2, 3);
    seeds.Put("MovieFrames", "damaged-frames", damaged.Build());
    MovieWriter slow(16, 16, 1, 1);
    slow.AddSolidFrame(100, 100, 100);
    slow.AddSolidFrame(200, 200, 200);
    seeds.Put("MovieFrames", "one-frame-per-second", slow.Build());
}

// One tool-link message: the header, then the payload.
void AddToolMessage(Bytes& stream, uint16_t id, uint32_t type, const Bytes& payload)
{
    const kiv::SkarnGuiMsg header = {id, uint16_t(payload.size()), type};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&header);
    stream.insert(stream.end(), h, h + sizeof(header));
    stream.insert(stream.end(), payload.begin(), payload.end());
}

Bytes ToolWords(std::initializer_list<uint32_t> words, const std::string& tail = std::string())
{
    Bytes b(words.size() * 4);
    size_t at = 0;
    for (uint32_t w : words)
        Put32(b, uint32_t(4 * at++), w);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

Bytes ToolText(const std::string& text)
{
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

void WriteToolLinkDispatch(SeedSet& seeds)
{
    float half = 2.5f;
    uint32_t halfBits = 0;
    std::memcpy(&halfBits, &half, 4);
    // The game's messages, the command line, the list window.
    Bytes game;
    AddToolMessage(game, 9, 0, Bytes());
    AddToolMessage(game, 7, 45, ToolWords({1, 3}));
    AddToolMessage(game, 7, 60, ToolWords({2, halfBits}));
    AddToolMessage(game, 7, 1020, ToolWords({1, 1}));
    AddToolMessage(game, 16, 0, ToolText("b"));
    AddToolMessage(game, 31, 0, ToolText("-collision"));
    AddToolMessage(game, 31, 0, ToolText("?"));
    AddToolMessage(game, 31, 0, ToolText("@crate0 test 5"));
    AddToolMessage(game, 30, 0, ToolWords({77, 0, 0, 1}));
    seeds.Put("ToolLinkDispatch", "game-and-command-line", game);

    // Pad vibration: a preview, then its stops.
    kiv::content::PadShockEffectDesc effect;
    effect.name = "preview";
    effect.loopMode = 1;
    effect.loopEnd = 0.5f;
    effect.channels = {PadShockRamp(1, 0.5f, 1.0f)};
    Bytes pad;
    AddToolMessage(pad, 26, 0, kiv::content::PadShockLibraryWriter::BuildRecord(effect));
    AddToolMessage(pad, 28, 0, ToolText("rumble"));
    AddToolMessage(pad, 29, 0, ToolText("preview"));
    AddToolMessage(pad, 26, 0, ToolText("not a record"));
    seeds.Put("ToolLinkDispatch", "pad-vibration", pad);

    // Live edits of design data 720 (root 0xFEED), a batch, live updates.
    Bytes edits;
    AddToolMessage(edits, 32, 1, ToolWords({0, 720, 0xFEED, 96, 4, 8}, "\xAB\xCD"));
    AddToolMessage(edits, 32, 2, ToolWords({0, 720, 0xBEEF}));
    AddToolMessage(edits, 32, 4, ToolWords({0, 720, 0xBEEF, 0, 64}));
    AddToolMessage(edits, 32, 9, ToolWords({0, 720, 0xFEED, 96, 32, 0xBEEF, 16}));
    AddToolMessage(edits, 32, 5, ToolWords({0, 720, 0xBEEF, 16, 32, 16}));
    AddToolMessage(edits, 32, 6, ToolWords({5, 720, 2}));
    AddToolMessage(edits, 32, 1, ToolWords({5, 720, 0xFEED, 96, 0, 8}, "B"));
    AddToolMessage(edits, 32, 7, ToolWords({5, 720}));
    AddToolMessage(edits, 32, 3, ToolWords({0, 720, 0xBEEF}));
    AddToolMessage(edits, 32, 13, ToolWords({0, 800, 0xA000}));
    AddToolMessage(edits, 35, 0, ToolWords({720, 7}));
    AddToolMessage(edits, 39, 1, ToolText("design.drm"));
    AddToolMessage(edits, 40, 2, ToolText("a.drm"));
    AddToolMessage(edits, 39, 3, ToolText("..\\outside.drm"));
    seeds.Put("ToolLinkDispatch", "live-edit-and-update", edits);

    // The resource viewers, the script debugger, the instance selection and
    // the scene debug tool.
    Bytes tools;
    AddToolMessage(tools, 50, 0, ToolWords({4, 0, 3, 720, 3, 7}));
    AddToolMessage(tools, 51, 2, ToolWords({720, 3, 7, 1, 721, 3, 7, 0}));
    AddToolMessage(tools, 47, 3, ToolWords({1, 0x00010005}));
    AddToolMessage(tools, 47, 15, ToolWords({2, 77, 3, 1}));
    AddToolMessage(tools, 47, 39, ToolWords({3}));
    AddToolMessage(tools, 47, 41, ToolWords({4, 0, 0}));
    AddToolMessage(tools, 47, 36, ToolWords({5, 1}));
    AddToolMessage(tools, 47, 18, ToolWords({6}));
    AddToolMessage(tools, 48, 0, Bytes());
    AddToolMessage(tools, 49, 0, ToolWords({7}));
    AddToolMessage(tools, 200, 4, ToolWords({1, 1001}));
    AddToolMessage(tools, 53, 0, Bytes());
    AddToolMessage(tools, 54, 0, Bytes());
    AddToolMessage(tools, 54, 11, Bytes());
    AddToolMessage(tools, 54, 16, Bytes());
    AddToolMessage(tools, 54, 13, ToolWords({0, 0}));
    AddToolMessage(tools, 54, 14, ToolWords({0, 0x12345672}));
    AddToolMessage(tools, 54, 1, Bytes());
    AddToolMessage(tools, 4, 0, ToolText("echo"));
    seeds.Put("ToolLinkDispatch", "viewers-debugger-selection-scene", tools);
}
// Standalone images: a picture, one cut short, one of no kind the loader knows.
void WriteStandaloneImages(SeedSet& seeds)
{
    Bytes rgb(24 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7);
    const Bytes jpeg = kiv::content::WriteJpeg(24, 16, rgb);
    seeds.Put("StandaloneImage", "picture", jpeg);
    seeds.Put("StandaloneImage", "cut-short", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    seeds.PutText("StandaloneImage", "not-a-picture", "P6 24 16 255");
}
} // namespace

void WriteShellAndToolSeeds(SeedSet& seeds)
{
    WriteStandaloneImages(seeds);
    WritePadShockLibraries(seeds);
    WriteMovieFrames(seeds);
    WriteToolLinkDispatch(seeds);
}
} // namespace fuzzseeds
