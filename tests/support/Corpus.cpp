/*
 * Finds the corpus folder by running the fetch script and reading the path it prints, then lists
 * and reads message files under that folder. folder keeps the path in a function-local static, so
 * messages and every later call reuse the first successful fetch. A fetch that throws leaves the
 * static uninitialized, so the next call runs the script again.
 */
#include "support/Corpus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// YARROW_SOURCE_DIR, when set, wins over the default built into the program.
std::string sourceDir() {
    const char* env = std::getenv("YARROW_SOURCE_DIR");
    return env != nullptr ? env : YARROW_SOURCE_DIR_DEFAULT;
}

std::string fetch() {
    // The script path is single-quoted so that a source folder with spaces still reaches the shell
    // as one word.
    const std::string command = "'" + sourceDir() + "/scripts/fetch-corpus'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string output;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        output += buffer.data();
    }
    // The script's whole output, minus trailing CR and LF characters, is taken as the folder path,
    // so the script must print nothing else.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    if (output.empty() || !std::filesystem::is_directory(output)) {
        throw std::runtime_error("the corpus could not be fetched by " + command);
    }
    return output;
}

}  // namespace

std::string Corpus::folder() {
    static const std::string cached = fetch();
    return cached;
}

std::vector<std::string> Corpus::messages(const std::string& group) {
    std::vector<std::string> paths;
    // Only .txt files count. The sort gives a fixed order, since directory_iterator's order is
    // unspecified. A missing group folder makes the iterator throw
    // std::filesystem::filesystem_error.
    for (const auto& entry : std::filesystem::directory_iterator(folder() + "/" + group)) {
        if (entry.path().extension() == ".txt") {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// An unreadable or missing path gives an empty string, not an error.
std::string Corpus::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testsupport
