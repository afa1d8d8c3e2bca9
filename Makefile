# Thin wrappers over CMake. `make test` is what CI runs.
SHELL := /bin/bash
# Parallel compiles: one per core, but no more than one per 2 GiB of memory
# available now (a compile of the Asio-heavy tests takes up to 2 GB), so that
# a build beside other work is slowed rather than killed.
JOBS ?= $(shell scripts/build-jobs)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
# Seconds of each libFuzzer target in `make fuzz`.
FUZZ_SECONDS ?= 600
GENERATOR := -G Ninja

# Compiles from any clone share one ccache: paths are taken relative to the
# tree and the build directory is not hashed.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 20G

.PHONY: deps configure build run test test-fast test-asan fuzz-build fuzz fuzz-smoke bench clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/kelvaran $(ARGS)

# Every test of the normal build (except those labelled slow), then the core
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then a
# short run of every libFuzzer target.
test: build
	scripts/run-tests $(BUILD) -LE slow
	$(MAKE) test-asan
	$(MAKE) fuzz-smoke

test-fast: build
	scripts/run-tests $(BUILD) -LE 'slow|integration'

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKELV_SANITIZE=ON -DKELV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-tests $(ASAN_BUILD) -LE '^(slow|ui|no-asan)$$'

# The libFuzzer programs of the readers of outside input, in a Clang tree of
# their own (fuzz/CMakeLists.txt); `make fuzz` runs each for FUZZ_SECONDS in
# parallel and fails when one found a fault (saved under
# build-fuzz/fuzz/crashes/); `make fuzz-smoke` runs each for a few seconds
# and prints its executions a second. See scripts/fuzz.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-19 \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DKELV_FUZZ_LIBFUZZER=ON -DKELV_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	scripts/fuzz run $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	scripts/fuzz smoke $(FUZZ_BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "# $$(basename $$b)"; "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
