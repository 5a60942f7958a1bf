#pragma once

#include <string>

#include "support/io/CreateDirectoryStructure.h"
#include "support/io/CreateFolder.h"

namespace windows::file {

/// Creates folder paths level by level with a CreateFolder, which it uses but does not own. Only '/'
/// separates levels: a backslash is an ordinary character of a Linux file name. Stateless; any thread.
class CreateDirectoryStructureImpl : public CreateDirectoryStructure {
  public:
    explicit CreateDirectoryStructureImpl(CreateFolder& createFolder);

    std::string create(const std::string& base, const std::string& relative) override;

  private:
    CreateFolder& _createFolder;
};

}  // namespace windows::file
