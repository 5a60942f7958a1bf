/*
 * Turns a command line into one action. send and open go to their own command objects; classify,
 * train, info and help are parsed by YarrowOptions and chosen in a switch. A bad command line ends
 * at kUsage, and any later exception ends at kFailure. The classifier commands share three steps:
 * resolve the training path (the option's, or the per-user file named by the lazily read program
 * configuration), restore a ClassifierImpl from it, and report classifier callbacks on the error
 * stream. train takes the single-instance lock for the user's files and checks the settings before
 * loading. It writes the training data once, then raises and saves the trained count, putting the
 * old data back if that save fails.
 */
#include "tools/YarrowCommand.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <utility>

#include "classifier/CallbackFactory.h"
#include "classifier/DefaultCallback.h"
#include "platform/shell/ApplicationDataFolder.h"
#include "platform/window/NamedMutexImpl.h"
#include "platform/window/RuntimeFolder.h"
#include "spamfilter/Mail.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/MailboxReader.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/config/SettingsKeys.h"
#include "support/config/XMLConfigImpl.h"
#include "support/encryption/ConfigurationKey.h"
#include "support/encryption/CryptoLoadFileImpl.h"
#include "support/encryption/CryptoSaveFileImpl.h"
#include "support/encryption/TEAStreamCipherImpl.h"
#include "support/exceptions/Exceptions.h"
#include "support/interaction/ExceptionReporter.h"
#include "tools/MailboxTraining.h"
#include "tools/OpenCommand.h"
#include "tools/SendCommand.h"

namespace tools {
namespace {

using brindle::classifier::ClassifierImpl;
using brindle::yarrowspam::Mail;
using brindle::yarrowspam::UserFolders;
namespace keys = util::config::keys;

// These are the two class names every training data file must hold; a missing user file starts
// with exactly these two, empty.
constexpr const char* kGood = "good";
constexpr const char* kSpam = "spam";

/// The classifier's failed checks go to the error stream, never between the results.
class StreamCallbackFactory : public brindle::classifier::CallbackFactory {
  public:
    explicit StreamCallbackFactory(std::ostream& out) : _out(out) {}
    // Builds a new DefaultCallback for each request, each writing to the one stream given, which
    // is the error stream in every use here.
    std::unique_ptr<brindle::classifier::Callback> createCallback() override {
        return std::make_unique<brindle::classifier::DefaultCallback>(_out);
    }

  private:
    std::ostream& _out;
};

/// The store's reports (none are expected from getSpamProbability) as lines on the error stream.
class StreamReporter : public util::interaction::ExceptionReporter {
  public:
    explicit StreamReporter(std::ostream& out) : _out(out) {}
    // Each kind of report becomes one line with the same "yarrow: " prefix as the command's own
    // errors.
    void reportError(const std::string& text) override { _out << "yarrow: " << text << "\n"; }
    void reportSuccess(const std::string& text) override { _out << "yarrow: " << text << "\n"; }
    void reportMessage(const std::string& text) override { _out << "yarrow: " << text << "\n"; }
    void report(const exceptions::Exception& exception, const std::string& methodName, const std::string&,
                int) override {
        // Only the method name and the exception's text are written; the file and line arguments
        // are dropped.
        _out << "yarrow: " << methodName << ": " << exception.what() << "\n";
    }
    void report(const std::string& methodName, const std::string&, int) override {
        _out << "yarrow: " << methodName << ": unknown failure\n";
    }

  private:
    std::ostream& _out;
};

// %.10g keeps ten significant digits and drops trailing zeros: 0.5 prints as "0.5", while a value
// just above one half prints twelve characters, such as "0.5000123456".
std::string probabilityText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

YarrowCommand::YarrowCommand(std::string programFolder, const Files& files, std::istream& in,
                             std::ostream& out, std::ostream& err)
    : _programFolder(std::move(programFolder)), _in(in), _out(out), _err(err), _files(files) {}

int YarrowCommand::run(std::vector<std::string> arguments) {
    // send and open are matched before YarrowOptions parses anything, so their options never reach
    // its parser; each gets the arguments after its own name.
    if (!arguments.empty() && arguments[0] == "send") {
        return SendCommand(_in, _out, _err).run({arguments.begin() + 1, arguments.end()});
    }
    if (!arguments.empty() && arguments[0] == "open") {
        try {
            // The runtime folder comes from the environment; failing to find it ends with
            // kFailure, not a usage error.
            const std::string runtime = windows::window::RuntimeFolder::fromEnvironment().path();
            return OpenCommand(runtime, _out, _err).run({arguments.begin() + 1, arguments.end()});
        } catch (const exceptions::Exception& e) {
            _err << "yarrow: " << e.what() << "\n";
            return kFailure;
        }
    }
    YarrowOptions options;
    try {
        options = YarrowOptions::parse(std::move(arguments));
    } catch (const exceptions::IllegalArgumentException& e) {
        _err << "yarrow: " << e.what() << "\n" << YarrowOptions::kUsage;
        return kUsage;
    }
    try {
        switch (options.command) {
            case YarrowOptions::Command::kHelp:
                _out << YarrowOptions::kUsage << "\n" << YarrowOptions::kHelp;
                return kDone;
            case YarrowOptions::Command::kClassify:
                return _classify(options);
            case YarrowOptions::Command::kTrain:
                return _train(options);
            case YarrowOptions::Command::kInfo:
                return _info(options);
        }
    } catch (const exceptions::Exception& e) {
        _err << "yarrow: " << e.what() << "\n";
    } catch (const std::exception& e) {
        _err << "yarrow: " << e.what() << "\n";
    }
    // Reached after a caught exception, or when the switch has no case for the command.
    return kFailure;
}

const YarrowCommand::Application& YarrowCommand::_application() {
    // The configuration is read once per object: the first caller deciphers the program
    // configuration with the configuration key, and later callers get the cached product name and
    // folders. Runs that name --training, and classify runs that also give --cutoff, never get
    // here, so they need no program configuration.
    if (!_app) {
        // The enciphering loader and saver wrap the plain file objects only while the
        // configuration is being read.
        encryption::tea::TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
        io::filesystem::CryptoLoadFileImpl loader(cipher, _files.loader);
        io::filesystem::CryptoSaveFileImpl saver(cipher, _files.saver);
        const util::config::XMLConfigImpl configuration(
            UserFolders::besideProgram(_programFolder, UserFolders::kApplicationConfiguration),
            util::config::XMLConfigImpl::kSourceIsPath, loader, saver);
        _app.emplace(Application{configuration.getString(keys::application::kProductName),
                                 UserFolders(windows::shell::ApplicationDataFolder::get(),
                                             configuration.getString(keys::application::kVersion))});
    }
    return *_app;
}

std::string YarrowCommand::_trainingPath(const YarrowOptions& options) {
    // An explicit --training path wins and leaves the program configuration unread.
    return options.training ? *options.training : _application().folders.trainingData();
}

std::optional<io::filesystem::Bytes> YarrowCommand::_loadTraining(ClassifierImpl& classifier,
                                                                  const std::string& path,
                                                                  bool missingIsEmpty, bool keepBytes) {
    // Only a missing file with missingIsEmpty starts fresh. The nullopt returned then tells
    // _putBack there was no earlier file, so it removes the one written.
    if (missingIsEmpty && !_files.exists.exists(path)) {
        classifier.addClass(kGood);
        classifier.addClass(kSpam);
        return std::nullopt;
    }
    std::optional<io::filesystem::Bytes> data;
    // With keepBytes the whole file is loaded once, and the same bytes both restore the classifier
    // and are returned for a later put-back.
    if (keepBytes) {
        data = _files.loader.load(path);
        classifier.setTrainingData(*data);
    } else {
        // Straight from the file into the lanes: no copy of the whole file beside them at the peak.
        const std::unique_ptr<io::filesystem::ReadFile> file = _files.opener.open(path);
        classifier.setTrainingData(*file);
    }
    // A file that restores but lacks either class is refused; for example, one holding only "good"
    // fails with a message naming "spam".
    for (const char* name : {kGood, kSpam}) {
        if (!classifier.classExists(name)) {
            throw exceptions::ClassifierException("The training data in '" + path + "' has no class \"" +
                                                  name + "\".");
        }
    }
    return data;
}

void YarrowCommand::_putBack(const std::string& path, const std::optional<io::filesystem::Bytes>& previous) {
    try {
        // The earlier bytes are written back. Without earlier bytes the file did not exist before,
        // so the one just written is removed.
        if (previous) {
            _files.saver.save(path, *previous);
        } else {
            _files.remover.remove(path);
        }
    } catch (const exceptions::Exception& e) {
        _err << "yarrow: " << kNotPutBack << e.what() << "\n";
    }
}

std::int32_t YarrowCommand::_userSensitivity() {
    // Before the application's first start the template holds the setting the user will get.
    std::string path = _application().folders.userConfiguration();
    // The template beside the program is read instead of the user configuration whenever the user
    // configuration is absent.
    if (!_files.exists.exists(path)) {
        path = UserFolders::besideProgram(_programFolder, UserFolders::kDefaultUserConfiguration);
    }
    const util::config::XMLConfigImpl configuration(path, util::config::XMLConfigImpl::kSourceIsPath,
                                                    _files.loader, _files.saver);
    return configuration.getInt(keys::user::kSpamSensitivity);
}

io::filesystem::Bytes YarrowCommand::_readMessage(const std::string& name) {
    // Standard input is read to its end as one message.
    if (name == YarrowOptions::kStandardInput) {
        return io::filesystem::Bytes(std::istreambuf_iterator<char>(_in), std::istreambuf_iterator<char>());
    }
    return _files.loader.load(name);
}

int YarrowCommand::_classify(const YarrowOptions& options) {
    // classify writes nothing, so it takes no lock and may run while the application holds the
    // training.
    StreamCallbackFactory callbacks(_err);
    ClassifierImpl classifier(&callbacks);
    // Only the user's own training data may be missing, leaving the classifier untrained, so every
    // message scores 0.5; a file named by --training must exist.
    _loadTraining(classifier, _trainingPath(options), !options.training);
    // A --cutoff option wins over the user's SpamSensitivity setting.
    const brindle::yarrowspam::SpamCutoffImpl cutoff(options.cutoff ? *options.cutoff : _userSensitivity());
    const double threshold = cutoff.getCutoff();

    // The store's probability needs no folder of its own here: nothing is stored.
    StreamReporter reporter(_err);
    brindle::yarrowspam::MailStorageImpl storage(_files.loader, _files.saver, _files.exists, _files.remover,
                                                 _files.finder, reporter, classifier, "", "");
    int status = kDone;
    for (const std::string& name : options.messages) {
        try {
            // Each message is read, tokenised and scored on its own. A failure is reported, sets
            // the status to kFailure, and the loop goes on with the next name.
            const Mail mail(options.pop3, _readMessage(name), Mail::kMaxWordLength);
            const double probability = storage.getSpamProbability(mail);
            // A message is Spam only when its probability is strictly above the threshold; 0.5
            // against a threshold of 0.5 is Good.
            _out << probabilityText(probability) << '\t' << (threshold < probability ? "Spam" : "Good")
                 << '\t';
            if (options.raw) {
                // --raw adds the classifier's own good and spam probabilities for the message's
                // tokens, printed before the name.
                const brindle::classifier::Classification raw = classifier.classify(mail.getTokens());
                _out << probabilityText(raw.at(kGood)) << '\t' << probabilityText(raw.at(kSpam)) << '\t';
            }
            _out << name << '\n';
        } catch (const exceptions::Exception& e) {
            _err << "yarrow: " << e.what() << "\n";
            status = kFailure;
        }
    }
    return status;
}

void YarrowCommand::_prepareUserFiles() {
    const UserFolders& folders = _application().folders;
    folders.create(_files.createStructure);
    // The template is copied byte for byte through the plain loader and saver; an existing user
    // configuration is kept as it is.
    if (!_files.exists.exists(folders.userConfiguration())) {
        _files.saver.save(folders.userConfiguration(),
                          _files.loader.load(UserFolders::besideProgram(
                              _programFolder, UserFolders::kDefaultUserConfiguration)));
    }
}

std::unique_ptr<util::config::XMLConfigImpl> YarrowCommand::_userSettings() {
    // Returned as a pointer so that _train can hold no settings at all when --training names the
    // file.
    return std::make_unique<util::config::XMLConfigImpl>(_application().folders.userConfiguration(),
                                                         util::config::XMLConfigImpl::kSourceIsPath,
                                                         _files.loader, _files.saver);
}

void YarrowCommand::_countTraining(util::config::XMLConfigImpl& settings, const std::string& trainClass,
                                   std::uint64_t count) {
    // Any class other than good is counted as spam.
    const std::string_view key =
        trainClass == kGood ? keys::user::kTrainedOnGood : keys::user::kTrainedOnSpam;
    const std::uint64_t limit = std::numeric_limits<std::int32_t>::max();
    // A negative stored count counts as 0. Both terms are at most INT32_MAX, so the 64-bit sum
    // cannot overflow; for example, 2147483646 + 2 = 2147483648 is clamped to 2147483647.
    const auto current = static_cast<std::uint64_t>(std::max(0, settings.getInt(key)));
    const std::uint64_t raised = current + std::min(count, limit);
    settings.setInt(key, static_cast<std::int32_t>(std::min(raised, limit)));
}

void YarrowCommand::setProgress(bool errorIsTerminal, std::function<bool()> cancelRequested) {
    // These are kept until _train hands them to MailboxTraining; classify and info do not use
    // them.
    _errorIsTerminal = errorIsTerminal;
    _cancelRequested = std::move(cancelRequested);
}

int YarrowCommand::_train(const YarrowOptions& options) {
    brindle::yarrowspam::MailboxReader reader(_files.exists, _files.finder, _files.opener);
    // Progress and cancel requests reach the training through the values setProgress stored, which
    // default to no terminal and no cancel function.
    MailboxTraining training(reader, _in, _err, _errorIsTerminal, _cancelRequested);
    // A path that cannot be opened fails here, before anything changes.
    training.check(options.messages);

    // Only the user's files take the lock, get prepared and have their count raised; a --training
    // file is trained with no count kept anywhere.
    const bool userFiles = !options.training;
    std::optional<windows::window::NamedMutexImpl> lock;
    std::unique_ptr<util::config::XMLConfigImpl> settings;
    if (userFiles) {
        // The lock object stays alive until _train returns, so it covers both the training data
        // write and the settings save.
        lock.emplace(windows::window::RuntimeFolder::fromEnvironment().prepare(),
                     windows::window::NamedMutexImpl::kSingleInstanceName);
        // Refused before anything is created or read from the user's folder; only the product name
        // is needed for the message.
        if (lock->alreadyExists()) {
            _err << "yarrow: " << _application().productName
                 << " is running and owns the training. Close it first, or name other training data with "
                    "--training.\n";
            return kFailure;
        }
        _prepareUserFiles();
        // Settings that cannot be read fail here, before the training changes: a retry after a failure
        // must not train the same messages twice.
        settings = _userSettings();
        // Raising by 0 reads this class's count, so settings that are not XML or that lack the key
        // fail now.
        _countTraining(*settings, options.trainClass, 0);
    }
    const std::string path = _trainingPath(options);
    StreamCallbackFactory callbacks(_err);
    ClassifierImpl classifier(&callbacks);
    // Missing data starts empty even when it is named by --training. The bytes kept in previous
    // are what _putBack restores.
    const std::optional<io::filesystem::Bytes> previous = _loadTraining(classifier, path, true, true);
    const MailboxTraining::Outcome outcome = training.train(classifier, options.trainClass, options.messages);

    // Written once, after the last message: a failure before this point leaves the file as it was.
    io::filesystem::Bytes data;
    classifier.getTrainingData(data);
    _files.saver.save(path, data);
    if (settings) {
        // The count is raised by what was actually trained, also when the run was cancelled, so it
        // matches the data saved just above.
        _countTraining(*settings, options.trainClass, outcome.trained);
        // Training without its count would be trained again by a retry: both change, or neither.
        try {
            settings->save("");
        } catch (...) {
            _putBack(path, previous);
            // The settings failure is rethrown after the put-back, so it is the one reported, and
            // run turns it into kFailure.
            throw;
        }
    }
    // The noun is singular only for exactly one; zero reads "0 messages".
    const char* noun = outcome.trained == 1 ? " message" : " messages";
    if (outcome.cancelled) {
        _out << "Cancelled. Kept the " << outcome.trained << noun << " trained as " << options.trainClass
             << " before that; the rest was not read.\n";
        // A cancelled run exits with 130 even though the training data and count were saved.
        return kCancelled;
    }
    _out << "Trained " << outcome.trained << noun << " as " << options.trainClass << ".";
    if (outcome.skipped != 0) {
        _out << " Skipped " << outcome.skipped << " that could not be read as messages.";
    }
    if (outcome.deleted != 0) {
        _out << " Left out " << outcome.deleted << " that the e-mail program had deleted.";
    }
    _out << "\n";
    return kDone;
}

int YarrowCommand::_info(const YarrowOptions& options) {
    StreamCallbackFactory callbacks(_err);
    ClassifierImpl classifier(&callbacks);
    _loadTraining(classifier, _trainingPath(options), !options.training);
    // Prints one line per class: name, distinct tokens, total count. For example, two spam
    // messages with 5 different words among 11 give "spam 5 11".
    for (const brindle::classifier::ClassInfo& info : classifier.getInfo().getClasses()) {
        _out << info.name << '\t' << info.distinctTokens << '\t' << info.totalCount << '\n';
    }
    return kDone;
}

}  // namespace tools
