#pragma once

#include <string>
#include <vector>

#include "platform/info/OsInfo.h"

namespace windows::info {

/// OsInfo of the running Linux system, read afresh on every query from uname() and os-release.
///
/// name() is "Linux <kernel release> (<distribution>)", the distribution being os-release's PRETTY_NAME
/// (left out when no os-release file can be read); the version numbers are the kernel's major and minor
/// numbers; there are no service packs (0.0, empty text). A failing uname() raises
/// exceptions::CouldNotGetWindowsVersion. Stateless apart from the os-release paths; any thread.
class OsInfoImpl : public OsInfo {
  public:
    static constexpr const char* kVersionErrorText = "Couldn't get the windows version.\n";

    /// Reads /etc/os-release, or /usr/lib/os-release when that is missing.
    OsInfoImpl();
    /// Reads the first of these os-release files that can be opened.
    explicit OsInfoImpl(std::vector<std::string> osReleasePaths);

    bool isWindows95() const override { return false; }
    bool isWindows98() const override { return false; }
    bool isWindowsMe() const override { return false; }
    bool isNt() const override { return true; }
    bool isNt3() const override { return false; }
    bool isNt4() const override { return false; }
    bool isNt5() const override { return false; }
    bool isWindows2000() const override { return false; }
    bool isWindowsXp() const override { return false; }
    bool isWindows2003() const override { return false; }
    bool isWindowsVista() const override { return false; }
    bool isWindows2008() const override { return false; }
    bool isWindows7() const override { return false; }

    std::string name() const override;
    bool isNative64() const override;
    void servicePack(unsigned& major, unsigned& minor) const override;
    std::string servicePackText() const override { return {}; }
    unsigned majorVersion() const override;
    unsigned minorVersion() const override;

    /// The unquoted value of PRETTY_NAME in os-release text; empty when it has none.
    static std::string prettyNameOf(const std::string& osReleaseText);
    /// The first and second dot-separated numbers of a kernel release text ("6.8.0-45-generic": 6, 8).
    static void kernelVersionOf(const std::string& release, unsigned& major, unsigned& minor);
    /// Whether a machine name of uname() is a 64-bit architecture.
    static bool is64BitMachine(const std::string& machine);

  private:
    std::string _distribution() const;

    std::vector<std::string> _osReleasePaths;
};

/// A short system name for one-line messages (the tray icon's error text): "Linux <major>.<minor>".
std::string shortOsName(const OsInfo& info);

}  // namespace windows::info
