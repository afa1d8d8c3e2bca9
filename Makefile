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

.PHONY: deps configure build run install test test-fast test-asan bench clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/kelvaran $(ARGS)

# Installs like a desktop program under PREFIX: the binary, the application
# entry (menus, mailto: links, .eml files), its AppStream description and the
# icons. Only the program and its icons are built for it, not the tests.
PREFIX ?= /usr/local
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target kelvaran kelv_app_icons
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# Every test of the normal build (except those labelled slow), then the core
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	scripts/run-tests $(BUILD) -LE slow
	$(MAKE) test-asan

test-fast: build
	scripts/run-tests $(BUILD) -LE 'slow|integration'

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKELV_SANITIZE=ON -DKELV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-tests $(ASAN_BUILD) -LE '^(slow|ui|no-asan)$$'

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "# $$(basename $$b)"; "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
