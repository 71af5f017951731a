// fuzz_seeds <corpus folder>: writes the seed inputs of every fuzz target
// into <corpus folder>/<Target>/seed-<what>, with the project's content
// writers: one valid file of each kind and the damaged variants the tests
// build. Reproducers of fixed faults live beside them (repro-<what>) and
// are not touched.
#include "SeedSet.h"

#include "contentwriter/ArchiveWriter.h"
#include "contentwriter/CDRMWriter.h"
#include "contentwriter/DrmBuilder.h"
#include "contentwriter/LocalsWriter.h"
#include "contentwriter/MovieWriter.h"
#include "contentwriter/SubtitleScriptWriter.h"
#include "contentwriter/UnitWriter.h"
#include "contentwriter/ObjectWriter.h"
#include "contentwriter/ScriptPackageBuilder.h"
#include "contentwriter/SymbolAllocator.h"
#include "libjpeg/ThinCodec.h"

#include "kivSave/SaveInfo.h"
#include "kivSave/SavedBlock.h"
#include "kivSys/Alloc.h"
#include "kivSys/GUIComm.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fuzzseeds
{
namespace
{
void WriteIdMaps(SeedSet& seeds)
{
    kiv::content::IdMapWriter w;
    w.Add(3, "weapons\\rifles\\assault_rifle_a", "extra,text");
    w.Add(5, "weapons\\rifles\\assault_rifle_b");
    w.Add(9, "Characters\\Heroes\\Lead ~ {1} [2]");
    w.Add(12, "group:short");
    w.Add(14, "zplacement_dropped");
    w.Add(20, "thethethethe");
    seeds.PutText("IdMap", "valid", w.Build());
    seeds.PutText("IdMap", "bare-lf", "4,3\n1,a\n2,bb\n4,dddd\n");
    seeds.PutText("IdMap", "bad-lines", "9,7\r\n0,zero\r\n1,one\r\nx,bad\r\n12,above\r\n1,again\r\nnocomma\r\n3,t\x01" "ab\r\n");
    seeds.PutText("IdMap", "fewer-lines", "100,50\r\n7,seven\r\n");
    seeds.PutText("IdMap", "bad-header", "abc\r\n1,a\r\n");
    seeds.PutText("IdMap", "large-max-id", "16777215,1\r\n16777215,last\r\n");
}

void WriteSymbolIds(SeedSet& seeds)
{
    kiv::content::SymbolAllocator symbols;
    for (const char* name : {"Health", "Actor", "Tick", "IdleBody", "weapons\\rifle", "state"})
        symbols.GetName(name);
    seeds.PutText("SymbolIds", "valid", symbols.BuildIdFile());
    seeds.PutText("SymbolIds", "sparse", "40000,3\r\n5,five\r\n39999,late\r\n40000,last\r\n");
    seeds.PutText("SymbolIds", "colons-and-dropped", "6,5\r\n1,a:b:c\r\n2,dir\\x:y\r\n3,zimfthing\r\n4,zplacement\r\n6,x,extra\r\n");
    seeds.PutText("SymbolIds", "clashes", "4,5\r\n1,same\r\n2,same\r\n2,other\r\n9,above\r\n-1,neg\r\n");
    seeds.PutText("SymbolIds", "bad-header", "65534,1\r\n1,a\r\n");
}

void WriteVariantLists(SeedSet& seeds)
{
    seeds.PutText("VariantList", "valid", "00000002 textures\\a_dx11.drm\r\n00000001 textures\\a_dx9.drm\r\n");
    seeds.PutText("VariantList", "no-match", "00000004 textures\\a_high.drm\r\n");
    seeds.PutText("VariantList", "malformed", "0000002 short\r\nzzzzzzzz bad\r\n00000003\r\n00000001 ok\n");
}

void WriteOptions(SeedSet& seeds)
{
    seeds.PutText("Options", "argument-file",
                  "# argument file\r\n-fflag -franged=50 # ranged\r\n\"-Fuzz/Options/Text=x y\"\n-fscale=2.5\n"
                  "-fquality=high -fcommand -fsmall=7 -flisted=Seven -fr=-3 -unknown=3\n-ftext\n");
    seeds.PutText("Options", "bad-values",
                  "-franged=1000 -fsmall=99999 -fscale=nan -flisted=4 -fquality=medium -fflag=maybe -5 -=x -\"unterminated");
    seeds.PutText("Options", "quotes", "-ftext=\"\"\"quoted\"\" text\" \"-fr\"=\"7\" - user syntax after a dash");
}

void WriteArgumentFiles(SeedSet& seeds)
{
    seeds.PutFiles("ArgumentFile", "both",
                   {{"MIPO.arg", ToBytes("# start-up\r\nunit1 -fflag \"-Fuzz/Options/Text=a b\" -unknown=2\r\n")},
                    {"TraceLogFilters.txt", ToBytes("off Resolve on Archive\r\nenable Options default\r\n")}});
    seeds.PutFiles("ArgumentFile", "filters-only",
                   {{"TraceLogFilters.txt", ToBytes("disable " + std::string(40, 'x') + " on\tRemComm\n")}});
    seeds.PutFiles("ArgumentFile", "fallback-path-with-binary",
                   {{"code\\bin\\pc\\MIPO.arg", Bytes{'-', 'a', 0, 'b'}}});
}

void WriteArchives(SeedSet& seeds)
{
    const FileList contents = {
        {"a.drm", Pattern(3000, 1)}, {"levels\\b.drm", Pattern(70, 2)}, {"c.txt", ToBytes("text file\r\n")},
        {"empty.bin", Bytes()},      {"d.bin", Pattern(5000, 3)},
    };
    {
        kiv::content::DadezWriter w(0, "pc-fuzz");
        w.SetPartSize(8192);
        for (const auto& f : contents)
            w.Add(f.first, f.second);
        w.Add("a.drm", Pattern(100, 9), 2); // the variant for mask bit 2
        w.Add("d.bin", Pattern(40, 8), 3);
        FileList parts;
        for (const kiv::content::OutputFile& f : w.Build("BIGFILE.000"))
            parts.emplace_back(f.m_name, f.m_bytes);
        // A direct offset request for the first record's stretch: size, location.
        Bytes direct(8, 0);
        const Bytes& index = parts[0].second;
        Put32(direct, 0, Read32(index, 52 + 8));
        Put32(direct, 4, Read32(index, 52 + 12));
        FileList withDirect = parts;
        withDirect.emplace_back("direct", direct);
        seeds.PutFiles("DadezArchive", "multi-part", withDirect);

        FileList single;
        kiv::content::DadezWriter one(5);
        one.Add("c.txt", ToBytes("only file"));
        for (const kiv::content::OutputFile& f : one.Build("BIGFILE.000"))
            single.emplace_back(f.m_name, f.m_bytes);
        seeds.PutFiles("DadezArchive", "one-file", single);

        // Damaged: a part missing, and a record ending past its part.
        FileList missing(parts.begin(), parts.end() - 1);
        seeds.PutFiles("DadezArchive", "part-missing", missing);
        FileList overlong = parts;
        Put32(overlong[0].second, 52 + 8, 0x7FFFFFFF);
        seeds.PutFiles("DadezArchive", "record-too-long", overlong);
    }
    for (bool longHeader : {true, false})
    {
        kiv::content::BigfileWriter w(longHeader ? "pc-fuzz" : "");
        for (const auto& f : contents)
            w.Add(f.first, f.second);
        w.Add("a.drm", Pattern(100, 9), 2);
        FileList files;
        for (const kiv::content::OutputFile& f : w.Build("BIGFILE"))
            files.emplace_back(f.m_name, f.m_bytes);
        seeds.PutFiles("BigfileArchive", longHeader ? "long-header" : "short-header", files);
        if (longHeader)
        {
            const uint32_t count = Read32(files[0].second, 68);
            Put32(files[0].second, 72 + 4 * count, 0x7FFFFFFF); // the first record's size
            seeds.PutFiles("BigfileArchive", "record-too-long", files);
        }
    }
}

Bytes Container(const Bytes& plain, uint32_t blockSize, bool twoStreams)
{
    kiv::content::CDRMWriter w;
    const uint32_t half = twoStreams ? uint32_t(plain.size() / 2) : uint32_t(plain.size());
    w.AddData(plain.data(), half, blockSize, kiv::content::CDRMWriter::kZip);
    if (twoStreams)
    {
        w.NextStream(4);
        w.AddBlock(kiv::content::CDRMWriter::kStored, plain.data() + half, 100);
        w.AddData(plain.data() + half + 100, uint32_t(plain.size()) - half - 100, blockSize,
                  kiv::content::CDRMWriter::kZip);
    }
    return w.Build();
}

void WriteContainers(SeedSet& seeds)
{
    const Bytes plain = Pattern(70000, 4);
    seeds.Put("CdrmContainer", "zip-blocks", Container(plain, 0x4000, false));
    seeds.Put("CdrmContainer", "two-streams", Container(plain, 0x8000, true));
    kiv::content::CDRMWriter stored;
    stored.SetPadding(40);
    stored.AddBlock(kiv::content::CDRMWriter::kStored, plain.data(), 3000);
    stored.AddBlock(kiv::content::CDRMWriter::kStored, plain.data(), 7);
    seeds.Put("CdrmContainer", "stored-padded", stored.Build());
    kiv::content::CDRMWriter damaged;
    damaged.AddRawBlock(kiv::content::CDRMWriter::kZip, 5000, Pattern(64, 7)); // not a zlib stream
    damaged.AddRawBlock(3, 100, Pattern(16, 1));                               // a codec this platform lacks
    seeds.Put("CdrmContainer", "damaged-blocks", damaged.Build());
    seeds.Put("CdrmContainer", "plain-file", Pattern(500, 5));
}

// A file using every kind of relocation and the handlers that read their data.
kiv::content::DrmBuilder ResourceFile(bool aligned)
{
    kiv::content::DrmBuilder b;
    b.SetAligned(aligned);
    b.AddLoadFirst("common");
    b.AddLoadAfter("after");
    b.AddSection("root", {kScript, 900}, Bytes(64, 0));
    b.AddSection("mesh", {kGeneral, 901}, Pattern(96, 1));
    b.AddSection("anim", {kAnimation, 902}, Pattern(40, 2));
    b.AddSection("shaders", {kShaderLib, 904, 2}, Pattern(56, 4));
    b.AddSection("material", {kMaterial, 905}, Pattern(200, 5));
    b.AddSection("collision", {kCollisionMesh, 907}, Pattern(32, 7));
    b.AddSection("tex", {kTexture, 908, 1, 1, 5}, Pattern(64, 2));
    b.AddSection("model", {kRenderMesh, 909, 1, 1, 26}, Pattern(40, 3));
    b.AddSection("object", {kObject, 910}, Pattern(128, 6));
    Bytes description(32, 0);
    Put32(description, 0, 1);
    Put32(description, 16, 0xFEED);
    Put32(description, 20, 10);
    b.AddVUVSection("design", 911, 1, 3, Pattern(10, 1), &description);
    b.AddPointer("design", 20, "design", 24);
    b.AddPointer("design", 24, "design", 28);
    b.AddPointer("design", 40, "design", 0);
    b.AddLabel("mesh", "verts", 32);
    b.AddPointer("root", 0, "mesh:verts");
    b.AddPointer("mesh", 4, "mesh:verts", 8);
    b.AddPointer("material", 72, "material", 80);
    b.AddResourceId("root", 8, kScript, 900);
    b.AddShortResourceId("root", 12, kGeneral, 901);
    b.AddResourcePointer("root", 16, kGeneral, 901, false);
    b.AddResourcePointer("root", 20, kScript, 77, true);
    b.AddResourcePointer("mesh", 12, kVuvData, 911, false);
    b.SetPrimary("root");
    return b;
}

void WriteResourceFiles(SeedSet& seeds)
{
    kiv::content::DrmBuilder common;
    common.AddSection("shared", {kGeneral, 950}, Pattern(24, 8));
    kiv::content::DrmBuilder after;
    after.AddSection("late", {kGeneral, 951}, Pattern(12, 9));
    const Bytes commonBytes = Build(common, seeds);
    const Bytes afterBytes = Build(after, seeds);
    for (bool aligned : {false, true})
    {
        kiv::content::DrmBuilder b = ResourceFile(aligned);
        const Bytes file = Build(b, seeds);
        const std::string what = aligned ? "aligned" : "packed";
        seeds.PutFiles("DrmPlain", what, {{"unit.drm", file}, {"common.drm", commonBytes}, {"after.drm", afterBytes}});
        if (aligned)
        {
            seeds.PutFiles("DrmPlain", "in-container",
                           {{"unit.drm", Container(file, 0x200, false)}, {"common.drm", commonBytes}});
            Bytes truncated = file;
            truncated.resize(file.size() * 2 / 3);
            seeds.PutFiles("DrmPlain", "truncated", {{"unit.drm", truncated}});
        }
    }
    // Damaged relocation tables, as the tests build them.
    kiv::content::DrmBuilder raw;
    raw.AddSection("a", {kGeneral, 960}, Pattern(32, 1));
    raw.AddSection("b", {kGeneral, 961}, Pattern(32, 2));
    Bytes table(20, 0);
    Put32(table, 0, 3);
    table.resize(20 + 24, 0xFF);
    raw.SetRawRelocation("a", table);
    seeds.PutFiles("DrmPlain", "raw-relocation", {{"unit.drm", Build(raw, seeds)}});
    // A file that includes itself.
    kiv::content::DrmBuilder self;
    self.AddLoadFirst("unit");
    self.AddSection("a", {kGeneral, 970}, Pattern(8, 1));
    seeds.PutFiles("DrmPlain", "includes-itself", {{"unit.drm", Build(self, seeds)}});
}

// The unique id of section `i` in a built archive-path file.
uint32_t UniqueIdOf(const Bytes& drm, uint32_t i)
{
    const uint32_t numSections = Read32(drm, 24);
    const uint32_t lists = Read32(drm, 4) + Read32(drm, 8);
    return Read32(drm, 32 + 20 * numSections + lists + 16 * i);
}

bool Locate(const kiv::content::OutputFiles& files, const std::string& name, uint32_t& size, uint32_t& location)
{
    const Bytes& index = files[0].m_bytes;
    const uint32_t hash = kiv::content::ArchiveNameHash(name.c_str());
    const uint32_t count = Read32(index, 12);
    for (uint32_t r = 0; r < count; ++r)
    {
        const size_t at = 52 + 16 * r;
        if (Read32(index, at) != hash)
            continue;
        size = Read32(index, at + 8);
        location = Read32(index, at + 12);
        return true;
    }
    return false;
}

// The archive holding `drm` as "unit.drm" and each of its section streams as
// "sec<unique id>", with the file's records pointing at them. Two passes:
// the records only change values, not sizes.
FileList ArchiveWith(kiv::content::DrmBuilder& drm, const std::vector<std::string>& sectionNames, uint32_t partSize,
                     SeedSet& seeds)
{
    drm.SetArchivePath(true);
    kiv::content::OutputFiles files;
    for (int pass = 0; pass < 2; ++pass)
    {
        kiv::content::DadezWriter writer(0);
        writer.SetPartSize(partSize);
        const Bytes bytes = Build(drm, seeds);
        if (bytes.empty())
            return FileList();
        writer.Add("unit.drm", bytes);
        const kiv::content::DrmBuilder::Layout& layout = drm.GetLayout();
        for (size_t i = 0; i < layout.sectionStream.size(); ++i)
            writer.Add("sec" + std::to_string(UniqueIdOf(bytes, uint32_t(i))), layout.sectionStream[i]);
        files = writer.Build("BIGFILE.000");
        if (pass == 1)
            break;
        for (size_t i = 0; i < layout.sectionStream.size() && i < sectionNames.size(); ++i)
        {
            uint32_t size = 0, location = 0;
            if (!Locate(files, "sec" + std::to_string(UniqueIdOf(bytes, uint32_t(i))), size, location))
                seeds.Fail("archive seed: a section stream is missing");
            drm.SetArchiveRecord(sectionNames[i], location, size ? size : 1, location & ~0x7FFu);
        }
    }
    FileList out;
    for (const kiv::content::OutputFile& f : files)
        out.emplace_back(f.m_name, f.m_bytes);
    return out;
}

void WriteArchiveResourceFiles(SeedSet& seeds)
{
    {
        kiv::content::DrmBuilder b;
        b.AddSection("s0", {kGeneral, 1000}, Pattern(96, 1));
        b.AddSection("s1", {kGeneral, 1001}, Pattern(64, 2));
        b.AddSection("s2", {kAnimation, 1002}, Pattern(40, 3));
        b.AddSection("s3", {kMaterial, 1003}, Pattern(200, 4));
        b.AddLabel("s1", "mid", 16);
        b.AddPointer("s0", 0, "s1:mid");
        b.AddPointer("s0", 8, "s0", 32);
        b.AddPointer("s1", 4, "s0", 12);
        b.AddResourceId("s0", 16, kGeneral, 1001);
        b.AddShortResourceId("s0", 22, kAnimation, 1002);
        b.AddResourcePointer("s0", 24, kAnimation, 1002, false);
        b.AddResourcePointer("s0", 28, kScript, 4242, true);
        b.SetPrimary("s0");
        seeds.PutFiles("DrmArchive", "sections", ArchiveWith(b, {"s0", "s1", "s2", "s3"}, 1u << 30, seeds));
    }
    {
        kiv::content::DrmBuilder b;
        for (uint32_t i = 0; i < 6; ++i)
            b.AddSection("s" + std::to_string(i), {kGeneral, 1100 + i}, Pattern(3000 + 500 * i, i));
        b.AddPointer("s0", 0, "s5", 100);
        b.SetPrimary("s0");
        seeds.PutFiles("DrmArchive", "multi-part",
                       ArchiveWith(b, {"s0", "s1", "s2", "s3", "s4", "s5"}, 6000, seeds));
    }
}

kiv::content::ScriptPrototypeDesc Proto(const char* name, uint8_t callType = 0)
{
    kiv::content::ScriptPrototypeDesc p;
    p.m_name = name;
    p.m_callType = callType;
    return p;
}

// Script types using members of each kind, states, sequences, waits, calls
// and a native function.
std::vector<kiv::content::ScriptTypeDesc> ScriptTypes()
{
    using namespace kiv::content;
    ScriptTypeDesc base;
    base.m_package = "FuzzPkg";
    base.m_name = "FuzzBase";
    base.m_resourceId = 9500;
    for (const char* m : {"count", "ticks", "walked"})
        base.m_members.push_back({m, ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT)});
    base.m_members.push_back({"label", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::SYMBOL)});
    base.m_members.push_back({"ratio", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::FLOAT), 0, 0x3F800000u});
    base.m_members.push_back(
        {"grid", ScriptDataTypeDesc::Container(ScriptDataTypeDesc::ARRAY, ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT), 4)});
    base.m_members.push_back(
        {"list", ScriptDataTypeDesc::Container(ScriptDataTypeDesc::DYNARRAY, ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT))});
    base.m_members.push_back(
        {"names", ScriptDataTypeDesc::Container(ScriptDataTypeDesc::MAP, ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::SYMBOL))});
    base.m_members.push_back({"other", ScriptDataTypeDesc::User(ScriptDataTypeDesc::SCRIPT, "FuzzDerived")});
    ScriptStructDesc pair;
    pair.m_name = "Pair";
    pair.m_size = 8;
    pair.m_members.push_back({"x", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT), 0, 1});
    pair.m_members.push_back({"y", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::FLOAT), 4, 0});
    base.m_structs.push_back(pair);
    base.m_members.push_back({"pair", ScriptDataTypeDesc::User(ScriptDataTypeDesc::STRUCT, "Pair")});
    base.m_prototypes.push_back(Proto("Note"));
    base.m_prototypes.push_back(Proto("MainBody", 2));
    base.m_prototypes.push_back(Proto("IdleBody", 2));
    base.m_prototypes.push_back(Proto("Tick"));
    base.m_prototypes.push_back(Proto("Walk", 2));
    base.m_defaultBody = "MainBody";
    base.m_states.push_back({"Idle", "IdleBody"});
    base.m_functions.push_back(ScriptFunctionDesc::Native("Note"));
    base.m_functions.push_back(ScriptFunctionDesc::Code("MainBody", "NOP 1\n"
                                                                    "PUSHSA count\nPUSH 1\nMOVE32\n"
                                                                    "PUSH 0.5\nWAIT\n"
                                                                    "CALLS Tick\n"
                                                                    "SSEQS Walk\n"
                                                                    "CALLS Note\n"
                                                                    "PUSH 1\nSTATE\n"
                                                                    "RET\n"));
    base.m_functions.push_back(ScriptFunctionDesc::Code("IdleBody", "loop: PUSH 0.5\nWAIT\nJMP loop\nRET\n"));
    base.m_functions.push_back(ScriptFunctionDesc::Code("Tick", "PUSHSA ticks\nPUSH 1\nMOVE32\nRET\n"));
    base.m_functions.push_back(
        ScriptFunctionDesc::Code("Walk", "PUSH 0.25\nWAIT\nPUSHSA walked\nPUSH 1\nMOVE32\nRET\n"));

    ScriptTypeDesc derived;
    derived.m_package = "FuzzPkg";
    derived.m_name = "FuzzDerived";
    derived.m_base = "FuzzBase";
    derived.m_resourceId = 9501;
    derived.m_members.push_back({"ran", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT)});
    derived.m_prototypes.push_back(Proto("RunBody", 2));
    derived.m_states.push_back({"Run", "RunBody"});
    derived.m_functions.push_back(ScriptFunctionDesc::Code("Tick", "PUSHSA ran\nPUSH 0\nMOVE32\n"
                                                                   "PUSHSA ticks\nPUSH 7\nMOVE32\nRET\n"));
    derived.m_functions.push_back(ScriptFunctionDesc::Code("RunBody", "PUSHSA ran\nPUSH 3\nMOVE32\n"
                                                                      "again: PUSH 10.0\nWAIT\nJMP again\nRET\n"));

    ScriptTypeDesc other;
    other.m_package = "FuzzOther";
    other.m_name = "Plain";
    other.m_resourceId = 9502;
    other.m_members.push_back({"value", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT), 0, 42});
    other.m_prototypes.push_back(Proto("Body", 2));
    other.m_defaultBody = "Body";
    other.m_functions.push_back(ScriptFunctionDesc::Code("Body", "PUSHSA value\nPUSH 2\nMOVE32\nRET\n"));
    return {base, derived, other};
}

void WriteScriptPackages(SeedSet& seeds)
{
    using namespace kiv::content;
    SymbolAllocator symbols(100);
    ScriptPackageBuilder builder(symbols);
    for (const ScriptTypeDesc& t : ScriptTypes())
        builder.AddType(t);
    if (!builder.Build())
        return seeds.Fail("script package: " + builder.GetError());
    DrmBuilder drm;
    if (!builder.AddTo(drm))
        return seeds.Fail("script package: " + builder.GetError());
    const Bytes file = Build(drm, seeds);
    const std::string ids = symbols.BuildIdFile();
    seeds.PutFiles("ScriptPackage", "types", {{"symbol.ids", ToBytes(ids)}, {"unit.drm", file}});
    // Without the symbol table every record names unknown symbols.
    seeds.PutFiles("ScriptPackage", "no-symbols", {{"unit.drm", file}});
}
void WriteLocals(SeedSet& seeds)
{
    kiv::content::LocalsWriter shell = kiv::content::LocalsWriter::MakeShellTexts();
    seeds.Put("Locals", "shell-texts", shell.Build());
    kiv::content::LocalsWriter w;
    w.SetFixed(0, int32_t(w.AddString("Press \xee\x80\x81 to jump")));
    w.AddString("");
    w.AddString("caf\xc3\xa9 \xe2\x82\xac");
    w.SetFixed(3, int32_t(w.AddString("bad \xc3\x28 utf-8")));
    w.SetFixed(5, -1);
    const Bytes table = w.Build();
    seeds.Put("Locals", "substitution-and-utf8", table);
    Bytes cut = table;
    cut.resize(cut.size() - 6);
    seeds.Put("Locals", "strings-cut-short", cut);
    Bytes wide = table;
    Put32(wide, 8, 0x40000000);
    seeds.Put("Locals", "string-count-too-large", wide);
}

void WriteObjectLists(SeedSet& seeds)
{
    seeds.PutText("ObjectList", "valid", kiv::content::ObjectListText({{3, "crate"}, {7, "door"}, {5, "Lamp, with extras"}}));
    seeds.PutText("ObjectList", "bad-lines",
                  kiv::content::ObjectListText({{0, "zero"}, {-4, "neg"}, {70000, "wide"}, {2, "b"}}, 50));
}

void WriteScreenshots(SeedSet& seeds)
{
    std::vector<uint32_t> pixels(24 * 16);
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0x00102030u * (i % 7) + i;
    uint32_t size = 0;
    kiv::uint8* jpeg = ThinCodec::Compress(pixels.data(), 24, 16, &size, 80);
    if (!jpeg)
        return seeds.Fail("screenshot: the codec wrote nothing");
    const Bytes image(jpeg, jpeg + size);
    kiv::Alloc::GetDefaultAllocator()->Free(jpeg);
    seeds.Put("ScreenshotImage", "small", image);
    Bytes cut = image;
    cut.resize(cut.size() / 2);
    seeds.Put("ScreenshotImage", "cut-short", cut);
}
// Remote commands as the test tool sends them: {origin, type, length} words
// and the payload.
Bytes Command(uint32_t origin, uint32_t type, const std::string& payload, uint32_t claimed = ~0u)
{
    Bytes b(12, 0);
    Put32(b, 0, origin);
    Put32(b, 4, type);
    Put32(b, 8, claimed == ~0u ? uint32_t(payload.size()) : claimed);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

void WriteRemoteCommands(SeedSet& seeds)
{
    const std::string z("\0", 1);
    Bytes session;
    for (const Bytes& m : {Command(1, 1, "hello" + z), Command(1, 4, "InitialHeap and PreContent" + z),
                           Command(1, 5, ""), Command(1, 6, "90.5" + z), Command(1, 7, "marker_a" + z),
                           Command(1, 8, "marker_b" + z), Command(1, 9, ""), Command(1, 10, ""), Command(1, 11, ""),
                           Command(1, 12, "-30" + z), Command(1, 4, "unterminated")})
        session.insert(session.end(), m.begin(), m.end());
    seeds.Put("RemoteCommand", "session", session);
    seeds.Put("RemoteCommand", "unknown-type-and-origin", Command(7, 99, "x" + z));
    seeds.Put("RemoteCommand", "length-too-large", Command(1, 1, "abc", 0x8000));
    seeds.Put("RemoteCommand", "cut-payload", Command(1, 1, "abc", 40));
}
void WriteMovies(SeedSet& seeds)
{
    kiv::content::MovieWriter w(32, 18, 30, 1);
    w.AddSolidFrame(255, 0, 0);
    w.AddSolidFrame(0, 255, 0);
    w.AddTrack(0, 22050, 1, std::vector<int16_t>(400, 1000));
    w.AddTrack(3, 44100, 2, std::vector<int16_t>(200, -7));
    const Bytes movie = w.Build();
    seeds.Put("MovieFile", "two-frames-two-tracks", movie);
    Bytes cut = movie;
    cut.resize(cut.size() - 40);
    seeds.Put("MovieFile", "cut-short", cut);

    kiv::content::SubtitleScriptWriter script;
    script.AddLine("lang_french", "\\(0)Bonjour");
    script.AddLine("lang_english", "First\\n\\(1.5)Second\\uE020line\\nThird\\n\\(3)Say \\\"hi\\\"");
    script.AddLine("lang_arabic", "\\(0.5)\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
    seeds.Put("MovieSubtitles", "three-languages", script.Build());
    seeds.PutText("MovieSubtitles", "unterminated", "lang_english \"\\(2.5 no end\\u12");
}
void WriteToolLink(SeedSet& seeds)
{
    Bytes stream;
    for (uint32_t i = 0; i < 5; ++i)
    {
        const std::string payload = i == 2 ? std::string() : "payload " + std::to_string(i);
        const kiv::SkarnGuiMsg header = {uint16_t(20 + i), uint16_t(payload.size()), i * 7};
        const uint8_t* h = reinterpret_cast<const uint8_t*>(&header);
        stream.insert(stream.end(), h, h + sizeof(header));
        stream.insert(stream.end(), payload.begin(), payload.end());
    }
    seeds.Put("ToolLink", "five-messages", stream);
    Bytes malformed(8, 0);
    malformed[2] = 0x00;
    malformed[3] = 0x80; // a length of 32768
    seeds.Put("ToolLink", "length-too-large", malformed);
}

void WriteUnits(SeedSet& seeds)
{
    kiv::content::UnitDesc d;
    d.name = "unit";
    d.unitId = 3;
    kiv::content::UnitPortalDesc portal;
    portal.destination = "next";
    portal.streamId = 4;
    d.portals.push_back(portal);
    kiv::content::UnitStreamingSignalDesc signal;
    signal.unit2 = 4;
    signal.uniqueId = 77;
    d.streamingSignals.push_back(signal);
    kiv::content::UnitSignalRecordDesc record;
    record.name = "door";
    record.streamSignalIndex = 0;
    d.signalRecords.push_back(record);
    kiv::content::UnitIntroDesc intro;
    intro.intro.uniqueId = 1000;
    intro.intro.objectId = 5;
    intro.name = "crate";
    d.intros.push_back(intro);
    kiv::content::UnitStreamLayerDesc layer;
    layer.name = "layer_a";
    d.layers.push_back(layer);
    seeds.Put("UnitData", "one-of-each", kiv::content::UnitDrm(d, 600));
    seeds.Put("UnitData", "empty", kiv::content::UnitDrm(kiv::content::UnitDesc(), 601));
}

void WriteSaveImages(SeedSet& seeds)
{
    kiv::SaveInfo* info = kiv::SaveInfo::Create();
    if (!info)
        return seeds.Fail("save image: out of memory");
    info->Clear();
    for (uint32_t kind : {1u, 3u, 8u})
        if (kiv::SavedBlock* block = info->AllocBlock(kind, 40))
            std::memset(reinterpret_cast<uint8_t*>(block) + 8, 0, 32);
    const uint8_t* image = static_cast<const uint8_t*>(info->GetImage());
    const uint32_t used = kiv::SaveInfo::kBlockAreaOffset + info->GetUsedBytes();
    seeds.Put("SaveImage", "three-blocks", Bytes(image, image + used));
    seeds.Put("SaveImage", "cleared", Bytes(image, image + kiv::SaveInfo::kBlockAreaOffset));
    kiv::SaveInfo::Destroy(info);
}
} // namespace
} // namespace fuzzseeds

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    fuzzseeds::SeedSet seeds(argv[1]);
    fuzzseeds::WriteIdMaps(seeds);
    fuzzseeds::WriteSymbolIds(seeds);
    fuzzseeds::WriteVariantLists(seeds);
    fuzzseeds::WriteOptions(seeds);
    fuzzseeds::WriteArgumentFiles(seeds);
    fuzzseeds::WriteArchives(seeds);
    fuzzseeds::WriteContainers(seeds);
    fuzzseeds::WriteResourceFiles(seeds);
    fuzzseeds::WriteArchiveResourceFiles(seeds);
    fuzzseeds::WriteScriptPackages(seeds);
    fuzzseeds::WriteLocals(seeds);
    fuzzseeds::WriteObjectLists(seeds);
    fuzzseeds::WriteScreenshots(seeds);
    fuzzseeds::WriteRemoteCommands(seeds);
    fuzzseeds::WriteMovies(seeds);
    fuzzseeds::WriteToolLink(seeds);
    fuzzseeds::WriteUnits(seeds);
    fuzzseeds::WriteSaveImages(seeds);
    fuzzseeds::WriteSceneAndWorldSeeds(seeds);
    fuzzseeds::WriteShellAndToolSeeds(seeds);
    std::printf("fuzz_seeds: %u seeds written to %s\n", seeds.m_written, argv[1]);
    return seeds.m_failed ? 1 : 0;
}
