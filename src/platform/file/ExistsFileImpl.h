#pragma once

#include <string>

#include "support/io/ExistsFile.h"

namespace io::filesystem {

/// Existence test over stat. A path that cannot be there (missing, through a file, too long, a symbolic
/// link loop, a missing medium) is not there; a path that cannot be examined for another reason (for
/// example access denied) counts as existing, so that nothing is created over it. Stateless; any thread.
class ExistsFileImpl : public ExistsFile {
  public:
    bool exists(const std::string& path) override;
};

}  // namespace io::filesystem
