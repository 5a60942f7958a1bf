#include "spamfilter/MailboxReader.h"

#include <algorithm>
#include <memory>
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

/// One read: the callbacks and the figures so far.
class Run {
  public:
    Run(const MailboxReader::MessageCallback& onMessage, const MailboxReader::ProgressCallback& onProgress)
        : _onMessage(onMessage), _onProgress(onProgress) {}

    MailboxReader::Result result;

    /// Tells the progress; false once the caller asked to stop.
    bool report() {
        if (!result.cancelled && _onProgress && !_onProgress(result.progress)) {
            result.cancelled = true;
        }
        return !result.cancelled;
    }
    void skip() { ++result.progress.skipped; }
    /// The messages of a file's bytes, which start at byte `base` of the whole read. A named file is
    /// handed over whatever it holds; a file found in a folder only when it looks like a message.
    bool readBytes(std::string_view bytes, std::uint64_t base, bool named) {
        if (util::mailbox::MboxParser::looksLikeMbox(bytes)) {
            return _readMbox(bytes, base);
        }
        if (named || util::mailbox::MboxParser::looksLikeMessage(bytes)) {
            _onMessage(io::filesystem::Bytes(bytes.begin(), bytes.end()));
            ++result.progress.messages;
        } else {
            skip();
        }
        result.progress.bytesDone = base + bytes.size();
        return report();
    }

  private:
    bool _readMbox(std::string_view bytes, std::uint64_t base) {
        util::mailbox::MboxParser parser(bytes);
        const std::uint64_t skippedAtStart = result.progress.skipped;
        io::filesystem::Bytes message;
        while (parser.next(message)) {
            result.progress.skipped = skippedAtStart + parser.skipped();
            result.progress.bytesDone = base + parser.position();
            _onMessage(std::move(message));
            message = io::filesystem::Bytes();
            ++result.progress.messages;
            if (!report()) {
                return false;
            }
        }
        result.progress.skipped = skippedAtStart + parser.skipped();
        result.progress.bytesDone = base + bytes.size();
        return report();
    }

    const MailboxReader::MessageCallback& _onMessage;
    const MailboxReader::ProgressCallback& _onProgress;
};

}  // namespace

MailboxReader::MailboxReader(io::filesystem::ExistsFile& exists, windows::file::FileFinder& finder,
                             io::filesystem::MapFile& mapper)
    : _exists(exists), _finder(finder), _mapper(mapper) {}

MailboxReader::Kind MailboxReader::kindOf(const std::string& path) {
    if (_exists.exists(path)) {
        const auto file = _mapper.map(path);
        return util::mailbox::MboxParser::looksLikeMbox(file->bytes()) ? Kind::kMbox : Kind::kMessage;
    }
    FolderEntries top(false);
    try {
        _finder.find(path, top);
    } catch (const exceptions::Exception&) {
        _mapper.map(path);  // raises the file layer's text for what is wrong with path (missing, denied)
        throw;
    }
    return isMaildir(top.entries) ? Kind::kMaildir : Kind::kFolder;
}

MailboxReader::Result MailboxReader::read(const std::string& path, const MessageCallback& onMessage,
                                          const ProgressCallback& onProgress) {
    Run run(onMessage, onProgress);
    run.result.kind = kindOf(path);
    if (run.result.kind == Kind::kMessage || run.result.kind == Kind::kMbox) {
        const auto file = _mapper.map(path);
        run.result.progress.bytesTotal = file->bytes().size();
        if (run.report()) {
            run.readBytes(file->bytes(), 0, true);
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
        std::unique_ptr<io::filesystem::MappedFile> mapped;
        try {
            mapped = _mapper.map(file);
        } catch (const exceptions::Exception&) {
            run.skip();
            run.result.progress.bytesDone = base + size;
            base += size;
            if (!run.report()) {
                return run.result;
            }
            continue;
        }
        if (!run.readBytes(mapped->bytes(), base, false)) {
            return run.result;
        }
        // The figures follow the listing, also for a file whose size changed since.
        base += size;
        run.result.progress.bytesDone = base;
    }
    return run.result;
}

}  // namespace brindle::yarrowspam
