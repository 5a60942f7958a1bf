#include "spamfilter/FileCollector.h"

#include <algorithm>

namespace brindle::yarrowspam {

FileCollector::FileCollector(std::size_t expected) {
    _files.reserve(expected);
}

int FileCollector::onFile(const windows::file::FileEntry& entry, int /*position*/, bool failed,
                          const std::string& folder) {
    if (failed || entry.isDirectory() || (entry.attributes & windows::file::FileEntry::kHidden) != 0) {
        // A failed step is answered so that the walk raises it: a training folder that cannot be read
        // must not look empty, or load and trim would act on a partial view.
        return kContinueOrRaise;
    }
    const std::string& name = entry.alternateName.empty() ? entry.name : entry.alternateName;
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    _files.push_back({std::move(path), entry.creationTime});
    return kContinueOrRaise;
}

bool FileCollector::descend(const windows::file::FileEntry& /*entry*/, const std::string& /*folder*/) {
    return false;
}

void FileCollector::sortNewestFirst() {
    std::stable_sort(_files.begin(), _files.end(),
                     [](const File& a, const File& b) { return a.creationTime > b.creationTime; });
}

}  // namespace brindle::yarrowspam
