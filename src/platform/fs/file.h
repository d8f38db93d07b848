// The file object the file classes build on: a POSIX descriptor opened with
// the Windows-style open and share modes they pass. Share modes are enforced
// between the files this process holds open (the file system itself has no
// such notion). Every operation reports failure by its result and keeps the
// errno of the failure; names are Windows-style and go through ToNativePath.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace fsys
{
// Open flags, with the numeric values callers and trace flags rely on.
enum OpenFlags : unsigned
{
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    // Our own: with modeCreate, fail when the name already exists (a symbolic
    // link included, never followed).
    modeCreateNew = 0x10000,
};

// Seek origins.
enum SeekFrom : int
{
    seekBegin = 0,
    seekCurrent = 1,
    seekEnd = 2,
};

// Error code a conflicting share mode gives (Windows calls it a sharing violation).
constexpr int kSharingViolation = EBUSY;
// Error code of a name that is no regular file (a device, FIFO or socket).
constexpr int kNotRegularFile = ENODEV;
// Mode of the files the server creates: no access for other users (the umask
// may narrow it further).
constexpr unsigned kNewFileMode = 0640;
// Mode of the folders the server creates.
constexpr unsigned kNewFolderMode = 0750;

// Why an open failed: the errno and the name as given.
struct FileError
{
    int nErrno = 0;
    std::string strName;
    std::string Message() const;
};

// Text for an errno value.
std::string ErrorText(int err);

class File
{
public:
    File() = default;
    ~File(); // closes a descriptor still open
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a Windows-style or POSIX name. A drive or share without a mapping
    // fails as a missing file would (ENOENT). A folder fails with EISDIR; an
    // open that reads takes regular files only (a device, FIFO or socket
    // fails with kNotRegularFile); no open blocks on a FIFO or device. New
    // files get kNewFileMode.
    bool Open(const std::string& name, unsigned flags, FileError* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to count bytes (fewer only at the end of the file); -1 on error.
    int64_t Read(void* buffer, int64_t count);
    // Writes all bytes; false on any failure (full disk included).
    bool Write(const void* buffer, int64_t count);
    // New position, or -1 on error.
    int64_t Seek(int64_t offset, int from);
    int64_t GetPosition();
    int64_t GetLength();
    // Pushes written data to the device.
    bool Sync();
    // Closes; false when the close reported an error. Closing a closed file does nothing.
    bool Close();

    // errno of the last failed operation.
    int LastError() const { return m_nLastError; }

private:
    bool Fail(int err);
    int m_fd = -1;
    int m_nLastError = 0;
    uint64_t m_nShareId = 0;
};
} // namespace fsys
