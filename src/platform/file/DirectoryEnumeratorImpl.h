#pragma once

#include <string>
#include <vector>

#include "support/io/FindFiles.h"

namespace windows::file {

/// Lists the sub-folders of a folder (not "." and ".."), as folder + '/' + name, through a FindFiles that
/// it uses but does not own. Failures raise exceptions::DirectoryEnumeratorException. Stateless.
class DirectoryEnumeratorImpl {
  public:
    explicit DirectoryEnumeratorImpl(FindFiles& findFiles);
    virtual ~DirectoryEnumeratorImpl() = default;

    virtual std::vector<std::string> enumerate(const std::string& folder);

  private:
    FindFiles& _findFiles;
};

}  // namespace windows::file
