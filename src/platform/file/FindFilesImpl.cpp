/*
 * Finds the entries of one folder whose names match any mask in a semicolon-separated list of
 * fnmatch masks and that pass the attribute, exclusion and files-only filters. Each entry comes
 * back as the folder plus its name. find splits the masks with splitMasks, reads the folder
 * through DirectoryListing for the first mask only, and reuses that listing for every later mask.
 * Results therefore come grouped by mask, in mask order, and a name matched by two masks appears
 * twice. Listing failures become FindFilesException through raise.
 */
#include "platform/file/FindFilesImpl.h"

#include <fnmatch.h>
#include <linux/limits.h>

#include <algorithm>

#include "platform/file/DirectoryListing.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::file {
namespace {

// Builds the text from kFailedText, the step, kFolderText, the folder and a blank line;
// raiseSystemError then adds the system text for code.
[[noreturn]] void raise(const char* step, const std::string& folder, int code) {
    exceptions::raiseSystemError<exceptions::FindFilesException>(code, FindFilesImpl::kFailedText, step,
                                                                 FindFilesImpl::kFolderText, folder, "\n\n");
}

std::vector<std::string> splitMasks(const std::string& masks) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Empty pieces are dropped: "*.txt;a*" gives {"*.txt", "a*"}, while "" and ";;" give nothing,
    // so find then neither reads the folder nor raises.
    while (start <= masks.size()) {
        std::size_t end = masks.find(';', start);
        if (end == std::string::npos) {
            end = masks.size();
        }
        if (end > start) {
            pieces.push_back(masks.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

}  // namespace

std::vector<std::string> FindFilesImpl::find(const std::string& folder, const std::string& masks,
                                             std::uint32_t attributeMask,
                                             const std::vector<std::string>& excludedNames, bool filesOnly) {
    std::vector<std::string> found;
    DirectoryListing listing;
    bool listed = false;
    for (const std::string& mask : splitMasks(masks)) {
        if (folder.empty()) {
            // Going on would search "/" instead.
            debug::raiseAssertion("!initialDirectory.empty()", nullptr, "FindFilesImpl", 53);
            return found;
        }
        // Exactly one slash separates folder and name, so "/tmp" and "/tmp/" both give
        // "/tmp/name".
        const std::string base = folder.back() == '/' ? folder : folder + "/";
        if (base.size() + mask.size() > PATH_MAX) {
            debug::raiseAssertion("mask.size() <= MAX_PATH", nullptr, "FindFilesImpl", 60);
        }
        if (!listed) {
            if (const int error = listing.read(folder); error != 0) {
                raise("opening a find file handle", folder, error);
            }
            listed = true;
        }
        for (const FileEntry& entry : listing.entries()) {
            const bool excluded =
                std::find(excludedNames.begin(), excludedNames.end(), entry.name) != excludedNames.end();
            if (::fnmatch(mask.c_str(), entry.name.c_str(), 0) == 0 &&
                (entry.attributes & attributeMask) != 0 && !excluded && !(filesOnly && entry.isDirectory())) {
                found.push_back(base + entry.name);
            }
        }
        if (listing.readError() != 0) {
            raise("getting the next file", folder, listing.readError());
        }
    }
    return found;
}

}  // namespace windows::file
