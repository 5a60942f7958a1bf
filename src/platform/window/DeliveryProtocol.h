#pragma once

// The mail delivery rendezvous between the interceptor (filter.so) and the application, defined once
// (docs/delivery-protocol.md): where the socket is, what it is called, the frame and its answer, and the
// limits. Header-only and standard C++ only, so that filter.so includes it without linking anything of
// the application; the application's RuntimeFolder, CopyDataFrame, CopyDataClient and CopyDataServer
// and the interceptor's VerdictClient all take these rules from here. The checks that need the system
// (does the session folder exist, whose is it) stay with the callers, which hand the answers in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/io/LittleEndian.h"

namespace windows::window::delivery {

// ---- Where the socket is ----------------------------------------------------------------------------

/// The folder of the rendezvous files inside the runtime folder, and the stem of the fallback folder.
inline constexpr std::string_view kFolderName = "yarrowspamfilter";
/// The parent of the users' session runtime folders, named by uid.
inline constexpr std::string_view kSessionFolders = "/run/user";
/// The parent of the last-resort folder kFallbackParent/yarrowspamfilter-<uid>.
inline constexpr std::string_view kFallbackParent = "/tmp";
/// What ends the name of every window's socket; clients look for it.
inline constexpr std::string_view kSocketSuffix = ".sock";
/// The mode of the rendezvous folder; a folder with any of the other bits is not private.
inline constexpr std::uint32_t kFolderMode = 0700;
/// The mode of a window's socket file.
inline constexpr std::uint32_t kSocketMode = 0600;

/// Whether a value of XDG_RUNTIME_DIR counts: the XDG base directory rules ignore unset, empty and
/// relative values.
constexpr bool isRuntimeDirValue(std::optional<std::string_view> value) {
    return value && !value->empty() && value->front() == '/';
}

/// kSessionFolders/<uid>, or the same below `sessionFolders`.
inline std::string sessionFolder(std::uint32_t uid, std::string_view sessionFolders = kSessionFolders) {
    return std::string(sessionFolders) + "/" + std::to_string(uid);
}

/// Whether a folder, as lstat describes it, is private to `uid`: a real directory (not a link) of that
/// user with no rights for group or others. `mode` is st_mode.
constexpr bool isPrivateFolder(bool isDirectory, std::uint32_t owner, std::uint32_t mode, std::uint32_t uid) {
    return isDirectory && owner == uid && (mode & 077) == 0;
}

/// What the folder rule decides on.
struct FolderRuleInputs {
    std::optional<std::string_view> xdgRuntimeDir;  ///< XDG_RUNTIME_DIR; nothing when unset
    std::uint32_t uid = 0;                          ///< the user of the process
    bool sessionFolderIsPrivate = false;  ///< isPrivateFolder for sessionFolder(uid, sessionFolders)
    std::string_view sessionFolders = kSessionFolders;
    std::string_view fallbackParent = kFallbackParent;
};

/// The rendezvous folder: $XDG_RUNTIME_DIR/yarrowspamfilter (trailing slashes of the value dropped);
/// without a usable XDG_RUNTIME_DIR (cron, a plain ssh session) the user's session folder
/// /run/user/<uid>/yarrowspamfilter when it is private, so that such a process meets the desktop's
/// application; else /tmp/yarrowspamfilter-<uid>.
inline std::string runtimeFolder(const FolderRuleInputs& in) {
    std::string base;
    if (isRuntimeDirValue(in.xdgRuntimeDir)) {
        base = *in.xdgRuntimeDir;
    } else if (in.sessionFolderIsPrivate) {
        base = sessionFolder(in.uid, in.sessionFolders);
    } else {
        return std::string(in.fallbackParent) + "/" + std::string(kFolderName) + "-" + std::to_string(in.uid);
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + (base == "/" ? "" : "/") + std::string(kFolderName);
}

/// "<window handle in decimal>.sock".
inline std::string socketName(std::uint64_t windowHandle) {
    return std::to_string(windowHandle) + std::string(kSocketSuffix);
}

/// The window handle a socket file is named after: decimal digits (at most 19, as socketName writes
/// every handle the event layer makes) and ".sock"; nothing for any other name.
inline std::optional<std::uint64_t> windowOfSocketName(std::string_view name) {
    if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(0, name.size() - kSocketSuffix.size());
    if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t handle = 0;
    for (const char digit : digits) {
        handle = handle * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return handle;
}

/// folder/socketName(windowHandle).
inline std::string socketPath(const std::string& folder, std::uint64_t windowHandle) {
    return folder + "/" + socketName(windowHandle);
}

// ---- Frames -----------------------------------------------------------------------------------------

/// The payload kind of a retrieved message (dwData), the only kind defined.
inline constexpr std::uint64_t kMailKind = 0;
/// The application's answers to mail; any other answer means it could not process the message.
inline constexpr std::int64_t kSpamAnswer = 2;
inline constexpr std::int64_t kGoodAnswer = 1;

/// A frame is dwData (u64 LE), cbData (u32 LE) and cbData payload bytes; the answer is the window
/// procedure's LRESULT (i64 LE).
struct Frame {
    static constexpr std::size_t kHeaderSize = 12;
    static constexpr std::size_t kReplySize = 8;
    /// Frames announcing more payload than this are refused unread.
    static constexpr std::uint32_t kMaxPayload = 64u * 1024 * 1024;

    using HeaderBytes = std::array<unsigned char, kHeaderSize>;
    using ReplyBytes = std::array<unsigned char, kReplySize>;

    struct Header {
        std::uint64_t dwData = 0;
        std::uint32_t cbData = 0;
    };

    static constexpr HeaderBytes encodeHeader(const Header& header) {
        HeaderBytes bytes{};
        io::storeLittleEndian(bytes.data(), header.dwData);
        io::storeLittleEndian(bytes.data() + 8, header.cbData);
        return bytes;
    }
    static constexpr Header decodeHeader(const HeaderBytes& bytes) {
        return {io::loadLittleEndian<std::uint64_t>(bytes.data()),
                io::loadLittleEndian<std::uint32_t>(bytes.data() + 8)};
    }
    static constexpr ReplyBytes encodeReply(std::int64_t result) {
        ReplyBytes bytes{};
        io::storeLittleEndian(bytes.data(), result);
        return bytes;
    }
    static constexpr std::int64_t decodeReply(const ReplyBytes& bytes) {
        return io::loadLittleEndian<std::int64_t>(bytes.data());
    }
};

}  // namespace windows::window::delivery
