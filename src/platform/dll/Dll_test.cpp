/*
 * Tests of Dll on Linux: loading a shared library, looking up its exports, and the exception and
 * text that each kind of load failure gives. The helpers read and write whole files as bytes, and
 * load a file name while turning the outcome into a string. That string is the text of the
 * expected exception, "wrong exception: " plus the text of another Exception, or "loaded". The
 * bad-format files are made from the first 4096 bytes of this test program with one field of its
 * ELF header overwritten, so each differs from the program's own header in a single property.
 */
#include "platform/dll/Dll.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/RecordingAssertionHandler.h"
#include "support/TempFolder.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::dll {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into memory, byte for byte, through stream buffer iterators.
std::vector<char> bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The Dll is destroyed at once inside the try, since only whether loading throws, and with which
// text, matters. Another Exception comes back as text so that EXPECT_EQ shows it; exceptions of
// any other type propagate.
template <typename EXCEPTION>
std::string failureOf(const std::string& fileName) {
    try {
        Dll library(fileName);
    } catch (const EXCEPTION& failure) {
        return failure.what();
    } catch (const exceptions::Exception& other) {
        return std::string("wrong exception: ") + other.what();
    }
    return "loaded";
}

// The text expected for any bad-format file: kBadFormatText, the name, kBadFormatTailText and the
// system text of ENOEXEC.
std::string badFormatText(const std::string& fileName) {
    return Dll::kBadFormatText + fileName + Dll::kBadFormatTailText + exceptions::systemErrorText(ENOEXEC);
}

TEST(DllTest, LoadsALibraryAndFindsItsExports) {
    const Dll library("libc.so.6");
    EXPECT_EQ(library.fileName(), "libc.so.6");
    // The export is returned as a callable of the given function type; strlen of "filter" is 6.
    const auto length = library.lookupFunction<std::size_t(const char*)>("strlen");
    EXPECT_EQ(length("filter"), 6u);
}

TEST(DllTest, AMissingExportRaisesProcNotFound) {
    const Dll library("libc.so.6");
    try {
        // The expected text joins kProcNotFoundText, the library name, " Proc: ", the export name
        // and the system text of ENOSYS.
        library.lookup("guardProcess");
        FAIL() << "found a missing export";
    } catch (const exceptions::ProcNotFoundException& failure) {
        EXPECT_EQ(std::string(failure.what()), Dll::kProcNotFoundText +
                                                   std::string("libc.so.6 Proc: guardProcess\n") +
                                                   exceptions::systemErrorText(ENOSYS));
    }
}

TEST(DllTest, FilesThatAreNoLoadableElfObjectOfOursAreBadFormat) {
    testsupport::TempFolder folder;
    // This test program is an ELF object of the right machine; each case spoils one property of it.
    const std::vector<char> own = bytesOf("/proc/self/exe");
    ASSERT_GT(own.size(), sizeof(Elf64_Ehdr));
    const auto patched = [&](std::size_t offset, std::vector<char> value) {
        // e_type and e_machine sit at the same offsets in 32- and 64-bit ELF headers, so
        // Elf64_Ehdr offsets serve either word size. `value` is copied over the bytes starting at
        // `offset`.
        std::vector<char> bytes(own.begin(), own.begin() + 4096);
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<char> bytes;
    } cases[] = {
        {"text.so", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty.so", {}},
        {"short.so", {0x7f, 'E', 'L', 'F', 2, 1}},
        {"other-machine.so", patched(offsetof(Elf64_Ehdr, e_machine), {char(EM_S390), 0})},
        {"other-class.so", patched(EI_CLASS, {char(sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64)})},
        {"object.so", patched(offsetof(Elf64_Ehdr, e_type), {char(ET_REL), 0})},
        {"program.so", patched(offsetof(Elf64_Ehdr, e_type), {char(ET_EXEC), 0})},
    };
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        write(path, c.bytes);
        // Every case must give BadDllFormatException with the same text, with only the path
        // changing.
        EXPECT_EQ(failureOf<exceptions::BadDllFormatException>(path), badFormatText(path)) << c.name;
    }
}

// A missing file must give ENOENT, and a folder EISDIR. starts_with is used because the text may
// go on after the system error text.
TEST(DllTest, OtherLoadFailuresNameTheFileAndTheCause) {
    testsupport::TempFolder folder;
    const struct {
        std::string fileName;
        int code;
    } cases[] = {
        {folder.file("missing.so"), ENOENT},
        {folder.path().string(), EISDIR},
    };
    for (const auto& c : cases) {
        const std::string text = failureOf<exceptions::DllExceptionImpl>(c.fileName);
        EXPECT_TRUE(
            text.starts_with(Dll::kLoadFailedText + c.fileName + ".\n" + exceptions::systemErrorText(c.code)))
            << text;
    }
    // A program is an ELF object of ours, but not one the loader takes in.
    const std::string program = folder.file("program");
    // A copy of the test program itself, an executable of the right machine and class.
    fs::copy_file("/proc/self/exe", program);
    // On failure, the streamed message shows the text of any DllException, so an unexpected
    // subtype still shows what happened.
    EXPECT_TRUE(failureOf<exceptions::DllExceptionImpl>(program).starts_with(Dll::kLoadFailedText + program))
        << failureOf<exceptions::DllException>(program);
}

TEST(DllTest, AnEmptyNameIsReportedAndLoadsNothing) {
    // The recording handler captures the failed check, so the load can go on and report its own
    // failure.
    testsupport::RecordingAssertionHandler assertions;
    const debug::AssertionHandlerInitializer installed(assertions);
    // With an empty name, nothing stands between kLoadFailedText and ".\n", and the cause is
    // ENOENT.
    EXPECT_EQ(failureOf<exceptions::DllExceptionImpl>(""),
              Dll::kLoadFailedText + std::string(".\n") + exceptions::systemErrorText(ENOENT));
    // Exactly one report, and it must name the failed condition.
    ASSERT_EQ(assertions.reports.size(), 1u);
    EXPECT_NE(assertions.reports[0].find("Message: !fileName.empty()\n"), std::string::npos);
}

}  // namespace
}  // namespace windows::dll
