#pragma once

#include <optional>
#include <string>

namespace windows::html {

/// The address file in the runtime folder, <runtime folder>/page-address: the running application's
/// first page address with the token, one line, a private file of the user (PrivateFile). HtmlHost
/// writes it when the page server listens and removes it when it ends; `yarrow open` reads it. Apart
/// from HtmlHost so that a reader does not link the page server. Any thread.
class PageAddressFile {
  public:
    static constexpr const char* kName = "page-address";

    static std::string path(const std::string& runtimeFolder);
    /// Writes `address` as the file's one line; raises PageServerException on failure.
    static void write(const std::string& runtimeFolder, const std::string& address);
    /// The address a running application wrote into `runtimeFolder`; nothing when none runs there (no
    /// file, not a private file of this user, or no http address in it).
    static std::optional<std::string> read(const std::string& runtimeFolder);
};

}  // namespace windows::html
