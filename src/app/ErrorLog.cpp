/*
 * Gathers the two assertion logs and turns one log text into the page that shows it. exists and
 * read look at the same two paths, the application's log first. html is static and works on
 * whatever text it is given, so a caller reads the log first and then renders it.
 */
#include "app/ErrorLog.h"

#include <utility>

#include "platform/html/EscapeHtml.h"
#include "support/util/FixedStream.h"
#include "support/util/StringHelper.h"

ErrorLog::ErrorLog(io::filesystem::LoadFile& loader, io::filesystem::ExistsFile& exists,
                   std::string guiAssertionsPath, std::string dllAssertionsPath)
    : _loader(loader),
      _exists(exists),
      _guiAssertionsPath(std::move(guiAssertionsPath)),
      _dllAssertionsPath(std::move(dllAssertionsPath)) {}

bool ErrorLog::exists() {
    return _exists.exists(_guiAssertionsPath) || _exists.exists(_dllAssertionsPath);
}

std::string ErrorLog::read() {
    std::string log;
    // The order is fixed, with the gui log first. A missing file is skipped, and with both missing
    // the result is empty.
    for (const std::string* path : {&_guiAssertionsPath, &_dllAssertionsPath}) {
        if (_exists.exists(*path)) {
            const io::filesystem::Bytes bytes = _loader.load(*path);
            log.append(bytes.begin(), bytes.end());
        }
    }
    return log;
}

std::string ErrorLog::html(const std::string& log, const windows::info::OsInfo& osInfo,
                           const std::string& contactEmail, const std::string& productName,
                           const std::string& version) {
    // Escaped before the line breaks are added, so the inserted <br/> tags are the only markup the
    // log brings.
    std::string assertions = windows::html::escapeHtml(log);
    util::replaceAll(assertions, "\n", "\n<br/>");
    unsigned major = osInfo.majorVersion();
    unsigned minor = osInfo.minorVersion();
    // The log alone can be longer than any fixed buffer; only the head goes through one.
    util::FixedStream<4096> head;
    // Every string from outside goes through escapeHtml, and the two version numbers are streamed
    // as numbers.
    head << "<h2>Error log</h2>This log will reveal possible bugs in Yarrow Spam Filter. To help me out to "
            "fix "
            "those bugs, please <a href=\"mailto:"
         << windows::html::escapeHtml(contactEmail)
         << "\">email me</a> this log file (copy and paste it into email). Many thanks!!!<h3>System "
            "Information</h3>"
         << windows::html::escapeHtml(osInfo.name()) << " version " << major << "." << minor << " "
         << windows::html::escapeHtml(osInfo.servicePackText())
         << " Native 64-bit OS: " << (osInfo.isNative64() ? "Yes" : "No") << "<br />"
         << windows::html::escapeHtml(productName) << " v" << windows::html::escapeHtml(version)
         << "<h3>Assertions</h3>";
    // The log is appended after the fixed buffer, so its length is not bounded by the 4096.
    return head.string() + assertions;
}
