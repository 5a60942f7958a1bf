#pragma once

#include <string>

namespace windows::info {

/// Questions about the running operating system, asked by start-up (refuse foreign systems), process
/// discovery (access rights and path lookup) and the main window's error log.
///
/// The version tests name the releases of the system family the program was first written for. On
/// Linux the family check isNt() holds (the program runs), and no release test is true, so every caller
/// takes its plain, most recent branch. Stateless; any thread.
class OsInfo {
  public:
    virtual ~OsInfo() = default;

    virtual bool isWindows95() const = 0;
    virtual bool isWindows98() const = 0;
    virtual bool isWindowsMe() const = 0;
    virtual bool isNt() const = 0;
    virtual bool isNt3() const = 0;
    virtual bool isNt4() const = 0;
    virtual bool isNt5() const = 0;
    virtual bool isWindows2000() const = 0;
    virtual bool isWindowsXp() const = 0;
    virtual bool isWindows2003() const = 0;
    virtual bool isWindowsVista() const = 0;
    virtual bool isWindows2008() const = 0;
    virtual bool isWindows7() const = 0;

    /// A readable name of the system, for the error log.
    virtual std::string name() const = 0;
    /// True when the system itself is 64-bit, whatever this program was built for.
    virtual bool isNative64() const = 0;
    virtual void servicePack(unsigned& major, unsigned& minor) const = 0;
    virtual std::string servicePackText() const = 0;
    virtual unsigned majorVersion() const = 0;
    virtual unsigned minorVersion() const = 0;
};

}  // namespace windows::info
