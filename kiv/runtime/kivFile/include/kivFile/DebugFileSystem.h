#pragma once
// The debug file system: a direct, synchronous way to read and write whole
// files on the local disk, beside the file-system stack (no archives, no
// thread, no lock). Names are game names (kivFile/HostPath.h).
//
// kiv::DebugFile reports failure through its results (false, 0 bytes); only
// misuse (reading a file opened for writing, using a closed file, opening an
// open one) is an assertion. Debug files are used on the calling thread.

#include "kivSys/Types.h"

namespace kiv
{
class Allocator;

class DebugFile
{
public:
    enum Mode
    {
        READ = 0,
        WRITE = 1, // creates the file, or empties an existing one
    };

    virtual bool Open(const char* fileName, int mode) = 0;           // 0
    virtual void Close() = 0;                                        // 1
    // 2: bytes read (0 on failure or at the end); the position advances.
    virtual uint32 Read(void* buffer, uint32 count) = 0;
    // 3: bytes written (0 on failure).
    virtual uint32 Write(const void* buffer, uint32 count) = 0;
    virtual uint32 ReservedOperation(uint32, uint32, uint32) { return 0; } // 4
    virtual void Flush() = 0;                                        // 5
    // 6: true when the file can be opened for reading; leaves this file closed.
    virtual bool Exists(const char* fileName) = 0;
    virtual bool IsEndOfFile() = 0;                                  // 7
    virtual uint32 GetSize() = 0;                                    // 8
    virtual bool IsOpen() = 0;                                       // 9
    virtual ~DebugFile() {}                                          // 10
};

class MSDebugFile : public DebugFile
{
public:
    MSDebugFile();
    ~MSDebugFile() override;

    // Names must be shorter than 256 characters (asserted; false).
    bool Open(const char* fileName, int mode) override;
    void Close() override;
    uint32 Read(void* buffer, uint32 count) override;
    uint32 Write(const void* buffer, uint32 count) override;
    void Flush() override;
    bool Exists(const char* fileName) override;
    bool IsEndOfFile() override;
    uint32 GetSize() override;
    bool IsOpen() override;

private:
    char m_Filename[256];
    int m_handle; // host file, -1 when closed
    uint32 m_position;
    int m_ReadWrite;
};

class DebugFileSystem
{
public:
    // The instance (asserted to exist).
    static DebugFileSystem* Get();

    // A new, closed debug file; the caller deletes it (KIV_DELETE).
    DebugFile* OpenDebugFile();
    bool FileExists(const char* fileName);
    // 0 when the file cannot be opened.
    uint32 GetFileSize(const char* fileName);
};

void InitDebugFileSystem();
void ShutdownDebugFileSystem();

// Reads the whole file into a new buffer of its size plus one (a 0 byte after
// the data) from `allocator` (null: default) with `tag`, and stores the size.
// Null and size 0 when the file cannot be opened or read.
uint8* LoadDebugFile(const char* fileName, Allocator* allocator, uint32 tag, uint32& outSize);
} // namespace kiv
