#include "platform/file/FileFinderImpl.h"

#include <cerrno>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

namespace windows::file {
namespace {

bool isDotOrDotDot(const std::string& name) {
    return name == "." || name == "..";
}

[[noreturn]] void raiseStartFailure(const std::string& folder, int code) {
    util::FixedStream<4096> text;
    text << "Error when using the FindFirstFile system call. \nThe error occured when opening a find file "
            "handle. "
            "Initial file/folder: "
         << folder << "\n\n"
         << exceptions::systemErrorText(code);
    throw exceptions::FileFinderException(text.view());
}

[[noreturn]] void raiseNextFailure(const std::string& folder, int code) {
    util::FixedStream<4096> text;
    text << "Error when enumerating files/folders with FindNextFile. \nEnumerating files in: " << folder
         << "\n\n"
         << exceptions::systemErrorText(code);
    throw exceptions::FileFinderException(text.view());
}

}  // namespace

void FileFinderImpl::find(const std::string& startFolder, FileFinderCallback& callback) {
    if (startFolder.empty()) {
        // Going on would walk the whole file system from "/".
        debug::raiseAssertion("strlen(startdir)", nullptr, "FileFinderImpl", 18);
        return;
    }
    _walk(startFolder, callback);
}

bool FileFinderImpl::_nextEntry(DirectoryListing& listing, FileEntry& entry, int& error) {
    return listing.next(entry, error);
}

bool FileFinderImpl::_walk(const std::string& folder, FileFinderCallback& callback) {
    const std::string separator = folder.back() == '/' ? "" : "/";
    DirectoryListing listing;
    FileEntry entry;
    int error = listing.read(folder);
    bool failed = error != 0;
    if (!failed && !_nextEntry(listing, entry, error)) {
        failed = true;
        error = error != 0 ? error : ENOENT;
    }
    int answer = callback.onFile(failed ? FileEntry{} : entry, FileFinderCallback::kFirst, failed, folder);
    if (answer == FileFinderCallback::kStop) {
        return false;
    }
    if (failed) {
        if (answer == FileFinderCallback::kContinueOrRaise) {
            raiseStartFailure(folder, error);
        }
        return true;
    }
    for (;;) {
        const bool taken = _nextEntry(listing, entry, error);
        if (!taken && error == 0) {
            return true;
        }
        answer = callback.onFile(taken ? entry : FileEntry{}, FileFinderCallback::kNext, !taken, folder);
        if (answer == FileFinderCallback::kStop) {
            return false;
        }
        if (!taken) {
            if (answer == FileFinderCallback::kContinueOrRaise) {
                raiseNextFailure(folder, error);
            }
            return true;
        }
        const bool link = (entry.attributes & FileEntry::kReparsePoint) != 0;
        if (entry.isDirectory() && !link && !isDotOrDotDot(entry.name) && callback.descend(entry, folder) &&
            !_walk(folder + separator + entry.name, callback)) {
            return false;
        }
    }
}

}  // namespace windows::file
