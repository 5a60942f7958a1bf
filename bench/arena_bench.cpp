// The Training Arena with 10,000 messages of the public SpamAssassin corpus in its store (real files):
// opening the window until its list is painted (the store's load, every row, the saved sort and the
// visible rows' markup), sorting each column, and training 1,000 selected rows as spam (and back).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RealFileStore.h"
#include "app/MailStorageDialog.h"
#include "app/testing/RecordingPageHost.h"
#include "classifier/ClassifierImpl.h"
#include "platform/file/OpenFileImpl.h"
#include "platform/shell/ShellExecute.h"
#include "spamfilter/Mail.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/Corpus.h"
#include "support/MemoryFileSystem.h"
#include "support/config/XMLConfigImpl.h"

namespace {

using brindle::classifier::ClassifierImpl;
using brindle::yarrowspam::Mail;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kArenaSize = 10000;
constexpr const char* kConfigPath = "/user/defaultuserconfig.cfg";

class NoShell : public windows::shell::ShellExecute {
  public:
    void open(const std::string&) override {}
};

/// The window's collaborators over 10,000 message files, with a classifier trained on part of the corpus.
struct Arena {
    ClassifierImpl classifier;
    // The messages in its training folder, the history beside it, as in the program.
    bench::RealFileStore store{classifier, "training"};
    brindle::yarrowspam::MailStorageImpl& storage = store.storage;
    testsupport::MemoryFileSystem files;
    std::unique_ptr<util::config::XMLConfigImpl> config;
    WindowRect taRect;
    WindowRect emailRect;
    brindle::yarrowspam::SpamCutoffImpl cutoff{4};
    testsupport::RecordingPageDialogs dialogs;
    NoShell shell;
    io::filesystem::OpenFileImpl opener;
    brindle::yarrowspam::MailboxReader mailboxReader{store.exists, store.finder, opener};
    std::int32_t sortColumn = 4;
    bool sortAscending = false;

    Arena() {
        classifier.addClass("good");
        classifier.addClass("spam");
        std::vector<std::string> messages;
        for (const char* group : {"spam-1", "easy-ham-1", "spam-2", "easy-ham-2", "hard-ham-1"}) {
            for (const std::string& path : testsupport::Corpus::messages(group)) {
                messages.push_back(testsupport::Corpus::read(path));
                if (group[0] == 's' && group[5] == '1') {
                    classifier.train(
                        "spam", Mail(false, messages.back().data(),
                                     static_cast<std::uint32_t>(messages.back().size()), Mail::kMaxWordLength)
                                    .getTokens());
                } else if (group[0] == 'e' && group[9] == '1') {
                    classifier.train(
                        "good", Mail(false, messages.back().data(),
                                     static_cast<std::uint32_t>(messages.back().size()), Mail::kMaxWordLength)
                                    .getTokens());
                }
            }
        }
        for (std::uint32_t i = 0; i < kArenaSize; ++i) {
            const std::string& message = messages[i % messages.size()];
            const std::size_t start = message.rfind("From ", 0) == 0 ? message.find('\n') + 1 : 0;
            const std::string bytes =
                message.substr(0, start) + "X-Copy: " + std::to_string(i) + "\n" + message.substr(start);
            const Mail mail(false, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                            Mail::kMaxWordLength);
            std::ofstream(store.trainingFolder + "/" + mail.getFileName(), std::ios::binary) << bytes;
        }
        files.put(kConfigPath,
                  "<?xml version=\"1.0\"?>\n<UserConfig>\n  <DeleteTAClose>0</DeleteTAClose>\n"
                  "  <SpamSensitivity>4</SpamSensitivity>\n</UserConfig>\n");
        config = std::make_unique<util::config::XMLConfigImpl>(
            kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files, files);
    }

    MailStorageDialogParts parts() {
        return {store.reporter, storage, classifier, *config, taRect,
                emailRect,      cutoff,  dialogs,    shell,   mailboxReader};
    }

    /// Runs the window; `user` plays the page once it is painted.
    void run(const testsupport::RecordingModalPageHost::User& user) {
        dialogs.users.push_back(user);
        MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/", 0, 0, -1);
        dialog.DoModal(true);
        dialogs.windows.clear();
    }
};

Arena& arena() {
    static Arena instance;
    return instance;
}

void command(testsupport::RecordingModalPageHost& host, const std::string& text) {
    testsupport::PageElement& input = host.page.element("TA_LIST_INPUT");
    input.options = {{text, text}};
    input.selectedIndex = 0;
    host.page.change("TA_LIST_INPUT");
}

/// From DoModal until the page holds the visible rows (the window is usable).
void BM_OpenUntilPainted(benchmark::State& state) {
    Arena& a = arena();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        a.run([&](testsupport::RecordingModalPageHost& host) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            state.SetIterationTime(seconds);
            benchmark::DoNotOptimize(host.page.element("TA_LIST_ROWS").html.size());
        });
    }
    state.counters["rows"] = kArenaSize;
}
BENCHMARK(BM_OpenUntilPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

/// The store's own part of opening: reading, parsing and classifying the 10,000 files.
void BM_StoreLoadAlone(benchmark::State& state) {
    Arena& a = arena();
    for (auto _ : state) {
        a.storage.load(brindle::yarrowspam::MailStorage::kKeepAll);
        benchmark::DoNotOptimize(a.storage.getCount());
        a.storage.clear();
    }
}
BENCHMARK(BM_StoreLoadAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

/// One header click: the sort and the visible rows' markup again.
void BM_SortColumn(benchmark::State& state) {
    Arena& a = arena();
    const std::string header = "TA_COL_" + std::to_string(state.range(0));
    for (auto _ : state) {
        a.run([&](testsupport::RecordingModalPageHost& host) {
            double slowest = 0;  // of both directions, twice
            for (int click = 0; click < 4; ++click) {
                const Clock::time_point start = Clock::now();
                host.page.click(header);
                slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
            }
            state.SetIterationTime(slowest);
        });
    }
}
BENCHMARK(BM_SortColumn)->DenseRange(0, 7)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

/// 1,000 selected rows trained as spam (first iteration), then re-marked as good (untrain and train).
void BM_Train1000Selected(benchmark::State& state) {
    Arena& a = arena();
    bool asSpam = true;
    for (auto _ : state) {
        a.run([&](testsupport::RecordingModalPageHost& host) {
            command(host, "click 0 ");
            command(host, "click 999 s");
            const Clock::time_point start = Clock::now();
            host.page.click(asSpam ? "TA_SPAM" : "TA_GOOD");
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        });
        a.storage.saveHistory();
        asSpam = !asSpam;
    }
}
BENCHMARK(BM_Train1000Selected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
