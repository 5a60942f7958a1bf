#pragma once

#include <filesystem>
#include <string>

#include "classifier/ClassifierImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "spamfilter/MailStorageImpl.h"
#include "support/StandardErrorReporter.h"
#include "support/TempFolder.h"

namespace bench {

/// The benchmarks' Training Arena store as the application runs it: over real files in a temporary folder,
/// with the real file layer and a reporter that prints. The messages go to `trainingSubfolder` of the folder
/// (created; empty: the folder itself), the history to the folder, beside them. Header-only: it is built
/// where the file layer and the store are linked.
struct RealFileStore {
    explicit RealFileStore(brindle::classifier::ClassifierImpl& classifier,
                           const std::string& trainingSubfolder = "")
        : trainingFolder((folder.path() / trainingSubfolder).string()),
          storage(loader, saver, exists, remover, finder, reporter, classifier, trainingFolder,
                  folder.path().string()) {
        std::filesystem::create_directories(trainingFolder);
    }

    testsupport::TempFolder folder;
    io::filesystem::LoadFileImpl loader;
    io::filesystem::SaveFileImpl saver;
    io::filesystem::ExistsFileImpl exists;
    io::filesystem::RemoveFileImpl remover;
    windows::file::FileFinderImpl finder;
    testsupport::StandardErrorReporter reporter;
    const std::string trainingFolder;
    brindle::yarrowspam::MailStorageImpl storage;
};

}  // namespace bench
