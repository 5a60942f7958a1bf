/*
 * Walks a folder tree depth first, reporting each entry of every folder to a FileFinderCallback
 * and recursing into the sub-folders that the callback accepts. Each folder's first report has
 * position kFirst and later ones have kNext. A failed open or read is reported with failed set and
 * an empty entry, and raises FileFinderException only when the callback answers kContinueOrRaise.
 * A kStop answer comes back as false through every level of recursion.
 */
#include "platform/file/FileFinderImpl.h"

#include <cerrno>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::file {
namespace {

bool isDotOrDotDot(const std::string& name) {
    return name == "." || name == "..";
}

[[noreturn]] void raiseFailure(const char* headline, const std::string& folder, int code) {
    exceptions::raiseSystemError<exceptions::FileFinderException>(code, headline, folder, "\n\n");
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
    // Avoids a doubled slash: "/a/" joined with "b" and "/a" joined with "b" both give "/a/b".
    const std::string separator = folder.back() == '/' ? "" : "/";
    DirectoryListing listing;
    FileEntry entry;
    int error = listing.read(folder);
    bool failed = error != 0;
    // A listing that opens but yields no entry counts as a failed first step; with no errno set it
    // gets ENOENT, so a raised text still names a cause.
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
            raiseFailure(kStartFailedText, folder, error);
        }
        return true;
    }
    for (;;) {
        const bool taken = _nextEntry(listing, entry, error);
        // The end of the listing, with no error, ends this folder normally.
        if (!taken && error == 0) {
            return true;
        }
        answer = callback.onFile(taken ? entry : FileEntry{}, FileFinderCallback::kNext, !taken, folder);
        if (answer == FileFinderCallback::kStop) {
            return false;
        }
        if (!taken) {
            if (answer == FileFinderCallback::kContinueOrRaise) {
                raiseFailure(kNextFailedText, folder, error);
            }
            return true;
        }
        const bool link = (entry.attributes & FileEntry::kReparsePoint) != 0;
        // Links and the . and .. entries are never entered, so the walk cannot climb up or revisit
        // a folder; descend is asked only about real sub-folders, and a false from the nested walk
        // means the walk was stopped.
        if (entry.isDirectory() && !link && !isDotOrDotDot(entry.name) && callback.descend(entry, folder) &&
            !_walk(folder + separator + entry.name, callback)) {
            return false;
        }
    }
}

}  // namespace windows::file
