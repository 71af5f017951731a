#pragma once
// The screenshot tasks of the asynchronous task manager. Composite tasks
// embed their sub-tasks by value and forward each storage completion to the
// active one; only the outer task is queued. Every task releases its buffers
// before it finishes (the manager frees tasks as plain memory).

#include "Screenshots/ScreenshotContent.h"
#include "Screenshots/Screenshots.h"

#include "zk8save/AsyncTaskManager.h"

namespace Screenshots
{
// The shared enumeration of the screenshot area.
AsyncTaskManager::EnumerationData& GetEnumerationData();

class LoadingTask : public AsyncTaskManager::Task
{
public:
    LoadingTask(const char* fileName, bool readImage);
    void Start() override;
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::LoadingTask"; }
    // Parses the file buffer into the content, then frees the buffer.
    bool ParseAndFreeBuffer();

    char m_fileName[kFileNameSize];
    ScreenshotContent m_content;
    kiv::uint8* m_fileBuffer;
    kiv::uint32 m_fileSize;
    bool m_readImage;
};

class LoadToWidgetsTask : public LoadingTask
{
public:
    LoadToWidgetsTask(const char* fileName, char* titleOut, char* annotationOut, IScreenshotWidgetTarget* target,
                      LoadCallback callback, void* callbackData);
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::LoadToWidgetsTask"; }

    char* m_titleOut;
    char* m_annotationOut;
    IScreenshotWidgetTarget* m_target;
    LoadCallback m_callback;
    void* m_callbackData;
};

class SavingTask : public AsyncTaskManager::Task
{
public:
    SavingTask(const char* fileName, bool ownsImage, bool rewrite);
    void Start() override;
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::SavingTask"; }
    void ReleaseBuffers();

    char m_fileName[kFileNameSize];
    ScreenshotContent m_content;
    bool m_ownsImage;
    ErrorCallback m_errorCallback;
    void* m_errorCallbackData;
    kiv::uint8* m_serialized;
    kiv::uint32 m_serializedSize;
    bool m_rewrite;
};

class GenerateUniqueFilenameTask : public AsyncTaskManager::Task
{
public:
    GenerateUniqueFilenameTask();
    void Start() override;
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::GenerateUniqueFilenameTask"; }

    char m_fileName[kFileNameSize];
    AsyncTaskManager::EnumerationTask m_enumeration;
};

class SaveAsNewFileTask : public AsyncTaskManager::Task
{
public:
    SaveAsNewFileTask();
    void Start() override;
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::SaveAsNewFileTask"; }

    GenerateUniqueFilenameTask m_nameTask;
    SavingTask m_savingTask;
    int m_step;
};

class CaptureAndSaveTask : public AsyncTaskManager::Task
{
public:
    CaptureAndSaveTask();
    void Start() override;
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::CaptureAndSaveTask"; }

    int m_step;
    SaveAsNewFileTask m_saveTask;
};

class SetInfoTask : public AsyncTaskManager::Task
{
public:
    SetInfoTask(const char* fileName, const char* title, const char* annotation);
    void Start() override;
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::SetInfoTask"; }

    LoadingTask m_loadingTask;
    SavingTask m_savingTask;
    int m_step;
};

class DeleteLocalFileTask : public AsyncTaskManager::Task
{
public:
    explicit DeleteLocalFileTask(const char* fileName);
    void Start() override;
    void PerFrameProcess() override {}
    void OnAsynchronousStepComplete(kiv::uint32 result, kiv::uint32 count) override;
    const char* GetName() const override { return "Screenshots::DeleteLocalFileTask"; }

    char m_fileName[kFileNameSize];
};

class RaiseScriptEventTask : public AsyncTaskManager::Task
{
public:
    void Start() override;
    const char* GetName() const override { return "Screenshots::RaiseScriptEventTask"; }
};
} // namespace Screenshots
