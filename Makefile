# Thin wrappers over CMake. `make test` is what CI runs.
SHELL := /bin/bash
# Parallel compiles: one per core, but no more than one per 2 GiB of memory
# available now (a compile of the Asio-heavy tests takes up to 2 GB), so that
# a build beside other work is slowed rather than killed.
JOBS ?= $(shell scripts/build-jobs)
BUILD := build
ASAN_BUILD := build-asan
GENERATOR := -G Ninja

# Compiles from any clone share one ccache: paths are taken relative to the
# tree and the build directory is not hashed.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 20G

.PHONY: deps configure build run test test-fast test-asan check-clang bench clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/kelvaran $(ARGS)

# Every test of the normal build (except those labelled slow), the second
# compiler's checks, then the core tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build
	scripts/run-tests $(BUILD) -LE slow
	$(MAKE) check-clang CHECK_CLANG=--only=clang
	$(MAKE) test-asan

test-fast: build
	scripts/run-tests $(BUILD) -LE 'slow|integration'

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKELV_SANITIZE=ON -DKELV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-tests $(ASAN_BUILD) -LE '^(slow|ui|no-asan)$$'

# The whole tree through clang++-19 without code generation, Clang's lifetime
# warnings as errors, then clang-tidy-19 over src/ with the checks of
# .clang-tidy; both read the normal build's compile commands (and its
# generated headers).
# One check per core and GiB of memory available (the script's own count).
# `make test` runs the compile step alone: clang-tidy's findings over src/
# are not all answered yet (`make check-clang` lists them).
CLANG_BUILD := build-clang
CHECK_CLANG ?=
check-clang: build
	scripts/check-clang --build $(BUILD) --out $(CLANG_BUILD) $(CHECK_CLANG)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "# $$(basename $$b)"; "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD)
