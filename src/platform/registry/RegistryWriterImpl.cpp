/*
 * Stores and removes the desktop-entry files that stand for registry values, in the folder behind
 * the key's handle. setString builds the file text with entryText and writes it to a temporary
 * file named after the value and the process id. It then flushes that file to disk and renames it
 * over the value's file, so a reader sees either the old entry or the new one. deleteValue unlinks
 * the value's file. Both turn the errno of the first failing step into a RegistryException kind
 * that carries the value's path and the system's error text.
 */
#include "platform/registry/RegistryWriterImpl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/registry/DesktopEntryValue.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::registry {
namespace {

// EACCES and EPERM both count as access denied, so either one gives RegistryAccessDeniedException
// rather than the generic kind.
bool accessDenied(int code) {
    return code == EACCES || code == EPERM;
}

// Loops because write may store fewer bytes than asked. A call interrupted by a signal (EINTR) is
// retried; any other failure returns false and leaves errno for the caller to read.
bool writeAll(int file, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(file, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

// Name and Exec go through DesktopEntryValue::escape, so the value name and data stay within their
// own key=value lines. The entry is written as enabled, so the reader does not treat it as
// switched off.
std::string RegistryWriterImpl::entryText(std::string_view valueName, std::string_view data) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           DesktopEntryValue::escape(valueName) +
           "\n"
           "Exec=" +
           DesktopEntryValue::escape(data) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void RegistryWriterImpl::setString(std::string_view valueName, std::string_view data) {
    const std::string file = RegistryKeyImpl::valueFile(valueName);
    // The leading dot hides the temporary file, and the process id keeps two processes writing the
    // same value from sharing one. For a value file F in process 123, the temporary file is
    // .F.123.tmp.
    const std::string temporary = "." + file + "." + std::to_string(::getpid()) + ".tmp";
    const std::string text = entryText(valueName, data);
    int code = 0;
    const int out =
        ::openat(_key.handle(), temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        code = errno;
    } else {
        // fsync makes the new content durable before it replaces the old file. code keeps only the
        // first errno, which is why the close check below does not overwrite an earlier failure.
        if (!writeAll(out, text) || ::fsync(out) != 0) {
            code = errno;
        }
        if (::close(out) != 0 && code == 0) {
            code = errno;
        }
        // The rename runs only after a clean write, fsync and close. Both names lie under the same
        // folder handle, so the old file is replaced in one step.
        if (code == 0 && ::renameat(_key.handle(), temporary.c_str(), _key.handle(), file.c_str()) != 0) {
            code = errno;
        }
        // Any failure after the temporary file was created removes it, so no .tmp file is left in
        // the key's folder.
        if (code != 0) {
            ::unlinkat(_key.handle(), temporary.c_str(), 0);
        }
    }
    if (code == 0) {
        return;
    }
    const std::string entry = _key.valuePath(valueName);
    if (accessDenied(code)) {
        throw exceptions::RegistryAccessDeniedException(std::string(kSetAccessDenied) + entry + "'\n\n" +
                                                        exceptions::systemErrorText(code));
    }
    throw exceptions::RegistryExceptionImpl(std::string(kSetFailed) + entry + "'\n\n" +
                                            exceptions::systemErrorText(code));
}

void RegistryWriterImpl::deleteValue(std::string_view valueName) {
    const std::string file = RegistryKeyImpl::valueFile(valueName);
    // Success returns at once. A file that is already gone is not taken as success: ENOENT becomes
    // RegistryValueNotFoundException below.
    if (::unlinkat(_key.handle(), file.c_str(), 0) == 0) {
        return;
    }
    const int code = errno;
    const std::string entry = _key.valuePath(valueName);
    if (accessDenied(code)) {
        throw exceptions::RegistryAccessDeniedException(
            std::string(kDeleteAccessDenied) + file + kDeleteAccessDeniedMiddle + _key.fullName() +
            "' registry key.\n\n" + exceptions::systemErrorText(code));
    }
    if (code == ENOENT) {
        throw exceptions::RegistryValueNotFoundException(std::string(kDeleteNotFound) + entry + "'\n\n" +
                                                         exceptions::systemErrorText(code));
    }
    throw exceptions::RegistryExceptionImpl(std::string(kDeleteFailed) + entry + "'\n\n" +
                                            exceptions::systemErrorText(code));
}

}  // namespace windows::registry
