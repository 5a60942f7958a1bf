#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "spamfilter/UserFolders.h"
#include "support/config/XMLConfigImpl.h"
#include "support/io/Bytes.h"
#include "support/io/CreateDirectoryStructure.h"
#include "support/io/ExistsFile.h"
#include "support/io/FileFinder.h"
#include "support/io/LoadFile.h"
#include "support/io/OpenFile.h"
#include "support/io/RemoveFile.h"
#include "support/io/SaveFile.h"
#include "tools/YarrowOptions.h"

namespace tools {

/// The `yarrow` command: classifies messages, trains them and describes the training with the
/// application's own engine (Mail, the store's adjusted spam probability, the spam cutoff), on the
/// user's files or on files named by options (docs/yarrow-command.md).
///
/// The user's files are those of the application: the per-user folder of the Version in the program's
/// system/config.cfg. Changing them takes the application's single-instance lock first, so the two
/// never write at once, and is refused while the application holds it. Messages are read whole before
/// anything changes, training data is replaced in one step, and training data whose count of trained
/// messages cannot be saved is put back, so a failure leaves every file as it was. Every file is reached
/// through the file objects given (Files). Output goes to the streams given; one object runs one command
/// line.
class YarrowCommand {
  public:
    static constexpr int kDone = 0;
    static constexpr int kUsage = 1;
    static constexpr int kFailure = 2;
    /// train was cancelled (Control+C); what was trained until then is kept.
    static constexpr int kCancelled = 130;
    /// Written before the failure's own text when training data could not be put back after a failure.
    static constexpr const char* kNotPutBack =
        "The training data was changed but the count of trained messages was not, and the training data "
        "could not be put back: ";

    /// The file objects the command works through; yarrow_main gives the real ones. Referenced, not
    /// owned; they outlive the command.
    struct Files {
        io::filesystem::LoadFile& loader;
        io::filesystem::SaveFile& saver;
        io::filesystem::ExistsFile& exists;
        io::filesystem::RemoveFile& remover;
        windows::file::FileFinder& finder;
        windows::file::CreateDirectoryStructure& createStructure;
        /// Reads the training data straight into the classifier, and mailboxes a window at a time.
        io::filesystem::OpenFile& opener;
    };

    /// programFolder: where system/ with config.cfg and the templates lies.
    YarrowCommand(std::string programFolder, const Files& files, std::istream& in, std::ostream& out,
                  std::ostream& err);

    /// How train shows its progress on the error stream (rewritten in place on a terminal, sparse lines
    /// otherwise) and learns that the user wants it to stop: cancelRequested is asked after each
    /// message. Without this call there is no progress line and no cancelling.
    void setProgress(bool errorIsTerminal, std::function<bool()> cancelRequested);

    /// Runs the arguments after the program name; returns the exit status.
    int run(std::vector<std::string> arguments);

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
    /// Restores the classifier from the file and, with keepBytes, returns the file's bytes (without, the
    /// file is read straight into the classifier and nullopt returned); a file that is not there gives the
    /// classes "good" and "spam" and nullopt when missingIsEmpty, else raises the loader's error.
    std::optional<io::filesystem::Bytes> _loadTraining(brindle::classifier::ClassifierImpl& classifier,
                                                       const std::string& path, bool missingIsEmpty,
                                                       bool keepBytes = false);
    /// Writes the training data as it was before (nullopt: there was none) after a failure; a failure
    /// here is written to the error stream (kNotPutBack), the first failure is the one that counts.
    void _putBack(const std::string& path, const std::optional<io::filesystem::Bytes>& previous);
    std::int32_t _userSensitivity();
    /// Creates the per-user folders and the user configuration as start-up does, when missing.
    void _prepareUserFiles();
    /// The user configuration, read (not yet changed) so that the count can be raised after training.
    std::unique_ptr<util::config::XMLConfigImpl> _userSettings();
    /// Raises TrainedOnGood or TrainedOnSpam by count (at most to the largest value), not yet saved.
    static void _countTraining(util::config::XMLConfigImpl& settings, const std::string& trainClass,
                               std::uint64_t count);
    io::filesystem::Bytes _readMessage(const std::string& name);

    std::string _programFolder;
    std::istream& _in;
    std::ostream& _out;
    std::ostream& _err;
    Files _files;
    std::optional<Application> _app;
    bool _errorIsTerminal = false;
    std::function<bool()> _cancelRequested;
};

}  // namespace tools
