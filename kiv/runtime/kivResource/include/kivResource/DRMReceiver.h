#pragma once
// kiv::DRMReceiver: the file-system end of a DRM load. It feeds the bytes a
// file system pushes into its DRMStreamParser and turns the request's end into
// one of three outcomes for the class deriving from it (the resource loader's
// receiver), which also answers the parser's questions (IDRMParserClient).
//
//   RequestStarted   -> trace "Loading %s (%.2f Mb)...", parser settings
//   ReceiveData      -> DRMStreamParser::Consume; a damaged file cancels the read
//   RequestCompleted -> OnStreamCompleted, or OnStreamFailed when truncated
//   RequestCancelled -> OnStreamFailed after a damaged file, else OnStreamCancelled
//
// Exactly one of the three hooks is called, as the request's last callback; the
// hook may delete the receiver (nothing touches it afterwards).

#include "kivFile/FileSystem.h"
#include "kivResource/DRMStreamParser.h"

namespace kiv
{
class DRMReceiver : public FileReceiver, public IDRMParserClient
{
public:
    // `name` is the DRM's path (copied; used in reports).
    explicit DRMReceiver(const char* name);
    ~DRMReceiver() override;

    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                       bool& lockData) override;
    void RequestStarted(FileRequest* request, uint32 fileSize) override;
    void RequestCancelled(FileRequest* request) override;
    void RequestCompleted(FileRequest* request) override;

    DRMStreamParser& GetParser() { return m_parser; }
    const DRMStreamParser& GetParser() const { return m_parser; }
    uint32 GetFileSize() const { return m_fileSize; }

protected:
    // The specialisation mask sections are chosen by (read at RequestStarted):
    // by default the global file system's.
    virtual uint32 GetCurrentSpecMask();
    // Every section to be read has been read and relocated.
    virtual void OnStreamCompleted(FileRequest* request) = 0;
    // The file is damaged (the parser's error says how, already logged); the
    // sections started so far must be given up.
    virtual void OnStreamFailed(FileRequest* request) = 0;
    // The read was cancelled from outside (or failed below) before the end.
    virtual void OnStreamCancelled(FileRequest* request) = 0;

private:
    DRMStreamParser m_parser;
    uint32 m_fileSize;
    bool m_cancelledForDamage;
};
} // namespace kiv
