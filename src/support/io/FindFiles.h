#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace windows::file {

/// Lists the entries of one folder (no recursion) that match name patterns. Failures raise
/// exceptions::FindFilesException.
class FindFiles {
  public:
    virtual ~FindFiles() = default;
    /// masks: shell patterns (fnmatch) separated by ';', searched in order; the results of all masks are
    /// concatenated in mask order. An entry is listed as folder + '/' + name when its attributes share a
    /// bit with attributeMask (FileEntry::k...), its name is not in excludedNames, and it is not a
    /// directory while filesOnly is set.
    virtual std::vector<std::string> find(const std::string& folder, const std::string& masks,
                                          std::uint32_t attributeMask,
                                          const std::vector<std::string>& excludedNames, bool filesOnly) = 0;
};

}  // namespace windows::file
