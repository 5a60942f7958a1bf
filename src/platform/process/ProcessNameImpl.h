#pragma once

#include <string>

#include "platform/info/OsInfo.h"
#include "platform/process/ProcessName.h"

namespace windows::process {

/// ProcessName over /proc: the executable is the target of the process folder's "exe" link.
///
/// Reading it is allowed for the user's own processes only (and for all of them to root); other users'
/// processes and kernel threads, which have no executable, raise exceptions::ProcessNameException with
/// the system's text. A program whose executable was replaced or deleted while it runs (an update) is
/// shown by the kernel with " (deleted)" behind the path; that mark is removed, so the program keeps its
/// name. The OsInfo only chooses the wording of the failure text. Keeps no state; main thread.
class ProcessNameImpl : public ProcessName {
  public:
    static constexpr const char* kQueryFailedText =
        "_queryFullProcessImageName failed while trying to get a process full path. ";
    static constexpr const char* kModuleFailedText =
        "_getModuleFileNameEx failed while trying to get a process full path. ";

    explicit ProcessNameImpl(const info::OsInfo& osInfo) : _osInfo(osInfo) {}

    std::string fullPath(const ProcessHandle& process) override;

    /// The path the kernel reports, without its " (deleted)" mark.
    static std::string normalise(std::string path);

  private:
    const info::OsInfo& _osInfo;
};

}  // namespace windows::process
