#!/usr/bin/env python3
"""Keeps the tree as docs/build.md draws it: which folder may include what, and clang-format clean.

check_tree.py SOURCE_DIR [CLANG_FORMAT]

Every tracked .h/.cpp file is read; each #include is sorted into a part of the tree (or the standard
library, Boost, pugixml, a test framework, or the system) and checked against the table below. Then
`clang-format --dry-run -Werror` runs over the same files. Prints every breach and exits 1 if there is
any.
"""
import os
import re
import subprocess
import sys

# Who may include which part of src/ (and of tests/support/). `platform-interface` is platform's
# headers except the `*Impl.h` ones; the few implementations spamfilter builds itself are named.
ALLOWED = {
    "support": {"support"},
    "classifier": {"classifier", "support"},
    "platform": {"platform", "support"},
    "spamfilter": {"spamfilter", "classifier", "platform-interface", "support"},
    "app": {"app", "spamfilter", "classifier", "platform", "support"},
    "tools": {"tools", "spamfilter", "classifier", "platform", "support"},
    # filter.so links nothing of src/: only the delivery protocol and the byte coding it shares.
    "interceptor": {"interceptor", "platform/window/DeliveryProtocol.h", "support/io/LittleEndian.h"},
    # The shared test fixtures link only the support library, so every folder's tests can use them.
    "testsupport": {"testsupport", "support"},
    "e2e": {"interceptor", "app", "tools", "spamfilter", "classifier", "platform", "support", "testsupport"},
    "bench": {"bench", "app", "tools", "spamfilter", "classifier", "platform", "support", "testsupport"},
}
PLATFORM_IMPLEMENTATIONS_FOR_SPAMFILTER = {
    "platform/message/MessageImpl.h",  # Mail parses its own message object
    "platform/process/ProcessCollectorImpl.h",  # InterceptorDll::refresh collects the processes
}
# Test code (tests/, bench/, *_test.*, *_fuzz.cpp and testing/ folders) drives real parts: it may also
# include the shared fixtures, platform implementations and system headers.
TEST_EXTRA = {"testsupport", "platform"}
# Platform-internal headers: they may show system types, and only platform .cpp files include them.
PLATFORM_INTERNAL = {"platform/GObjectPtr.h"}
SYSTEM_ALLOWED = {"platform", "interceptor"}  # production code that may include system headers

STANDARD = set(
    """algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
    cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp
    csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception
    execution filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd
    iostream istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric
    optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
    source_location span sstream stack stdexcept stop_token streambuf string string_view syncstream
    system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
    variant vector version""".split()
)
SRC_PARTS = ("support", "classifier", "platform", "spamfilter", "app", "tools")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def owner(path):
    """The part of the tree a file belongs to, or None for files outside the table."""
    parts = path.split("/")
    if parts[0] == "src" and len(parts) > 2 and parts[1] in SRC_PARTS:
        return parts[1]
    if parts[0] == "interceptor":
        return "interceptor"
    if parts[:2] == ["tests", "support"]:
        return "testsupport"
    if parts[:2] == ["tests", "e2e"]:
        return "e2e"
    if parts[0] == "bench":
        return "bench"
    return None


def is_test(path):
    name = os.path.basename(path)
    return (
        path.startswith(("tests/", "bench/"))
        or "/testing/" in path
        or re.search(r"_(test|fuzz)\.(h|cpp)$", name) is not None
    )


def target(root, header, path):
    """The part of the tree a quoted include names: a header beside the including file is of its own
    part, then src/, then tests/ (the shared fixtures)."""
    if "/" not in header and os.path.exists(os.path.join(root, os.path.dirname(path), header)):
        return owner(path)
    first = header.split("/")[0]
    if first == "interceptor":
        return "interceptor"
    if first in SRC_PARTS and os.path.exists(os.path.join(root, "src", header)):
        return first
    if os.path.exists(os.path.join(root, "tests", header)):
        return "testsupport"
    return first if first in SRC_PARTS else None


def breaches(root, path):
    part = owner(path)
    if part is None:
        return []
    test = is_test(path)
    # The shared fixtures are test code too, but stay on support: every folder's tests link them.
    allowed = set(ALLOWED[part]) | (TEST_EXTRA if test and part != "testsupport" else set())
    found = []
    with open(os.path.join(root, path), encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = f"{path}:{number}: {part}{' test' if test else ''} includes "
            if kind == "<":
                top = header.split("/")[0]
                if header in STANDARD:
                    continue
                if top == "boost" and part != "interceptor":
                    continue
                if header == "pugixml.hpp" and part == "support":
                    continue
                if top in ("gtest", "gmock", "benchmark") and test:
                    continue
                internal = path[len("src/"):] in PLATFORM_INTERNAL
                if path.startswith("src/platform/") and path.endswith(".h") and not test and not internal:
                    found.append(where + f"<{header}>: platform headers show std types only")
                elif part not in SYSTEM_ALLOWED and not test:
                    found.append(where + f"<{header}>: only the standard library, Boost and pugixml here")
                continue
            into = target(root, header, path)
            if into is None:
                found.append(where + f'"{header}", which is no part of the tree')
            elif header in PLATFORM_INTERNAL and not (part == "platform" and path.endswith(".cpp")):
                found.append(where + f'"{header}": platform-internal, for platform .cpp files only')
            elif header in allowed or into in allowed:
                continue
            elif into == "platform" and "platform-interface" in allowed:
                if not header.endswith("Impl.h") or header in PLATFORM_IMPLEMENTATIONS_FOR_SPAMFILTER:
                    continue
                found.append(where + f'"{header}": only platform interfaces here')
            else:
                found.append(where + f'"{header}" of {into}')
    return found


def main():
    root = sys.argv[1]
    clang_format = sys.argv[2] if len(sys.argv) > 2 else "clang-format"
    files = subprocess.run(
        ["git", "-C", root, "ls-files", "*.h", "*.cpp"], check=True, capture_output=True, text=True
    ).stdout.split()
    problems = [breach for path in files for breach in breaches(root, path)]
    for problem in problems:
        print(problem)
    try:
        formatting = subprocess.run(
            [clang_format, "--dry-run", "-Werror", *files], cwd=root, capture_output=True, text=True
        )
    except FileNotFoundError:
        print(f"{clang_format} is missing: `make check` installs it")
        return 1
    if formatting.returncode != 0:
        differing = sorted({line.split(":")[0] for line in formatting.stderr.splitlines() if ": error:" in line})
        print("clang-format would change: " + " ".join(differing) + " (run `make format`)")
    print(f"{len(files)} files, {len(problems)} include(s) across the layers")
    return 1 if problems or formatting.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
