#pragma once

// Test helper: a plain client connection to a delivery socket, for frames that CopyDataClient would
// never send (cut short, oversized, several at once). Blocking; use it off the loop's thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/Messages.h"

namespace windows::window::testing {

class RawConnection {
  public:
    explicit RawConnection(const std::string& path);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    static std::string frame(std::uint64_t dwData, const std::string& payload);
    static std::string header(std::uint64_t dwData, std::uint32_t cbData);

    void send(const std::string& bytes);
    /// Ends this side's writing: the server sees the end of the stream.
    void finishWriting();
    /// The next answer, or nothing when the server closed the connection instead (or after 20 s).
    std::optional<LRESULT> readAnswer();

  private:
    int _fd = -1;
};

}  // namespace windows::window::testing
