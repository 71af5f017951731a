#include "Screenshots/ScreenshotTasks.h"

#include "libjpeg/ThinCodec.h"
#include "zk8save/SaveManager.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace Screenshots
{
namespace
{
void CopyScreenshotName(char* out, const char* name)
{
    std::snprintf(out, kFileNameSize, "%s", name ? name : "");
}

void FreeScreenshotBlock(void* p)
{
    if (p)
        kiv::Alloc::GetDefaultAllocator()->Free(p);
}

AsyncTaskManager* ScreenshotTaskManager()
{
    return AsyncTaskManager::Get();
}

// Starts a sub-task embedded in a composite task.
void StartSubTask(AsyncTaskManager::Task& task)
{
    task.m_execState = AsyncTaskManager::Task::Running;
    task.Start();
}

// Every storage step completes exactly once: without storage, at once with a failure.
void PostStorageResult(bool ok, kiv::uint32 count)
{
    ScreenshotTaskManager()->PostStepComplete(ok ? 0u : 1u, count);
}
} // namespace

// --- LoadingTask ---

LoadingTask::LoadingTask(const char* fileName, bool readImage)
    : m_fileBuffer(nullptr), m_fileSize(0), m_readImage(readImage)
{
    CopyScreenshotName(m_fileName, fileName);
}

void LoadingTask::Start()
{
    SaveManager* saves = SaveManager::Get();
    m_fileBuffer = saves ? saves->ReadFile(GetStorageArea(), m_fileName, &m_fileSize) : nullptr;
    PostStorageResult(m_fileBuffer != nullptr, m_fileSize);
}

bool LoadingTask::ParseAndFreeBuffer()
{
    const bool ok = ParseScreenshot(m_fileBuffer, m_fileSize, m_readImage, &m_content);
    if (!ok && m_fileBuffer)
        kiv::DebugPrintf("[Screenshots] %s is not a screenshot file", m_fileName);
    FreeScreenshotBlock(m_fileBuffer);
    m_fileBuffer = nullptr;
    m_fileSize = 0;
    return ok;
}

void LoadingTask::OnAsynchronousStepComplete(kiv::uint32, kiv::uint32)
{
    ParseAndFreeBuffer();
    Finish();
}

// --- LoadToWidgetsTask ---

LoadToWidgetsTask::LoadToWidgetsTask(const char* fileName, char* titleOut, char* annotationOut,
                                     IScreenshotWidgetTarget* target, LoadCallback callback, void* callbackData)
    : LoadingTask(fileName, target != nullptr), m_titleOut(titleOut), m_annotationOut(annotationOut),
      m_target(target), m_callback(callback), m_callbackData(callbackData)
{
}

void LoadToWidgetsTask::OnAsynchronousStepComplete(kiv::uint32, kiv::uint32)
{
    bool success = ParseAndFreeBuffer();
    if (success)
    {
        if (m_titleOut)
            std::memcpy(m_titleOut, m_content.m_title, ScreenshotContent::kTitleSize);
        if (m_annotationOut)
            std::memcpy(m_annotationOut, m_content.m_annotation, ScreenshotContent::kAnnotationSize);
        if (m_target)
        {
            kiv::uint32 w = 0, h = 0;
            kiv::uint32* pixels = m_content.IsJpegImage()
                                      ? ThinCodec::Decompress(m_content.m_image, m_content.m_imageSize, &w, &h, nullptr)
                                      : nullptr;
            if (pixels)
            {
                m_target->SetSize(w, h, 1, 0, 1);
                m_target->UploadPixels(pixels);
                m_target->Commit();
                FreeScreenshotBlock(pixels);
            }
            else
            {
                kiv::DebugPrintf("[Screenshots::LoadToWidgetsTask] CORRUPT JPEG DATA!");
                success = false;
            }
        }
    }
    if (!success)
    {
        if (m_titleOut)
            m_titleOut[0] = 0;
        if (m_annotationOut)
            m_annotationOut[0] = 0;
        if (m_target)
        {
            m_target->Release();
            m_target = nullptr;
        }
    }
    FreeScreenshotImage(&m_content);
    if (m_callback)
        m_callback(success, m_titleOut, m_annotationOut, m_target, m_callbackData);
    Finish();
}

// --- SavingTask ---

SavingTask::SavingTask(const char* fileName, bool ownsImage, bool rewrite)
    : m_ownsImage(ownsImage), m_errorCallback(nullptr), m_errorCallbackData(nullptr), m_serialized(nullptr),
      m_serializedSize(0), m_rewrite(rewrite)
{
    CopyScreenshotName(m_fileName, fileName);
}

void SavingTask::ReleaseBuffers()
{
    FreeScreenshotBlock(m_serialized);
    m_serialized = nullptr;
    m_serializedSize = 0;
    if (m_ownsImage)
        FreeScreenshotImage(&m_content);
}

void SavingTask::Start()
{
    if (!m_serialized)
    {
        const kiv::uint32 size = SerializeScreenshot(m_content, nullptr, 0);
        m_serialized =
            static_cast<kiv::uint8*>(KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), size, GetScreenshotsMemTag()));
        m_serializedSize = m_serialized ? SerializeScreenshot(m_content, m_serialized, size) : 0;
    }
    const kiv::uint64 freeBytes = GetFreeStorageSpace();
    if (!m_serialized || m_serializedSize == 0 || kiv::uint64(m_serializedSize) > freeBytes)
    {
        const kiv::uint32 neededKiB = m_serializedSize / 1024u;
        ReleaseBuffers();
        Finish();
        if (m_errorCallback)
            m_errorCallback(neededKiB, 0, m_errorCallbackData);
        return;
    }
    SaveManager* saves = SaveManager::Get();
    const bool ok = saves && saves->WriteFile(GetStorageArea(), m_fileName, m_serialized, m_serializedSize);
    PostStorageResult(ok, m_serializedSize);
}

void SavingTask::OnAsynchronousStepComplete(kiv::uint32, kiv::uint32)
{
    ReleaseBuffers();
    Finish();
}

// --- GenerateUniqueFilenameTask ---

GenerateUniqueFilenameTask::GenerateUniqueFilenameTask() : m_enumeration(&GetEnumerationData())
{
    m_fileName[0] = 0;
}

namespace
{
void FinishUniqueName(GenerateUniqueFilenameTask& task)
{
    AsyncTaskManager::EnumerationData& data = *task.m_enumeration.m_data;
    if (data.m_state != 2)
        return;
    int n = 0;
    std::snprintf(task.m_fileName, kFileNameSize, "Screenshot%i.raw", n);
    for (kiv::uint32 i = 0; i < data.contentCount; ++i)
    {
        const char* item = data.GetContentName(i);
        if (item && strcasecmp(item, task.m_fileName) == 0)
        {
            std::snprintf(task.m_fileName, kFileNameSize, "Screenshot%i.raw", ++n);
            i = kiv::uint32(-1); // walk again from the first item
        }
    }
    task.Finish();
}
} // namespace

void GenerateUniqueFilenameTask::Start()
{
    kiv::DebugPrintf("[GenerateUniqueFilenameTask::Start]\n");
    StartSubTask(m_enumeration);
    m_execState = m_enumeration.m_execState == Finished ? Running : m_enumeration.m_execState;
    FinishUniqueName(*this);
}

void GenerateUniqueFilenameTask::OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count)
{
    kiv::DebugPrintf("[GenerateUniqueFilenameTask::OnAsynchronousStepComplete]\n");
    m_enumeration.OnAsynchronousStepComplete(result, count);
    FinishUniqueName(*this);
}

// --- SaveAsNewFileTask ---

namespace
{
void DefaultSaveAsNewFileError(kiv::uint32, kiv::uint32, void* data)
{
    KIV_ASSERT_MSG(false, "This should be handled in the more specialized classes in order to dispatch the proper "
                          "error message.");
    static_cast<SaveAsNewFileTask*>(data)->Finish();
}

// Step 1 of a save as a new file: the name is there, the saving starts.
void StartSavingUnderNewName(SaveAsNewFileTask& task)
{
    task.m_step = 1;
    CopyScreenshotName(task.m_savingTask.m_fileName, task.m_nameTask.m_fileName);
    StartSubTask(task.m_savingTask);
}
} // namespace

SaveAsNewFileTask::SaveAsNewFileTask() : m_savingTask("", false, false), m_step(0)
{
    m_savingTask.m_errorCallback = &DefaultSaveAsNewFileError;
    m_savingTask.m_errorCallbackData = this;
}

void SaveAsNewFileTask::Start()
{
    kiv::DebugPrintf("[SaveAsNewFileTask::Start]\n");
    if (m_step == 0)
    {
        StartSubTask(m_nameTask);
        if (m_nameTask.m_execState == Finished)
            StartSavingUnderNewName(*this);
    }
    else
    {
        StartSubTask(m_savingTask);
    }
}

void SaveAsNewFileTask::OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count)
{
    kiv::DebugPrintf("[SaveAsNewFileTask::OnAsynchronousStepComplete]\n");
    if (m_step == 0)
    {
        m_nameTask.OnAsynchronousStepComplete(result, count);
        if (m_nameTask.m_execState == Finished)
            StartSavingUnderNewName(*this);
        return;
    }
    m_savingTask.OnAsynchronousStepComplete(result, count);
    FreeScreenshotImage(&m_savingTask.m_content);
    Finish();
}

// --- CaptureAndSaveTask ---

namespace
{
void CaptureSaveError(kiv::uint32, kiv::uint32, void* data)
{
    CaptureAndSaveTask* task = static_cast<CaptureAndSaveTask*>(data);
    FreeScreenshotImage(&task->m_saveTask.m_savingTask.m_content);
    task->m_saveTask.Finish();
    task->Finish();
}
} // namespace

CaptureAndSaveTask::CaptureAndSaveTask() : m_step(0)
{
    m_saveTask.m_savingTask.m_errorCallback = &CaptureSaveError;
    m_saveTask.m_savingTask.m_errorCallbackData = this;
}

void CaptureAndSaveTask::Start()
{
    if (m_step == 0)
    {
        IScreenCaptureSource* source = GetCaptureSource();
        kiv::uint32 w = 0, h = 0;
        kiv::uint32* pixels = nullptr;
        if (source)
        {
            source->FinishFrame();
            pixels = source->CaptureScreen(&w, &h);
        }
        ScreenshotContent& content = m_saveTask.m_savingTask.m_content;
        content.m_title[0] = 0;
        content.m_annotation[0] = 0;
        if (pixels)
        {
            content.m_image = ThinCodec::Compress(pixels, w, h, &content.m_imageSize, kJpegQuality);
            source->ReleaseCapture(pixels);
        }
        AsyncTaskManager::EnumerationData& data = GetEnumerationData();
        data.m_state = 0;
        data.contentCount = 0;
        if (!content.m_image)
        {
            // No picture to store (no renderer capture, or it could not be encoded).
            kiv::DebugPrintf("[Screenshots::CaptureAndSaveTask] no screen capture; nothing saved");
            Finish();
            return;
        }
        m_step = 1;
    }
    StartSubTask(m_saveTask);
    if (m_saveTask.m_execState == Finished)
        Finish();
}

void CaptureAndSaveTask::OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count)
{
    m_saveTask.OnAsynchronousStepComplete(result, count);
    if (m_saveTask.m_execState == Finished)
        Finish();
}

// --- SetInfoTask ---

SetInfoTask::SetInfoTask(const char* fileName, const char* title, const char* annotation)
    : m_loadingTask(fileName, true), m_savingTask(fileName, false, true), m_step(0)
{
    std::snprintf(m_savingTask.m_content.m_title, ScreenshotContent::kTitleSize, "%s", title ? title : "");
    std::snprintf(m_savingTask.m_content.m_annotation, ScreenshotContent::kAnnotationSize, "%s",
                  annotation ? annotation : "");
}

void SetInfoTask::Start()
{
    kiv::DebugPrintf("[SetInfoTask::Start]\n");
    StartSubTask(m_step == 0 ? static_cast<AsyncTaskManager::Task&>(m_loadingTask) : m_savingTask);
    if (m_step == 1 && m_savingTask.m_execState == Finished)
    {
        FreeScreenshotImage(&m_savingTask.m_content);
        Finish();
    }
}

void SetInfoTask::OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count)
{
    kiv::DebugPrintf("[SetInfoTask::OnAsynchronousStepComplete]\n");
    if (m_step == 0)
    {
        const bool loaded = m_loadingTask.ParseAndFreeBuffer();
        m_loadingTask.Finish();
        if (!loaded)
        {
            // Rewriting a file that could not be read would lose its picture.
            FreeScreenshotImage(&m_loadingTask.m_content);
            Finish();
            return;
        }
        m_savingTask.m_content.m_image = m_loadingTask.m_content.m_image;
        m_savingTask.m_content.m_imageSize = m_loadingTask.m_content.m_imageSize;
        m_loadingTask.m_content.m_image = nullptr;
        m_loadingTask.m_content.m_imageSize = 0;
        m_step = 1;
        Start();
        return;
    }
    m_savingTask.OnAsynchronousStepComplete(result, count);
    FreeScreenshotImage(&m_savingTask.m_content);
    Finish();
}

// --- DeleteLocalFileTask, RaiseScriptEventTask ---

DeleteLocalFileTask::DeleteLocalFileTask(const char* fileName)
{
    CopyScreenshotName(m_fileName, fileName);
}

void DeleteLocalFileTask::Start()
{
    kiv::DebugPrintf("[DeleteLocalFileTask::Start] Deleting local file NOW!\n");
    SaveManager* saves = SaveManager::Get();
    PostStorageResult(saves && saves->DeleteFile(GetStorageArea(), m_fileName), 0);
}

void DeleteLocalFileTask::OnAsynchronousStepComplete(kiv::uint32, kiv::uint32)
{
    Finish();
}

void RaiseScriptEventTask::Start()
{
    kiv::DebugPrintf("[Screenshots::RaiseScriptEventTask] Raising script event NOW!\n");
    Finish();
}
} // namespace Screenshots
