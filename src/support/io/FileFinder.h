#pragma once

#include <string>

#include "support/io/FileFinderCallback.h"

namespace windows::file {

/// Walks a folder depth first, handing every entry to a callback that decides what to descend into.
/// Failures raise exceptions::FileFinderException, depending on the callback's answers.
class FileFinder {
  public:
    virtual ~FileFinder() = default;
    virtual void find(const std::string& startFolder, FileFinderCallback& callback) = 0;
};

}  // namespace windows::file
