#pragma once

#include <string>

#include "platform/file/CurrentDirectoryImpl.h"
#include "platform/file/FileErrorText.h"
#include "support/io/SaveFile.h"

namespace io::filesystem {

/// Writes files with the system calls. Failures raise SaveFileExceptionImpl. Stateless; any thread.
///
/// Replacing (kReplace) never leaves a half-written file: the bytes go to a temporary file in the same
/// folder, which is flushed to disk and renamed over the file. The new file keeps the old one's
/// permissions (and owner, where allowed); a new file gets 0666 less the umask. A file that the process
/// may not write is refused as the open step would refuse it, a symbolic link is followed (the file it
/// points to is replaced, the link stays), and a path that is no regular file (a device, a FIFO) is
/// written in place. Appending (kAppend) opens with O_APPEND, creating the file when missing.
class SaveFileImpl : public SaveFile {
  public:
    /// The largest number of bytes that save writes.
    static constexpr std::size_t kMaxSize = 2147483647;

    /// How far a replacement goes to survive a crash of the machine. Both are atomic: readers see the old
    /// or the new content, never a mix.
    enum class Durability {
        /// The file and the rename reach the disk before save returns (settings, training).
        kSynced,
        /// Left to the kernel's write-back: for files that are copies of data kept elsewhere, such as the
        /// Training Arena's copies of delivered mail, where an e-mail program waits for every save.
        kUnsynced,
    };

    /// Error texts name the process's current directory.
    explicit SaveFileImpl(Durability durability = Durability::kSynced);
    /// Error texts name currentDirectory's directory.
    explicit SaveFileImpl(windows::file::CurrentDirectory& currentDirectory);
    SaveFileImpl(const SaveFileImpl&) = delete;
    SaveFileImpl& operator=(const SaveFileImpl&) = delete;

    void save(const std::string& path, const Bytes& bytes, int mode = kReplace) override;

  private:
    void _replace(const std::string& path, const Bytes& bytes);
    /// Writes bytes into an open file descriptor; path names it in error texts.
    void _writeInPlace(const std::string& path, int flags, const Bytes& bytes);
    [[noreturn]] void _raiseOpen(const std::string& path, int errorCode) const;
    [[noreturn]] void _raiseWrite(const std::string& path, int errorCode) const;

    windows::file::CurrentDirectoryImpl _processDirectory;
    FileErrorText _errorText;
    Durability _durability = Durability::kSynced;
};

}  // namespace io::filesystem
