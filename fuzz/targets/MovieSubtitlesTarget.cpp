// Movie subtitle scripts ("local\localization\movies\<name>.sch"): read for
// the text language through the file system, then played out over a minute
// of movie time, subtitle by subtitle.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivLocale/Locale.h"
#include "kivMovie/MovieSubtitles.h"
#include "kivSound/Subtitle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    static const bool s_language = [] {
        Locale::Reset();
        Locale::SetLoadTableOnApply(false);
        Locale::SelectLanguage(0, -1);
        return true;
    }();
    (void)s_language;
    fuzz::MemoryFileSystem files;
    files.Add("local\\localization\\movies\\talk.sch", data, uint32(size));
    g_pFS = &files;
    {
        MovieSubtitles subtitles;
        subtitles.Load("talk");
        for (float seconds = 0.0f; seconds < 60.0f; seconds += 0.25f)
        {
            subtitles.Advance(seconds);
            Subtitle::Process();
        }
    }
    Subtitle::Clear();
    g_pFS = nullptr;
    return 0;
}
