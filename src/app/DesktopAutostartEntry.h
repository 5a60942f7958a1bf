#pragma once

#include <string>

#include "app/AutostartEntry.h"
#include "support/io/CreateDirectoryStructure.h"
#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"
#include "support/io/RemoveFile.h"
#include "support/io/SaveFile.h"

/// The autostart entry of the desktop (XDG Autostart): `<config home>/autostart/<value name>.desktop`,
/// whose Exec line starts the program with its arguments. The config home is $XDG_CONFIG_HOME when it is
/// absolute, else $HOME/.config. The file objects are referenced, not owned.
class DesktopAutostartEntry : public AutostartEntry {
  public:
    /// valueName: the application configuration's AutostartValue; executable: the program's full path;
    /// arguments: appended after a blank when not empty ("-minimized").
    DesktopAutostartEntry(std::string configHome, std::string valueName, std::string executable,
                          std::string arguments, io::filesystem::LoadFile& loader,
                          io::filesystem::SaveFile& saver, io::filesystem::ExistsFile& exists,
                          io::filesystem::RemoveFile& remover,
                          windows::file::CreateDirectoryStructure& folders);

    /// $XDG_CONFIG_HOME or $HOME/.config; empty when neither gives an absolute folder.
    static std::string configHomeFromEnvironment();

    void create() override;
    void remove() override;

    std::string path() const;
    /// The whole desktop entry as it is written.
    std::string content() const;

  private:
    std::string _configHome;
    std::string _valueName;
    std::string _executable;
    std::string _arguments;
    io::filesystem::LoadFile& _loader;
    io::filesystem::SaveFile& _saver;
    io::filesystem::ExistsFile& _exists;
    io::filesystem::RemoveFile& _remover;
    windows::file::CreateDirectoryStructure& _folders;
};
