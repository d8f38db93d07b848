// The read path the local-or-FTP files share: a 65,535-byte read buffer that
// keeps up to 1,024 bytes of look-behind, so short reads and line reads are
// served from memory and a seek back into what was just read costs nothing.
// Reads of 1,024 bytes or more bypass it for the part it does not hold.
//
// While reading, the object tracks the caller's position itself; a write,
// flush or seek first gives the unread bytes back to the file, so writes land
// at the position the caller sees. Base is the buffered file class the file
// class derives from (CFileString or CFileString2). Beside the read path it
// holds the few steps both local-or-FTP file classes take alike.
#pragma once

#include "platform/fs/file.h"

#include <cstdint>
#include <string>
#include <vector>

template <class Base>
class CLookBehindReadFile : public Base
{
public:
    static constexpr int kReadBuffer = 65535;
    // Bytes kept before the read offset when the buffer moves (look-behind).
    static constexpr int kLookBehind = 1024;

    int64_t Read(void* buffer, int64_t count) override;
    bool Flush() override;
    int64_t Seek(int64_t offset, int from) override;
    int64_t SeekToBegin() override;
    int64_t GetPosition() override;
    using Base::ReadString;
    // One line without its LF and without the CRs at its end; an LF followed
    // by a CR counts as one line end. False at the end of the file.
    bool ReadString(std::string& line) override;

protected:
    // Forgets everything read; called by Open and Close.
    void ResetReadBuffer();
    // Opens the staging copy of an FTP file: as downloaded, or empty when
    // nothing was downloaded (a name used before may still hold an old copy).
    // A copy that cannot be opened is removed.
    bool OpenStagingCopy(const std::string& tempName, unsigned flags, bool downloaded, fsys::FileError* error);
    // Renames a local file, never replacing one; -1 with the reason in *error.
    static int RenameLocalFile(const std::string& from, const std::string& to, std::string* error);

private:
    bool m_bReadMode = false;
    std::vector<char> m_readBuffer = std::vector<char>(kReadBuffer);
    int m_nAvailable = 0;
    int m_nOffset = 0;
    int64_t m_nPosition = 0;
    bool m_bEof = false;
};
