#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "support/io/Bytes.h"
#include "support/io/ExistsFile.h"
#include "support/io/FileFinder.h"
#include "support/io/OpenFile.h"

namespace brindle::yarrowspam {

/// Reads the messages of mail the user already has, for training: a single message file, an mbox file
/// (util::mailbox::MboxParser), a Maildir folder (the files of cur/ and new/; tmp/ is mail still being
/// delivered) or a plain folder of message or mbox files (not its sub-folders). Hidden files are left
/// out. What cannot be read (a file that cannot be opened, bytes that form no message) is skipped and
/// counted; only the named path itself failing raises (the file layer's exception).
///
/// Files are read with plain reads, an mbox file a window at a time (its messages parsed inside the
/// window, an unfinished one carried into the next; a message larger than the window grows it just for
/// that message), so memory stays bounded for mailboxes of any size. A file that another program cuts
/// short or extends while it is read ends where the read ends: what was read is used, what was added
/// after the file was opened is not read. Each message is handed over as its own Bytes. Holds the file
/// objects by reference (not owned). One read at a time; the thread of the caller, which the callbacks
/// run on.
class MailboxReader {
  public:
    enum class Kind { kMessage, kMbox, kMaildir, kFolder };

    struct Progress {
        std::uint64_t messages = 0;    ///< messages handed over so far
        std::uint64_t skipped = 0;     ///< files and stretches of bytes skipped so far
        std::uint64_t deleted = 0;     ///< messages left out because the mail program deleted them
        std::uint64_t bytesDone = 0;   ///< bytes of the path read so far
        std::uint64_t bytesTotal = 0;  ///< bytes of the path in all (a folder: the sum of its files)
    };

    struct Result {
        Kind kind = Kind::kMessage;
        Progress progress;       ///< the final figures
        bool cancelled = false;  ///< the progress callback asked to stop
    };

    /// Receives each message's raw bytes (the mbox separator removed, quoted "From " lines unquoted).
    /// An exception from it ends the read and is passed on.
    using MessageCallback = std::function<void(io::filesystem::Bytes&& message)>;
    /// Called once before the first message, after each message and skip, and at the end; answering
    /// false stops the read after the message just handed over.
    using ProgressCallback = std::function<bool(const Progress& progress)>;

    /// The bytes of an mbox file held at a time, unless one message is larger.
    static constexpr std::size_t kWindow = std::size_t{4} << 20;

    MailboxReader(io::filesystem::ExistsFile& exists, windows::file::FileFinder& finder,
                  io::filesystem::OpenFile& opener, std::size_t window = kWindow);

    /// What path is, by its type and first bytes; raises when it can be opened neither as a file nor
    /// as a folder.
    Kind kindOf(const std::string& path);
    /// Reads every message of path; raises when path itself cannot be opened.
    Result read(const std::string& path, const MessageCallback& onMessage,
                const ProgressCallback& onProgress);

  private:
    io::filesystem::ExistsFile& _exists;
    windows::file::FileFinder& _finder;
    io::filesystem::OpenFile& _opener;
    std::size_t _window;
};

}  // namespace brindle::yarrowspam
