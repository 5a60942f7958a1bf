/*
 * Builds every per-user path by string concatenation from the stored application-data folder and
 * version, each one extending perUserFolder. Only create touches the disk, through the structure
 * it is given.
 */
#include "spamfilter/UserFolders.h"

namespace brindle::yarrowspam {

UserFolders::UserFolders(const std::string& applicationDataFolder, const std::string& version)
    : _applicationData(applicationDataFolder), _version(version) {
    // Trailing slashes are stripped but a lone "/" is kept: "/data//" becomes "/data", and "/"
    // stays "/".
    while (_applicationData.size() > 1 && _applicationData.back() == '/') {
        _applicationData.pop_back();
    }
}

void UserFolders::create(windows::file::CreateDirectoryStructure& structure) const {
    for (const std::string& folder : {trainingFolder(), systemFolder(), logFolder()}) {
        // substr(1) drops the leading '/', because the path is created relative to the root "/";
        // for example "/a/b/training" becomes "a/b/training".
        structure.create("/", folder.substr(1));
    }
}

std::string UserFolders::perUserSuffix() const {
    return std::string("/") + kVendorFolder + "/" + kProductFolderPrefix + _version;
}

std::string UserFolders::vendorFolder() const {
    return _applicationData + "/" + kVendorFolder;
}

std::string UserFolders::perUserFolder() const {
    return _applicationData + perUserSuffix();
}

std::string UserFolders::trainingFolder() const {
    return perUserFolder() + "/training";
}

std::string UserFolders::systemFolder() const {
    return perUserFolder() + "/system";
}

std::string UserFolders::logFolder() const {
    return perUserFolder() + "/log";
}

std::string UserFolders::userConfiguration() const {
    return systemFolder() + "/defaultuserconfig.cfg";
}

std::string UserFolders::emailProgramList() const {
    return systemFolder() + "/emailprograms.dat";
}

std::string UserFolders::trainingData() const {
    return systemFolder() + "/training.dat";
}

std::string UserFolders::guiAssertions() const {
    return logFolder() + "/guiassertions.txt";
}

std::string UserFolders::dllAssertions() const {
    return logFolder() + "/dllassertions.txt";
}

std::string UserFolders::besideProgram(const std::string& programFolder, const char* relative) {
    if (programFolder.empty()) {
        // An empty program folder gives the relative path unchanged, resolved against the current
        // folder.
        return relative;
    }
    // A '/' is added only when the folder does not already end in one, so "/opt/x/" and "/opt/x"
    // give the same path.
    return programFolder + (programFolder.back() == '/' ? "" : "/") + relative;
}

}  // namespace brindle::yarrowspam
