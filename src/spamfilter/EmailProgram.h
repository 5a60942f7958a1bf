#pragma once

#include <string>

namespace brindle::yarrowspam {

/// One protected e-mail program: its key (the lower-cased executable file name, unique in the list),
/// the name shown to the user, and the guarding outcome of this run (protected, or the last failure
/// text). Only key and name are stored; the outcome starts cleared at every program start.
class EmailProgram {
  public:
    EmailProgram(std::string key, std::string name) : _key(std::move(key)), _name(std::move(name)) {}

    const std::string& getKey() const { return _key; }
    const std::string& getName() const { return _name; }
    bool isProtected() const { return _protected; }
    const std::string& getError() const { return _error; }
    bool hasError() const { return !_error.empty(); }

    /// A new protected state makes any earlier failure text obsolete, so it is cleared.
    void setProtected(bool isProtected) {
        _protected = isProtected;
        _error.clear();
    }
    void setError(const std::string& error) { _error = error; }
    void clearError() { _error.clear(); }

  private:
    std::string _key;
    std::string _name;
    bool _protected = false;
    std::string _error;
};

}  // namespace brindle::yarrowspam
