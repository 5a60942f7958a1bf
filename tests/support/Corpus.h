#pragma once

#include <string>
#include <vector>

namespace testsupport {

/// The public SpamAssassin corpus, fetched on first use by scripts/fetch-corpus into a cache folder
/// outside the tree. Groups: "easy-ham-1", "easy-ham-2", "hard-ham-1", "spam-1", "spam-2".
class Corpus {
  public:
    /// The paths of a group's messages (one raw message per file), sorted. Throws std::runtime_error
    /// when the corpus cannot be fetched.
    static std::vector<std::string> messages(const std::string& group);

    /// A file's raw bytes.
    static std::string read(const std::string& path);

    /// The folder holding the groups.
    static std::string folder();
};

}  // namespace testsupport
