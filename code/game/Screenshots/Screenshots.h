#pragma once
// Screenshots: the player's pictures of the current frame, stored as
// screenshot files (ScreenshotContent.h) with a title and an annotation in
// the save folder's "screenshots" area, listed, loaded back into a UI image,
// retitled and deleted. Every operation that touches storage runs as a task
// of the asynchronous task manager, processed by the main loop once per
// frame. The whole system is switched by the option "Screenshot System/Enable
// Screenshot System" (command line "screenshotsEnable") or by the feature
// file "screenshotFeature.txt"; with both off every operation does nothing.

#include "kivSys/Types.h"

namespace kiv
{
class FileSystem;
}

// The renderer's side of a capture. Installed by the renderer; without one a
// capture saves nothing.
class IScreenCaptureSource
{
public:
    virtual ~IScreenCaptureSource() {}
    // Finishes the current frame's rendering.
    virtual void FinishFrame() = 0;
    // The screen's pixels (0x??RRGGBB rows) and size; null when there are none.
    virtual kiv::uint32* CaptureScreen(kiv::uint32* width, kiv::uint32* height) = 0;
    // Hands the pixels back.
    virtual void ReleaseCapture(kiv::uint32* pixels) = 0;
};

// The UI image a loaded screenshot goes to.
class IScreenshotWidgetTarget
{
public:
    virtual ~IScreenshotWidgetTarget() {}
    virtual void SetSize(kiv::uint32 width, kiv::uint32 height, int a, int b, int c) = 0;
    virtual void UploadPixels(const kiv::uint32* pixels) = 0;
    virtual void Commit() = 0;
    virtual void Release() = 0;
};

namespace Screenshots
{
enum
{
    kJpegQuality = 85,
    kFileNameSize = 64,
};

// (success, title output, annotation output, widget target or null, data).
typedef void (*LoadCallback)(bool success, char* title, char* annotation, IScreenshotWidgetTarget* target,
                             void* data);
// (needed KiB, 0, data).
typedef void (*ErrorCallback)(kiv::uint32 neededKiB, kiv::uint32 zero, void* data);

void SetCaptureSource(IScreenCaptureSource* source);
IScreenCaptureSource* GetCaptureSource();

bool IsEnabled();
bool IsReadyForBrowsing();
// Sets the feature flag to whether "screenshotFeature.txt" exists in the
// game's file system (null: the file does not exist) and returns it.
bool CheckFeatureFile(kiv::FileSystem* fileSystem);
// Sets the option (tests, the debug menu).
void SetEnabled(bool on);

void TakeScreenshot();
void LoadScreenshot(const char* fileName, char* titleOut, char* annotationOut, IScreenshotWidgetTarget* target,
                    LoadCallback callback, void* callbackData);
void SetTitleAndAnnotation(const char* fileName, const char* title, const char* annotation);
void NotifyAfterTasksComplete();
void PrepareForBrowsing();
kiv::uint32 GetScreenshotCount();
const char* GetBrowsingFileName(kiv::uint32 browsingIndex);
void DeleteLocalPhoto(const char* fileName);
// Free bytes in the screenshot area.
kiv::uint64 GetFreeStorageSpace();

// The storage area of screenshot files in the save folder.
const char* GetStorageArea();
// Forgets the enumeration and the feature flag (tests).
void ResetForTests();
} // namespace Screenshots
