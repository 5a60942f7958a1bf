#pragma once

#include <string>
#include <vector>

#include "spamfilter/EmailProgramDatabase.h"
#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"
#include "support/io/SaveFile.h"

namespace brindle::yarrowspam {

/// EmailProgramDatabase kept in a file of key/name string records (docs/formats/emailprograms.md).
///
/// The constructor loads the file when it exists (a missing file is an empty list; nothing is created
/// until save()); a corrupt file raises exceptions::DatabaseReaderException and file failures the file
/// layer's exceptions. Nothing is saved implicitly: the observer (the main window) saves on every
/// notification. A violated precondition (get or remove of an absent key) is reported as an assertion;
/// remove then changes nothing and get raises exceptions::IllegalArgumentException.
///
/// Holds references to the file objects, which must outlive it. Main thread only.
class EmailProgramDatabaseImpl : public EmailProgramDatabase {
  public:
    EmailProgramDatabaseImpl(std::string path, io::filesystem::LoadFile& loadFile,
                             io::filesystem::SaveFile& saveFile, io::filesystem::ExistsFile& existsFile);
    ~EmailProgramDatabaseImpl() override;
    EmailProgramDatabaseImpl(const EmailProgramDatabaseImpl&) = delete;
    EmailProgramDatabaseImpl& operator=(const EmailProgramDatabaseImpl&) = delete;

    const std::vector<EmailProgram>& programs() const override { return _programs; }
    void add(const std::string& key, const std::string& name) override;
    EmailProgram& get(const std::string& key) override;
    const EmailProgram& get(const std::string& key) const override;
    void sort() override;
    void remove(const std::string& key) override;
    bool contains(const std::string& key) const override;
    void save() override;

  private:
    std::vector<EmailProgram>::iterator _find(const std::string& key);
    std::vector<EmailProgram>::const_iterator _find(const std::string& key) const;
    void _load();

    std::string _path;
    io::filesystem::LoadFile& _loadFile;
    io::filesystem::SaveFile& _saveFile;
    io::filesystem::ExistsFile& _existsFile;
    std::vector<EmailProgram> _programs;
};

}  // namespace brindle::yarrowspam
