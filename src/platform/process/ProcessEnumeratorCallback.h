#pragma once

#include <cstdint>

namespace windows::process {

/// Told of each process id an enumeration finds.
class ProcessEnumeratorCallback {
  public:
    virtual ~ProcessEnumeratorCallback() = default;
    /// True goes on with the next id, false ends the enumeration.
    virtual bool onProcess(std::uint32_t processId) = 0;
};

}  // namespace windows::process
