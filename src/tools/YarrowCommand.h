#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "platform/file/CreateFolderImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "spamfilter/UserFolders.h"
#include "support/config/XMLConfigImpl.h"
#include "support/io/Bytes.h"
#include "tools/YarrowOptions.h"

namespace tools {

/// The `yarrow` command: classifies messages, trains them and describes the training with the
/// application's own engine (Mail, the store's adjusted spam probability, the spam cutoff), on the
/// user's files or on files named by options (docs/yarrow-command.md).
///
/// The user's files are those of the application: the per-user folder of the Version in the program's
/// system/config.cfg. Changing them takes the application's single-instance lock first, so the two
/// never write at once, and is refused while the application holds it. Messages are read whole before
/// anything changes, and training data is replaced in one step, so a failure leaves every file as it
/// was. Output goes to the streams given; one object runs one command line.
class YarrowCommand {
  public:
    static constexpr int kDone = 0;
    static constexpr int kUsage = 1;
    static constexpr int kFailure = 2;

    /// programFolder: where system/ with config.cfg and the templates lies.
    YarrowCommand(std::string programFolder, std::istream& in, std::ostream& out, std::ostream& err);

    /// Runs the arguments after the program name; returns the exit status.
    int run(const std::vector<std::string>& arguments);

  private:
    struct Application {
        std::string productName;
        brindle::yarrowspam::UserFolders folders;
    };

    int _classify(const YarrowOptions& options);
    int _train(const YarrowOptions& options);
    int _info(const YarrowOptions& options);

    /// Product name and per-user folders from system/config.cfg and the environment (read once).
    const Application& _application();
    /// The training data file of the options or the user's.
    std::string _trainingPath(const YarrowOptions& options);
    /// Restores the classifier from the file; a file that is not there gives the classes "good" and
    /// "spam" when missingIsEmpty, else raises the loader's error.
    void _loadTraining(brindle::classifier::ClassifierImpl& classifier, const std::string& path,
                       bool missingIsEmpty);
    std::int32_t _userSensitivity();
    /// Creates the per-user folders and the user configuration as start-up does, when missing.
    void _prepareUserFiles();
    /// The user configuration with TrainedOnGood or TrainedOnSpam raised by count (at most to the largest
    /// value), not yet saved.
    std::unique_ptr<util::config::XMLConfigImpl> _countTraining(const std::string& trainClass,
                                                                std::uint32_t count);
    io::filesystem::Bytes _readMessage(const std::string& name);

    std::string _programFolder;
    std::istream& _in;
    std::ostream& _out;
    std::ostream& _err;
    std::optional<Application> _app;
    io::filesystem::LoadFileImpl _loader;
    io::filesystem::SaveFileImpl _saver;
    io::filesystem::ExistsFileImpl _exists;
    io::filesystem::RemoveFileImpl _remover;
    windows::file::FileFinderImpl _finder;
    windows::file::CreateFolderImpl _createFolder;
};

}  // namespace tools
