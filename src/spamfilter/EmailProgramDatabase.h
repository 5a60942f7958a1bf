#pragma once

#include <string>
#include <vector>

#include "spamfilter/EmailProgram.h"
#include "support/observer/Observable.h"

namespace brindle::yarrowspam {

/// The list of e-mail programs the filter protects, keyed by executable file name. Keys compare
/// case-insensitively: every key argument is lower-cased first. Adding and removing notify the
/// observers; changing an entry's protected flag or error text does not.
class EmailProgramDatabase : public util::observer::Observable {
  public:
    /// The entries in their current order.
    virtual const std::vector<EmailProgram>& programs() const = 0;
    /// Appends a new entry (key lower-cased, not protected, no error), sorts and notifies.
    virtual void add(const std::string& key, const std::string& name) = 0;
    /// The entry of a key that contains() knows; the reference lasts until the next add or remove.
    virtual EmailProgram& get(const std::string& key) = 0;
    virtual const EmailProgram& get(const std::string& key) const = 0;
    /// Plain entries first (greater name first), then those with an error text, then protected ones.
    virtual void sort() = 0;
    /// Removes the entry of a key that contains() knows and notifies.
    virtual void remove(const std::string& key) = 0;
    virtual bool contains(const std::string& key) const = 0;
    /// Writes keys and names, in list order, as the whole file.
    virtual void save() = 0;
};

}  // namespace brindle::yarrowspam
