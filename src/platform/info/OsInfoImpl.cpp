/*
 * Answers OsInfo's questions for Linux from uname() and an os-release file, reading both again on
 * each call. name joins the kernel name and release with the PRETTY_NAME that _distribution finds
 * in the first readable os-release path. majorVersion and minorVersion parse the kernel release
 * through kernelVersionOf, and isNative64 matches the machine name against a fixed list. The
 * static helpers take plain text, so tests can feed them directly.
 */
#include "platform/info/OsInfoImpl.h"

#include <sys/utsname.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"
#include "support/util/FixedStream.h"

namespace windows::info {
namespace {

struct utsname readUname() {
    struct utsname system {};
    // A failing uname() raises CouldNotGetWindowsVersion with errno, so callers never see an
    // unfilled struct.
    if (uname(&system) != 0) {
        exceptions::raiseSystemError<exceptions::CouldNotGetWindowsVersion>(errno,
                                                                            OsInfoImpl::kVersionErrorText);
    }
    return system;
}

// os-release values follow shell quoting: "..." with backslash escapes, '...' literal, or bare.
std::string unquote(std::string value) {
    // Trailing blanks and a carriage return are trimmed first, so a CRLF file still ends in its
    // closing quote.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
        value.pop_back();
    }
    // Single-quoted content is taken literally, with no escapes.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return value.substr(1, value.size() - 2);
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string plain;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            // A backslash is dropped and the next character kept, so \"hi\" becomes "hi". A
            // backslash just before the closing quote is kept as is.
            if (value[i] == '\\' && i + 2 < value.size()) {
                ++i;
            }
            plain += value[i];
        }
        return plain;
    }
    // A bare value is returned as it is after trimming.
    return value;
}

}  // namespace

OsInfoImpl::OsInfoImpl() : OsInfoImpl(std::vector<std::string>{"/etc/os-release", "/usr/lib/os-release"}) {}

OsInfoImpl::OsInfoImpl(std::vector<std::string> osReleasePaths)
    : _osReleasePaths(std::move(osReleasePaths)) {}

std::string OsInfoImpl::prettyNameOf(const std::string& osReleaseText) {
    static constexpr std::string_view kKey = "PRETTY_NAME=";
    std::istringstream lines(osReleaseText);
    std::string line;
    while (std::getline(lines, line)) {
        // The first line starting with the key wins. The match is from column 0, so XPRETTY_NAME=
        // is not taken.
        if (line.starts_with(kKey)) {
            return unquote(line.substr(kKey.size()));
        }
    }
    return {};
}

void OsInfoImpl::kernelVersionOf(const std::string& release, unsigned& major, unsigned& minor) {
    // Both outputs are zeroed first, so text without leading digits gives 0.0.
    major = 0;
    minor = 0;
    std::size_t i = 0;
    // The digits accumulate up to the first non-digit: "6.8.0-45-generic" gives major 6, then
    // after the dot minor 8, and stops at the second dot.
    for (; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i) {
        major = major * 10 + static_cast<unsigned>(release[i] - '0');
    }
    if (i < release.size() && release[i] == '.') {
        for (++i; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i) {
            minor = minor * 10 + static_cast<unsigned>(release[i] - '0');
        }
    }
}

bool OsInfoImpl::is64BitMachine(const std::string& machine) {
    static constexpr std::string_view kMachines[] = {
        "x86_64",  "aarch64", "aarch64_be", "arm64", "ppc64", "ppc64le",     "s390x",
        "riscv64", "mips64",  "sparc64",    "alpha", "ia64",  "loongarch64", "parisc64"};
    for (const std::string_view known : kMachines) {
        // The comparison is exact, so a name like "x86_64x" is not 64-bit.
        if (machine == known) {
            return true;
        }
    }
    return false;
}

std::string OsInfoImpl::_distribution() const {
    // The first file that opens decides, even when it has no PRETTY_NAME; later paths are then not
    // tried.
    for (const std::string& path : _osReleasePaths) {
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            return prettyNameOf(text.str());
        }
    }
    return {};
}

std::string OsInfoImpl::name() const {
    const struct utsname system = readUname();
    util::FixedStream<512> text;
    text << system.sysname << " " << system.release;
    const std::string distribution = _distribution();
    if (!distribution.empty()) {
        text << " (" << distribution << ")";
    }
    return text.string();
}

bool OsInfoImpl::isNative64() const {
    return is64BitMachine(readUname().machine);
}

void OsInfoImpl::servicePack(unsigned& major, unsigned& minor) const {
    // There are no service packs on Linux: always 0.0.
    major = 0;
    minor = 0;
}

unsigned OsInfoImpl::majorVersion() const {
    unsigned major = 0;
    unsigned minor = 0;
    kernelVersionOf(readUname().release, major, minor);
    return major;
}

unsigned OsInfoImpl::minorVersion() const {
    unsigned major = 0;
    unsigned minor = 0;
    kernelVersionOf(readUname().release, major, minor);
    return minor;
}

std::string shortOsName(const OsInfo& info) {
    util::FixedStream<128> text;
    text << "Linux " << static_cast<std::uint32_t>(info.majorVersion()) << "."
         << static_cast<std::uint32_t>(info.minorVersion());
    return text.string();
}

}  // namespace windows::info
