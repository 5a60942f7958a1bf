// The verdict round trip as an e-mail program waits for it: from the send of one POP3 retrieval to the
// application's answer, through the real yarrowspamfilter (socket, Mail, classification, store with its
// synced file write, configuration save for spam). The application runs as a child under temporary XDG
// folders, trained with `yarrow train` on 300 spam and 300 good corpus messages.
//
// Reports per benchmark: the median and 99th percentile of the round trip (p50_us, p99_us) and
// messages per second; BM_VerdictTwoSenders runs two senders at once. The user's files lie in /tmp, or
// below $YARROW_VERDICT_BENCH_FOLDER.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/CopyDataClient.h"
#include "support/Corpus.h"
#include "support/exceptions/Exception.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// Runs a program to its end; true when it exited with 0.
bool run(const std::vector<std::string>& arguments, pid_t* child = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return false;
    }
    if (child != nullptr) {
        *child = pid;
        return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// A POP3 retrieval reply of the message: status line, CR LF line ends, dot-stuffing, terminator.
std::string pop3Reply(const std::string& message) {
    std::string reply = "+OK message follows\r\n";
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos) {
            end = message.size();
        }
        std::string line = message.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        reply += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
        start = end + 1;
    }
    return reply + ".\r\n";
}

/// The application under test, started once for all benchmarks and ended with SIGTERM at exit.
class Application {
  public:
    static Application& instance() {
        static Application application;
        return application;
    }
    const std::string& problem() const { return _problem; }
    /// Typical corpus messages (unseen by the training), as retrieval replies.
    const std::vector<std::string>& typical() const { return _typical; }
    /// One good message grown to about `size` bytes with more corpus text.
    std::string ofSize(std::size_t size) const {
        std::string message = testsupport::Corpus::read(_hams.at(0));
        for (std::size_t i = 1; message.size() < size && i < _hams.size(); ++i) {
            const std::string more = testsupport::Corpus::read(_hams[i]);
            message += more.substr(std::min(more.size(), more.find("\n\n")));
        }
        message.resize(std::min(message.size(), size));
        return pop3Reply(message);
    }

    ~Application() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(_folder, ignored);
    }

  private:
    Application() {
        try {
            _start();
        } catch (const std::exception& e) {
            _problem = e.what();
        } catch (const exceptions::Exception& e) {
            _problem = e.what();
        }
    }

    void _start() {
        const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
        const std::string app = (programs / "yarrowspamfilter").string();
        const std::string yarrow = (programs / "yarrow").string();
        if (!fs::exists(app) || !fs::exists(yarrow)) {
            throw std::runtime_error("build yarrowspamfilter and yarrow first (" + programs.string() + ")");
        }
        // YARROW_VERDICT_BENCH_FOLDER puts the user's files elsewhere, e.g. on /dev/shm to see the cost
        // without the disk's syncs.
        const char* base = getenv("YARROW_VERDICT_BENCH_FOLDER");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/yarrow-verdict.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder in " + pattern);
        }
        _folder = pattern;
        for (const char* name : {"data", "config", "run"}) {
            fs::create_directory(_folder / name);
        }
        fs::permissions(_folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_DATA_HOME", (_folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (_folder / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (_folder / "run").c_str(), 1);
        // The proxy gets a port of its own so that it cannot meet a running copy's; only deliveries are
        // measured.
        setenv("YARROW_PROXY_PORT", "47931", 1);

        const std::vector<std::string> spam = testsupport::Corpus::messages("spam-1");
        const std::vector<std::string> ham = testsupport::Corpus::messages("easy-ham-1");
        for (const auto& [trainClass, group] : {std::pair{"--spam", &spam}, std::pair{"--good", &ham}}) {
            std::vector<std::string> arguments{yarrow, "train", trainClass};
            arguments.insert(arguments.end(), group->begin(),
                             group->begin() + std::min<std::size_t>(300, group->size()));
            if (!run(arguments)) {
                throw std::runtime_error("yarrow train failed");
            }
        }
        _hams = testsupport::Corpus::messages("easy-ham-2");
        for (const char* group : {"easy-ham-2", "spam-2", "hard-ham-1"}) {
            const std::vector<std::string> files = testsupport::Corpus::messages(group);
            for (std::size_t i = 0; i < files.size() && i < 100; ++i) {
                _typical.push_back(pop3Reply(testsupport::Corpus::read(files[i])));
            }
        }

        if (!run({app}, &_pid)) {
            throw std::runtime_error("the application could not be started");
        }
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            try {
                windows::window::CopyDataClient::toRunningApplication().send(0, "", 0);
                return;
            } catch (const exceptions::Exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        throw std::runtime_error("the application did not start serving");
    }

    fs::path _folder;
    pid_t _pid = 0;
    std::string _problem;
    std::vector<std::string> _hams;
    std::vector<std::string> _typical;
};

/// Sends each message in turn, timing each round trip; sets the percentiles and messages per second.
void measure(benchmark::State& state, const std::vector<std::string>& messages) {
    Application& application = Application::instance();
    if (!application.problem().empty()) {
        state.SkipWithError(application.problem().c_str());
        return;
    }
    const windows::window::CopyDataClient client = windows::window::CopyDataClient::toRunningApplication();
    std::vector<double> micros;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& message = messages[next++ % messages.size()];
        const auto start = Clock::now();
        const auto answer = client.send(0, message.data(), message.size());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (answer != 1 && answer != 2) {
            state.SkipWithError("the application did not process a message");
            break;
        }
    }
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    // Per sender; with two senders the figures are their average.
    state.counters["p50_us"] = benchmark::Counter(micros[micros.size() / 2], benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(
        micros[std::min(micros.size() - 1, micros.size() * 99 / 100)], benchmark::Counter::kAvgThreads);
    state.counters["messages_per_s"] =
        benchmark::Counter(static_cast<double>(micros.size()), benchmark::Counter::kIsRate);
}

void BM_VerdictTypical(benchmark::State& state) {
    measure(state, Application::instance().typical());
}
BENCHMARK(BM_VerdictTypical)->Iterations(600)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_VerdictOfSize(benchmark::State& state) {
    measure(state, {Application::instance().ofSize(static_cast<std::size_t>(state.range(0)))});
}
BENCHMARK(BM_VerdictOfSize)
    ->Arg(2 << 10)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Iterations(400)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

/// Two e-mail programs fetching at once: the application answers one at a time on its one thread.
void BM_VerdictTwoSenders(benchmark::State& state) {
    measure(state, Application::instance().typical());
}
BENCHMARK(BM_VerdictTwoSenders)->Threads(2)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
