/*
 * Keeps the protected-program list in memory as a vector. The constructor fills it from the file's
 * key/name string records, and save() writes it back whole. Every lookup goes through _find, which
 * lower-cases the argument and scans the list linearly, so keys match without case. add and remove
 * notify observers after changing the vector. add re-sorts after each entry, so loaded records end
 * up in sort order, not file order.
 */
#include "spamfilter/EmailProgramDatabaseImpl.h"

#include <algorithm>
#include <utility>

#include "support/database/DatabaseReader.h"
#include "support/database/DatabaseWriter.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"
#include "support/util/StringHelper.h"

namespace brindle::yarrowspam {
namespace {

// Plain entries, then entries with an error text, then protected ones; plain ones by descending name.
bool sortsBefore(const EmailProgram& a, const EmailProgram& b) {
    // Protection outranks everything else: when either side is protected, a goes first only if b
    // alone is protected. Two protected entries therefore compare equal and keep their order under
    // the stable sort.
    if (a.isProtected() || b.isProtected()) {
        return b.isProtected() && !a.isProtected();
    }
    // Only reached when neither entry is protected. An error text ranks the same way: a entry
    // without one goes before one that has it.
    if (a.hasError() || b.hasError()) {
        return b.hasError() && !a.hasError();
    }
    // The reversed comparison gives descending, byte-wise name order. For example 'beta' comes
    // before 'Zulu', because lower-case letters have higher byte values.
    return b.getName() < a.getName();
}

[[noreturn]] void raiseAbsentKey(const std::string& key) {
    util::FixedStream<4096> text;
    text << "There is no e-mail program with the key '" << key << "'.";
    throw exceptions::IllegalArgumentException(text.view());
}

}  // namespace

EmailProgramDatabaseImpl::EmailProgramDatabaseImpl(std::string path, io::filesystem::LoadFile& loadFile,
                                                   io::filesystem::SaveFile& saveFile,
                                                   io::filesystem::ExistsFile& existsFile)
    : _path(std::move(path)), _loadFile(loadFile), _saveFile(saveFile), _existsFile(existsFile) {
    _load();
}

EmailProgramDatabaseImpl::~EmailProgramDatabaseImpl() {
    _programs.clear();
}

void EmailProgramDatabaseImpl::_load() {
    if (!_existsFile.exists(_path)) {
        return;
    }
    util::database::DatabaseReader reader(_loadFile.load(_path));
    while (!reader.isAtEnd()) {
        const std::string key = reader.getNextString();
        const std::string name = reader.getNextString();
        // Each record goes through add, so it is lower-cased, sorted and notified. A repeated key
        // trips add's assertion but is still appended.
        add(key, name);
    }
}

void EmailProgramDatabaseImpl::add(const std::string& key, const std::string& name) {
    {
        // The scope limits the iterator to the debug check: a duplicate is reported, not refused.
        const auto i = _find(key);
        DEBUG_ASSERT(i == _programs.end());
    }
    _programs.emplace_back(util::toLowerCase(key), name);
    sort();
    notify();
}

EmailProgram& EmailProgramDatabaseImpl::get(const std::string& key) {
    // Shares the const lookup and casts the result back to non-const, which holds because this
    // overload runs on a non-const object.
    return const_cast<EmailProgram&>(std::as_const(*this).get(key));
}

const EmailProgram& EmailProgramDatabaseImpl::get(const std::string& key) const {
    const auto i = _find(key);
    DEBUG_ASSERT(i != _programs.end());
    // If the assertion handler returns, there is still no entry to refer to, so the lookup raises
    // instead.
    if (i == _programs.end()) {
        raiseAbsentKey(key);
    }
    return *i;
}

void EmailProgramDatabaseImpl::sort() {
    // stable_sort keeps entries that compare equal in their current order, for example two
    // protected ones or two equal names.
    std::stable_sort(_programs.begin(), _programs.end(), sortsBefore);
}

void EmailProgramDatabaseImpl::remove(const std::string& key) {
    const auto i = _find(key);
    DEBUG_ASSERT(i != _programs.end());
    if (i == _programs.end()) {
        return;
    }
    _programs.erase(i);
    notify();
}

bool EmailProgramDatabaseImpl::contains(const std::string& key) const {
    return _find(key) != _programs.end();
}

void EmailProgramDatabaseImpl::save() {
    io::filesystem::Bytes bytes;
    util::database::DatabaseWriter writer(bytes);
    for (const EmailProgram& program : _programs) {
        writer.putString(program.getKey());
        writer.putString(program.getName());
    }
    _saveFile.save(_path, bytes, io::filesystem::SaveFile::kReplace);
}

std::vector<EmailProgram>::iterator EmailProgramDatabaseImpl::_find(const std::string& key) {
    // Turns the const result into a mutable iterator by its offset from the start, so both
    // overloads share one search.
    return _programs.begin() + (std::as_const(*this)._find(key) - _programs.cbegin());
}

std::vector<EmailProgram>::const_iterator EmailProgramDatabaseImpl::_find(const std::string& key) const {
    const std::string lowerKey = util::toLowerCase(key);
    return std::find_if(_programs.begin(), _programs.end(),
                        [&](const EmailProgram& program) { return program.getKey() == lowerKey; });
}

}  // namespace brindle::yarrowspam
