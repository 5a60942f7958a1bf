#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The SETTINGS opt-in "Protect when started from the menu": the desktop's menu entries of the installed
/// e-mail programs start them through yarrow-run (docs/hook.md). The state is what is on disk, so it
/// survives the application and needs no setting of its own. User-interface thread only.
class MenuProtection {
  public:
    virtual ~MenuProtection();
    /// Whether any menu entry starts an e-mail program through yarrow-run.
    virtual bool isOn() const = 0;
    /// Makes the menu entries of the installed `programs` (executable file names, as in the program
    /// list) start them through yarrow-run; returns how many entries. Failures raise std::exception.
    virtual std::size_t turnOn(const std::vector<std::string>& programs) = 0;
    /// Undoes turnOn. Failures raise std::exception.
    virtual void turnOff() = 0;
};
