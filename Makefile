# The README's commands. Every target installs what it is missing first, and only that (see
# scripts/install-deps), so a fresh Debian machine needs nothing but `make`: `make run` installs what
# building and running need, `make check` adds the test packages, `make bench` and `make fuzz` theirs.
JOBS        ?= $(shell nproc)
RELEASE_DIR ?= build/release
CHECK_DIR   ?= build/check
FUZZ_DIR    ?= build/fuzz
FUZZ_SECONDS ?= 60
PREFIX      ?= /usr/local

.PHONY: all deps deps-build deps-check deps-bench deps-fuzz deps-package build run install package check bench fuzz format clean

all: build

deps: deps-build

deps-build deps-check deps-bench deps-fuzz deps-package:
	@scripts/install-deps $(@:deps-%=%)

build: deps-build
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(RELEASE_DIR) -j$(JOBS)

run: build
	@scripts/run-app $(RELEASE_DIR)

# Installs under PREFIX (default /usr/local), below DESTDIR when given.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

# The Debian package (for /usr) in $(RELEASE_DIR), checked by lintian.
package: deps-package build
	@cd $(RELEASE_DIR) && cpack >/dev/null && ls -1 $(CURDIR)/$(RELEASE_DIR)/*.deb
	@lintian --fail-on error $(RELEASE_DIR)/*.deb

# Unit and end-to-end tests, built once with AddressSanitizer and UndefinedBehaviorSanitizer.
check: deps-check
	@cmake -S . -B $(CHECK_DIR) -DCMAKE_BUILD_TYPE=Debug -DYARROW_SANITIZE=ON -DYARROW_WERROR=ON >/dev/null
	@cmake --build $(CHECK_DIR) -j$(JOBS)
	@cd $(CHECK_DIR) && ctest --output-on-failure -j$(JOBS)

# The benchmark packages come before the build, so that its configuration finds Google Benchmark.
bench: deps-bench
	@$(MAKE) --no-print-directory build
	@scripts/run-benches $(RELEASE_DIR)

fuzz: deps-fuzz
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYARROW_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) --target fuzzers -j$(JOBS)
	@scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

# The layering test checks with clang-format 14 (`make check` installs it); format with the same one.
CLANG_FORMAT ?= $(shell command -v clang-format-14 || echo clang-format)
format:
	@git ls-files '*.h' '*.cpp' | xargs $(CLANG_FORMAT) -i

clean:
	@rm -rf build
