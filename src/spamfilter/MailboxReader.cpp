#include "spamfilter/MailboxReader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "support/exceptions/Exceptions.h"
#include "support/io/FileFinderCallback.h"
#include "support/mailbox/MboxParser.h"

namespace brindle::yarrowspam {
namespace {

using windows::file::FileEntry;
using windows::file::FileFinderCallback;

/// The entries directly in one folder, hidden ones ("." and ".." too) left out; nothing is descended.
class FolderEntries : public FileFinderCallback {
  public:
    explicit FolderEntries(bool quiet) : _quiet(quiet) {}

    int onFile(const FileEntry& entry, int /*position*/, bool failed,
               const std::string& /*folder*/) override {
        if (failed) {
            _failed = true;
            return _quiet ? kContinue : kContinueOrRaise;
        }
        if (!entry.name.empty() && entry.name.front() != '.') {
            entries.push_back(entry);
        }
        return kContinueOrRaise;
    }
    bool descend(const FileEntry& /*entry*/, const std::string& /*folder*/) override { return false; }

    bool failed() const { return _failed; }

    std::vector<FileEntry> entries;

  private:
    bool _quiet;
    bool _failed = false;
};

std::string joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool isMaildir(const std::vector<FileEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const FileEntry& entry) {
        return entry.isDirectory() && (entry.name == "cur" || entry.name == "new");
    });
}

/// The first bytes of a file that tell an mbox file from a message (its first line, in any real file).
constexpr std::size_t kSniff = std::size_t{64} << 10;

/// Leaves the chars a vector grows by uninitialised: a window is read into right after it grows, and
/// zeroing tens of megabytes first would cost as much as the parsing.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

/// The bytes of an mbox file at hand.
using Window = std::vector<char, UninitialisedAllocator<char>>;

template <typename Buffer>
std::string_view viewOf(const Buffer& bytes) {
    return {bytes.data(), bytes.size()};
}

/// Appends up to count bytes of file to buffer; false when the file ended first.
template <typename Buffer>
bool readMore(io::filesystem::ReadFile& file, Buffer& buffer, std::size_t count) {
    const std::size_t old = buffer.size();
    buffer.resize(old + count);
    const std::size_t got = file.readUpTo(buffer.data() + old, count);
    buffer.resize(old + got);
    return got == count;
}

/// One read: the callbacks and the figures so far.
class Run {
  public:
    Run(const MailboxReader::MessageCallback& onMessage, const MailboxReader::ProgressCallback& onProgress,
        std::size_t window)
        : _onMessage(onMessage), _onProgress(onProgress), _window(window) {}

    MailboxReader::Result result;

    /// Tells the progress; false once the caller asked to stop.
    bool report() {
        if (!result.cancelled && _onProgress && !_onProgress(result.progress)) {
            result.cancelled = true;
        }
        return !result.cancelled;
    }
    void skip() { ++result.progress.skipped; }
    /// The messages of a file just opened (nothing read yet), which starts at byte `base` of the whole
    /// read. A named file is handed over whatever it holds; a file found in a folder only when it looks
    /// like a message.
    bool readFile(io::filesystem::ReadFile& file, std::uint64_t base, bool named) {
        const std::uint64_t size = file.remaining();  // as it was when opened
        io::filesystem::Bytes bytes;
        const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSniff));
        const bool more = readMore(file, bytes, first) && first < size;
        const std::string_view start = viewOf(bytes);
        if (util::mailbox::MboxParser::looksLikeMbox(start)) {
            Window window;
            window.reserve(std::max(_window, bytes.size()));
            window.assign(bytes.begin(), bytes.end());
            if (!_readMbox(file, size, std::move(window), more, base)) {
                return false;
            }
        } else if (named || util::mailbox::MboxParser::looksLikeMessage(start)) {
            if (more) {
                readMore(file, bytes, static_cast<std::size_t>(size - bytes.size()));
            }
            _onMessage(std::move(bytes));
            ++result.progress.messages;
        } else {
            skip();
        }
        // The figures follow the size the file had when it was opened, also when it changed since.
        result.progress.bytesDone = base + size;
        return report();
    }

  private:
    /// size: the file's size when it was opened; bytes: its first bytes; more: whether it goes on after
    /// them.
    bool _readMbox(io::filesystem::ReadFile& file, std::uint64_t size, Window bytes, bool more,
                   std::uint64_t base) {
        std::uint64_t offset = 0;  // where bytes start in the file
        io::filesystem::Bytes message;
        if (more && bytes.size() < _window) {
            // The first window; at least the first bytes (a tiny window still tells the file's kind).
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, _window) - bytes.size());
            more = readMore(file, bytes, count) && bytes.size() < size;
        }
        for (;;) {
            const std::uint64_t following = more ? size - (offset + bytes.size()) : 0;
            util::mailbox::MboxParser parser(viewOf(bytes), following);
            const std::uint64_t skippedBefore = result.progress.skipped;
            const std::uint64_t deletedBefore = result.progress.deleted;
            while (parser.next(message)) {
                result.progress.skipped = skippedBefore + parser.skipped();
                result.progress.deleted = deletedBefore + parser.deleted();
                result.progress.bytesDone = base + offset + parser.position();
                _onMessage(std::move(message));
                message = io::filesystem::Bytes();
                ++result.progress.messages;
                if (!report()) {
                    return false;
                }
            }
            result.progress.skipped = skippedBefore + parser.skipped();
            result.progress.deleted = deletedBefore + parser.deleted();
            if (!parser.wantsMore()) {
                return true;
            }
            // Carry the unfinished message to the front; a message that fills the window doubles it.
            const auto consumed = static_cast<std::size_t>(parser.position());
            const std::size_t target = consumed == 0 ? bytes.size() * 2 : _window;
            if (bytes.capacity() > 2 * _window && bytes.size() - consumed <= _window) {
                Window smaller;  // the large message is done: give its memory back
                smaller.reserve(_window);
                smaller.assign(bytes.begin() + static_cast<std::ptrdiff_t>(consumed), bytes.end());
                bytes.swap(smaller);
            } else {
                bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(consumed));
            }
            offset += consumed;
            const std::uint64_t left = size - (offset + bytes.size());
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, target > bytes.size() ? target - bytes.size() : 0));
            more = readMore(file, bytes, count) && count < left;
            result.progress.bytesDone = base + offset;
        }
    }

    const MailboxReader::MessageCallback& _onMessage;
    const MailboxReader::ProgressCallback& _onProgress;
    std::size_t _window;
};

}  // namespace

MailboxReader::MailboxReader(io::filesystem::ExistsFile& exists, windows::file::FileFinder& finder,
                             io::filesystem::OpenFile& opener, std::size_t window)
    : _exists(exists), _finder(finder), _opener(opener), _window(std::max<std::size_t>(window, 1)) {}

MailboxReader::Kind MailboxReader::kindOf(const std::string& path) {
    if (_exists.exists(path)) {
        const auto file = _opener.open(path);
        io::filesystem::Bytes start;
        readMore(*file, start, static_cast<std::size_t>(std::min<std::uint64_t>(file->remaining(), kSniff)));
        return util::mailbox::MboxParser::looksLikeMbox(viewOf(start)) ? Kind::kMbox : Kind::kMessage;
    }
    FolderEntries top(false);
    try {
        _finder.find(path, top);
    } catch (const exceptions::Exception&) {
        _opener.open(path);  // raises the file layer's text for what is wrong with path (missing, denied)
        throw;
    }
    return isMaildir(top.entries) ? Kind::kMaildir : Kind::kFolder;
}

MailboxReader::Result MailboxReader::read(const std::string& path, const MessageCallback& onMessage,
                                          const ProgressCallback& onProgress) {
    Run run(onMessage, onProgress, _window);
    run.result.kind = kindOf(path);
    if (run.result.kind == Kind::kMessage || run.result.kind == Kind::kMbox) {
        const auto file = _opener.open(path);
        run.result.progress.bytesTotal = file->remaining();
        if (run.report()) {
            run.readFile(*file, 0, true);
        }
        return run.result;
    }

    // A folder: the files directly in it, or a Maildir's cur/ and new/, each in name order.
    std::vector<std::string> folders;
    if (run.result.kind == Kind::kMaildir) {
        folders = {joined(path, "cur"), joined(path, "new")};
    } else {
        folders = {path};
    }
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (const std::string& folder : folders) {
        FolderEntries listing(true);
        _finder.find(folder, listing);
        if (listing.failed() && run.result.kind == Kind::kMaildir && listing.entries.empty()) {
            // A Maildir may lack one of its folders; one that is there but cannot be read is skipped.
            FolderEntries top(true);
            _finder.find(path, top);
            const std::string name = folder.substr(folder.rfind('/') + 1);
            if (std::any_of(top.entries.begin(), top.entries.end(),
                            [&](const FileEntry& entry) { return entry.name == name; })) {
                run.skip();
            }
            continue;
        }
        if (listing.failed()) {
            run.skip();
        }
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
        for (const FileEntry& entry : listing.entries) {
            if (!entry.isDirectory()) {
                files.emplace_back(joined(folder, entry.name), entry.size);
                run.result.progress.bytesTotal += entry.size;
            }
        }
    }
    if (!run.report()) {
        return run.result;
    }
    std::uint64_t base = 0;
    for (const auto& [file, size] : files) {
        std::unique_ptr<io::filesystem::ReadFile> opened;
        try {
            opened = _opener.open(file);
        } catch (const exceptions::Exception&) {
            run.skip();
            run.result.progress.bytesDone = base + size;
            base += size;
            if (!run.report()) {
                return run.result;
            }
            continue;
        }
        if (!run.readFile(*opened, base, false)) {
            return run.result;
        }
        // The figures follow the listing, also for a file whose size changed since.
        base += size;
        run.result.progress.bytesDone = base;
    }
    return run.result;
}

}  // namespace brindle::yarrowspam
