/*
 * Tests DriveEnumeratorImpl and ModuleNameImpl against the running system. The drive tests check
 * that enumerate appends to the vector it is given and returns it, lists the root exactly once,
 * and that the lists for each single type together match the list for any type; driveType is
 * checked on fixed pairs of file-system type and source. The module tests name the main program
 * through a null handle and through the handle of dlopen(nullptr), name a loaded library through
 * its handle, and check the text raised for a pointer that is no loaded module.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file/DriveEnumeratorImpl.h"
#include "platform/file/ModuleNameImpl.h"
#include "support/exceptions/Exceptions.h"

namespace {

namespace fs = std::filesystem;
using windows::file::DriveEnumerator;
using windows::file::DriveEnumeratorImpl;

TEST(DriveEnumeratorImplTest, ListsTheRootOnceAndFiltersByType) {
    DriveEnumeratorImpl drives;
    std::vector<std::string> all = {"kept"};
    // enumerate hands back the same vector and adds to it, so the entry already there stays first.
    EXPECT_EQ(&drives.enumerate(all, DriveEnumerator::kAnyType), &all);
    EXPECT_EQ(all.front(), "kept");
    EXPECT_EQ(std::count(all.begin(), all.end(), "/"), 1);

    std::vector<std::string> byType;
    // The type values from kUnknown to kRamDisk are walked as integers, and each call appends to
    // the same vector.
    for (int type = DriveEnumerator::kUnknown; type <= DriveEnumerator::kRamDisk; ++type) {
        drives.enumerate(byType, type);
    }
    std::sort(byType.begin(), byType.end());
    // The pre-existing "kept" is skipped so both lists hold only what enumerate added.
    std::vector<std::string> everything(all.begin() + 1, all.end());
    std::sort(everything.begin(), everything.end());
    EXPECT_EQ(byType, everything);
}

TEST(DriveEnumeratorImplTest, TypesFollowTheFileSystem) {
    struct Case {
        const char* type;
        const char* source;
        int expected;
    };
    const Case cases[] = {
        {"nfs4", "server:/home", DriveEnumerator::kRemote},
        {"fuse.sshfs", "me@host:", DriveEnumerator::kRemote},
        {"iso9660", "/dev/sr0", DriveEnumerator::kCdRom},
        {"tmpfs", "tmpfs", DriveEnumerator::kRamDisk},
        {"proc", "proc", DriveEnumerator::kUnknown},
        {"ext4", "/dev/no-such-disk", DriveEnumerator::kFixed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveEnumeratorImpl::driveType(c.type, c.source), c.expected) << c.type;
    }
}

TEST(ModuleNameImplTest, NamesTheProgramAndLoadedLibraries) {
    windows::file::ModuleNameImpl names;
    const std::string program = fs::canonical("/proc/self/exe").string();
    // canonical resolves the /proc/self/exe link to the path getModuleName is expected to give.
    EXPECT_EQ(names.getModuleName(nullptr), program);

    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    // The handle of dlopen(nullptr) has an empty name in the list of loaded modules, so
    // getModuleName falls back to the main program's path.
    EXPECT_EQ(names.getModuleName(self), program);
    dlclose(self);

    // The math library holds std::cos; the dynamic linker knows its file.
    Dl_info info{};
    // The cast picks the double overload of cos, and dladdr reports the file of the library
    // holding it.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
    // RTLD_NOLOAD returns a handle only for a library that is already loaded and loads nothing.
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    // getModuleName makes the name absolute with realpath, so the expectation is canonicalised the
    // same way.
    EXPECT_EQ(names.getModuleName(library), fs::canonical(info.dli_fname).string());
    dlclose(library);
}

TEST(ModuleNameImplTest, AHandleOfNoLoadedModuleIsAnError) {
    windows::file::ModuleNameImpl names;
    // The address of a local int is no entry in the list of loaded modules, so the lookup fails
    // with EINVAL instead of reading through it.
    int notAModule = 0;
    char address[32];
    // The expected text prints the handle as %p prints it.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(&notAModule));
    try {
        names.getModuleName(&notAModule);
        FAIL();
    } catch (const exceptions::ModuleNameException& e) {
        // The message is kFailedText, the handle, a blank line, then the system error line.
        EXPECT_EQ(std::string(e.what()), std::string(windows::file::ModuleNameImpl::kFailedText) + address +
                                             "\n\nSystem error message: Invalid argument. Error code: 22.");
    }
}

}  // namespace
