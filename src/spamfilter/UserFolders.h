#pragma once

#include <string>

#include "support/io/CreateDirectoryStructure.h"

namespace brindle::yarrowspam {

/// The per-user folders and files of one version of the application, under the user's
/// application-data folder (windows::shell::ApplicationDataFolder):
///
///     <application data>/brindlehq/Yarrow Spam Filter <Version>/
///         training/          Training Arena message files
///         system/            defaultuserconfig.cfg (the user's settings keep the template's name),
///                            emailprograms.dat, training.dat, traininghist.csf
///         log/               guiassertions.txt, dllassertions.txt
///
/// and the fixed files beside the program that seed them. Paths use '/' and carry no trailing '/'.
/// Computes names only; creates nothing. A value; any thread.
class UserFolders {
  public:
    static constexpr const char* kVendorFolder = "brindlehq";
    /// Followed by the version, after a blank.
    static constexpr const char* kProductFolderPrefix = "Yarrow Spam Filter ";

    /// Fixed files, relative to the program folder.
    static constexpr const char* kApplicationConfiguration = "system/config.cfg";
    static constexpr const char* kDefaultUserConfiguration = "system/defaultuserconfig.cfg";
    static constexpr const char* kDefaultEmailPrograms = "system/emailprograms.dat";

    /// applicationDataFolder: absolute, a trailing '/' is dropped. version: the application
    /// configuration's Version.
    UserFolders(const std::string& applicationDataFolder, const std::string& version);

    const std::string& applicationDataFolder() const { return _applicationData; }
    /// "/brindlehq/Yarrow Spam Filter " + version: what start-up creates below the application data.
    std::string perUserSuffix() const;
    /// Application data + "/brindlehq": where earlier versions' folders lie (training import).
    std::string vendorFolder() const;
    std::string perUserFolder() const;
    std::string trainingFolder() const;
    std::string systemFolder() const;
    std::string logFolder() const;

    /// Creates the training, system and log folders, every level from the root: on a fresh account
    /// even the application-data folder may be missing. Existing levels are not errors.
    void create(windows::file::CreateDirectoryStructure& structure) const;
    std::string userConfiguration() const;
    std::string emailProgramList() const;
    std::string trainingData() const;
    std::string guiAssertions() const;
    std::string dllAssertions() const;

    /// A fixed file's path for a program folder (with or without its trailing '/').
    static std::string besideProgram(const std::string& programFolder, const char* relative);

  private:
    std::string _applicationData;
    std::string _version;
};

}  // namespace brindle::yarrowspam
