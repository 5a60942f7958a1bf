# The README's commands. Every target installs what is missing first, so a fresh Debian machine needs
# nothing but `make`.
JOBS        ?= $(shell nproc)
RELEASE_DIR ?= build/release
CHECK_DIR   ?= build/check
FUZZ_DIR    ?= build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build run check bench fuzz format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(RELEASE_DIR) -j$(JOBS)

run: build
	@scripts/run-app $(RELEASE_DIR)

# Unit and end-to-end tests, built once with AddressSanitizer and UndefinedBehaviorSanitizer.
check: deps
	@cmake -S . -B $(CHECK_DIR) -DCMAKE_BUILD_TYPE=Debug -DYARROW_SANITIZE=ON -DYARROW_WERROR=ON >/dev/null
	@cmake --build $(CHECK_DIR) -j$(JOBS)
	@cd $(CHECK_DIR) && ctest --output-on-failure -j$(JOBS)

bench: build
	@scripts/run-benches $(RELEASE_DIR)

fuzz: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYARROW_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) --target fuzzers -j$(JOBS)
	@scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	@rm -rf build
