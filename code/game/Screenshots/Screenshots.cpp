#include "Screenshots/Screenshots.h"

#include "Screenshots/ScreenshotTasks.h"
#include "libjpeg/ThinCodec.h"
#include "zk8save/SaveManager.h"

#include "kivFile/FileSystem.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/Option.h"

#include <new>

namespace Screenshots
{
namespace
{
kiv::Option<bool>& ScreenshotsEnableOption()
{
    static kiv::Option<bool> s_option("Screenshot System/Enable Screenshot System", false);
    return s_option;
}

struct ScreenshotOptionRegistration
{
    ScreenshotOptionRegistration()
    {
        ScreenshotsEnableOption().AddName("screenshotsEnable");
        ScreenshotsEnableOption().SetFlags(2);
    }
} s_screenshotOptionRegistration;

bool s_screenshotFeature = false;
IScreenCaptureSource* s_captureSource = nullptr;

template <class T, class... Args>
void QueueScreenshotTask(Args&&... args)
{
    void* mem = AsyncTaskManager::AllocTask(sizeof(T), GetScreenshotsMemTag());
    if (!mem)
        return; // nothing is queued when the task cannot be allocated
    AsyncTaskManager::Get()->EnqueueTask(new (mem) T(static_cast<Args&&>(args)...));
}
} // namespace

AsyncTaskManager::EnumerationData& GetEnumerationData()
{
    static AsyncTaskManager::EnumerationData s_data;
    s_data.m_area = GetStorageArea();
    return s_data;
}

const char* GetStorageArea()
{
    return "screenshots";
}

void SetCaptureSource(IScreenCaptureSource* source)
{
    s_captureSource = source;
}

IScreenCaptureSource* GetCaptureSource()
{
    return s_captureSource;
}

void SetEnabled(bool on)
{
    ScreenshotsEnableOption().Set(on);
}

bool IsEnabled()
{
    return s_screenshotFeature || ScreenshotsEnableOption().Get();
}

bool IsReadyForBrowsing()
{
    return IsEnabled() && GetEnumerationData().m_state == 2;
}

bool CheckFeatureFile(kiv::FileSystem* fileSystem)
{
    s_screenshotFeature = fileSystem && fileSystem->FileExists("screenshotFeature.txt");
    return s_screenshotFeature;
}

void ResetForTests()
{
    s_screenshotFeature = false;
    AsyncTaskManager::EnumerationData& data = GetEnumerationData();
    data.m_state = 0;
    data.contentCount = 0;
}

void TakeScreenshot()
{
    if (!IsEnabled())
        return;
    kiv::DebugPrintf("[Screenshots::TakeScreenshot] Queued CaptureAndSaveTask.\n");
    QueueScreenshotTask<CaptureAndSaveTask>();
    GetEnumerationData().m_state = 0;
    PrepareForBrowsing();
}

void LoadScreenshot(const char* fileName, char* titleOut, char* annotationOut, IScreenshotWidgetTarget* target,
                    LoadCallback callback, void* callbackData)
{
    if (!IsEnabled() || !callback)
        return;
    if (!fileName)
    {
        callback(false, nullptr, nullptr, nullptr, callbackData);
        return;
    }
    kiv::DebugPrintf("[Screenshots::LoadScreenshot] Queued LoadToWidgetsTask.\n");
    QueueScreenshotTask<LoadToWidgetsTask>(fileName, titleOut, annotationOut, target, callback, callbackData);
}

void SetTitleAndAnnotation(const char* fileName, const char* title, const char* annotation)
{
    if (!IsEnabled() || !fileName || !title || !annotation)
        return;
    kiv::DebugPrintf("[Screenshots::SetTitleAndAnnotation] Queued SetInfoTask.\n");
    QueueScreenshotTask<SetInfoTask>(fileName, title, annotation);
}

void NotifyAfterTasksComplete()
{
    if (!IsEnabled())
        return;
    kiv::DebugPrintf("[Screenshots::NotifyAfterTasksComplete] Queued RaiseScriptEventTask.\n");
    QueueScreenshotTask<RaiseScriptEventTask>();
}

void PrepareForBrowsing()
{
    if (!IsEnabled())
        return;
    AsyncTaskManager::EnumerationData& data = GetEnumerationData();
    if (data.m_state != 0)
        return;
    kiv::DebugPrintf("[Screenshots::PrepareForBrowsing] Queued EnumerationTask.\n");
    QueueScreenshotTask<AsyncTaskManager::EnumerationTask>(&data);
}

kiv::uint32 GetScreenshotCount()
{
    if (!IsEnabled())
        return 0;
    AsyncTaskManager::EnumerationData& data = GetEnumerationData();
    if (data.m_state == 2)
        return data.contentCount;
    kiv::DebugPrintf("[Screenshots::GetScreenshotCount] Enumeration data was NOT ready.\n");
    PrepareForBrowsing();
    return 0;
}

const char* GetBrowsingFileName(kiv::uint32 browsingIndex)
{
    if (!IsEnabled())
        return nullptr;
    AsyncTaskManager::EnumerationData& data = GetEnumerationData();
    if (data.m_state != 2)
    {
        PrepareForBrowsing();
        return nullptr;
    }
    KIV_ASSERT_MSG(browsingIndex < data.contentCount, "browsingIndex < enumerationData.contentCount");
    return data.GetContentName(browsingIndex);
}

void DeleteLocalPhoto(const char* fileName)
{
    if (!IsEnabled() || !fileName)
        return;
    AsyncTaskManager::EnumerationData& data = GetEnumerationData();
    if (data.m_state != 2)
    {
        KIV_ASSERT_MSG(false, "[Screenshots::DeleteLocalPhoto]  Aborting delete request since re-enumeration has not "
                              "completed.  Please fix this in the UI by disallowing deletion until you are notified "
                              "of task completion.");
        return;
    }
    kiv::DebugPrintf("[Screenshots::DeleteLocalPhoto] Queued DeleteLocalFileTask.\n");
    QueueScreenshotTask<DeleteLocalFileTask>(fileName);
    data.m_state = 0;
    PrepareForBrowsing();
}

kiv::uint64 GetFreeStorageSpace()
{
    SaveManager* saves = SaveManager::Get();
    return saves ? saves->GetFreeBytes(GetStorageArea()) : 0u;
}
} // namespace Screenshots
