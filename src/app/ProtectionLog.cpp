#include "app/ProtectionLog.h"

void ProtectionLog::record(const std::vector<brindle::yarrowspam::EmailProgram>& programs) {
    std::vector<std::string> names;
    for (const brindle::yarrowspam::EmailProgram& program : programs) {
        if (program.isProtected()) {
            names.push_back(program.getName());
        }
    }
    if (names == _protected) {
        return;
    }
    _protected = std::move(names);
    std::string line = kPrefix;
    if (_protected.empty()) {
        line += kNone;
    }
    for (std::size_t i = 0; i < _protected.size(); ++i) {
        line += (i == 0 ? "" : ", ") + _protected[i];
    }
    // One write per line with a flush, so a journal or a reader of a pipe sees whole lines at once.
    _out << line << ".\n" << std::flush;
}
