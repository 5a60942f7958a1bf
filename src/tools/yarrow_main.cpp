// yarrow: classifies and trains messages with the application's engine and the user's training, for
// scripting and for testing the engine on real mail. See docs/yarrow-command.md.

#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "platform/file/CreateDirectoryStructureImpl.h"
#include "platform/file/CreateFolderImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/IsTerminal.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/ModuleNameImpl.h"
#include "platform/file/OpenFileImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exception.h"
#include "support/util/StringHelper.h"
#include "tools/YarrowCommand.h"

namespace {

/// Failed consistency checks go to standard error, never between the results on standard output.
class StandardErrorAssertionHandler : public debug::AssertionHandler {
  public:
    void report(const std::string& assertionText) override { std::cerr << assertionText << std::endl; }
    std::string contact() const override { return "support@yarrowspamfilter.org"; }
};

volatile std::sig_atomic_t interrupted = 0;

/// The first Control+C asks train to stop after the current message and keep what it trained; a second
/// one ends the program at once (the training file is only ever replaced whole).
extern "C" void onInterrupt(int signal) {
    interrupted = 1;
    std::signal(signal, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
    // The user's locale for message texts; numbers are printed with a point for scripts.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    StandardErrorAssertionHandler handler;
    const debug::AssertionHandlerInitializer installed(handler);

    std::string programFolder;
    try {
        programFolder = util::folderOfPath(windows::file::ModuleNameImpl().getModuleName(nullptr));
    } catch (const exceptions::Exception& e) {
        std::cerr << "yarrow: " << e.what() << "\n";
        return tools::YarrowCommand::kFailure;
    }
    io::filesystem::LoadFileImpl loader;
    io::filesystem::SaveFileImpl saver;
    io::filesystem::ExistsFileImpl exists;
    io::filesystem::RemoveFileImpl remover;
    windows::file::FileFinderImpl finder;
    windows::file::CreateFolderImpl createFolder;
    windows::file::CreateDirectoryStructureImpl createStructure(createFolder);
    io::filesystem::OpenFileImpl opener;
    const tools::YarrowCommand::Files files{loader, saver, exists, remover, finder, createStructure, opener};
    tools::YarrowCommand command(programFolder, files, std::cin, std::cout, std::cerr);
    std::signal(SIGINT, onInterrupt);
    command.setProgress(windows::file::isTerminal(2), [] { return interrupted != 0; });
    const int status = command.run(std::vector<std::string>(argv + 1, argv + argc));
    std::cout.flush();
    return std::cout.fail() ? tools::YarrowCommand::kFailure : status;
}
