#pragma once

#include <optional>
#include <string>

namespace windows::html {

/// The page host's files in the runtime folder that carry the run's token: the address for
/// `yarrow open --print-url` and the page the browser is sent to. Written 0600 in one step (a
/// temporary file renamed over the old one), so no other user and no half-written file is ever read.
class PrivateFile {
  public:
    /// Writes `text` to `path`; raises PageServerException on failure.
    static void write(const std::string& path, const std::string& text);
    /// The file's text; nothing when it does not exist or is not a private file of this user.
    static std::optional<std::string> read(const std::string& path);
};

}  // namespace windows::html
