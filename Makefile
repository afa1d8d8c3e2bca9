# Thin wrappers over CMake. `make test` is what CI runs.
SHELL := /bin/bash
# Parallel compiles: one per core, but no more than one per 2 GiB of memory
# available now (a compile of the Asio-heavy tests takes up to 2 GB), so that
# a build beside other work is slowed rather than killed.
JOBS ?= $(shell scripts/build-jobs)
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz
# Seconds of each libFuzzer target in `make fuzz`.
FUZZ_SECONDS ?= 600
GENERATOR := -G Ninja

# Compiles from any clone share one ccache: paths are taken relative to the
# tree and the build directory is not hashed.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_MAXSIZE ?= 20G

.PHONY: deps configure build run install test test-fast test-asan test-tsan sync-model check-clang fuzz-build fuzz fuzz-smoke bench bench-scale fidelity hostile clean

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

# Every test of the normal build (except those labelled slow), the second
# compiler's checks (its lifetime warnings, then clang-tidy), then every
# test again under AddressSanitizer and UndefinedBehaviorSanitizer (the
# application's, the views' and the end-to-end run of the binary included),
# then the tests of the parts that share state between threads under
# ThreadSanitizer, then a short run of every libFuzzer target.
test: build
	scripts/run-tests $(BUILD) -LE slow
	$(MAKE) check-clang
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) fuzz-smoke

# The model test of sync at length: seeds 1 to 5,000 in sixteen shards
# run side by side, each on a private Dovecot of one server shape (with and
# without MOVE, UIDPLUS, CONDSTORE/QRESYNC); `make test` runs seeds 1 to
# 200 and the fixed seeds (`ctest -L sync-model` alone). A failing seed
# prints its steps; KELV_SYNC_MODEL_SEEDS=N runs one.
sync-model: configure
	cmake --build $(BUILD) -j $(JOBS) --target sync_model_long_tests
	scripts/run-tests $(BUILD) -L '^sync-long$$'

# 5,000 seeded hostile pages through the reader's render path (its test runs
# 200 in `make test`); KELV_HOSTILE_SEED=N replays from seed N.
hostile: build
	KELV_HOSTILE_SHAPES=$${KELV_HOSTILE_SHAPES:-5000} KELV_HOSTILE_FIGURES=1 $(BUILD)/tests/hostile/hostile_shapes_tests

test-fast: build
	scripts/run-tests $(BUILD) -LE 'slow|integration'

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKELV_SANITIZE=ON -DKELV_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-tests $(ASAN_BUILD) -LE '^(slow|no-asan)$$'

# The task runtime, the store (its writer thread), the log copier, sync and
# the watchers, under ThreadSanitizer: only their tests are built there.
# GLib's slice allocator hands blocks between threads under locks of its own
# that the sanitizer does not see: GMime's parses on the parse pool then read
# as races. G_SLICE=always-malloc has it take them from malloc, which the
# sanitizer follows.
TSAN_TESTS := shim_tests state_tests diagnostics_tests base_error_tests lang_tests base_texts_tests \
  startup_tests keyring_tests store_tests cache_tests stored_rows_tests search_tests local_prefs_tests \
  sync_tests live_session_tests sync_dovecot_tests sync_truth_tests pop3_fetch_tests pop3_dovecot_tests
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELV_TSAN=ON -DKELV_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	G_SLICE=always-malloc scripts/run-tests $(TSAN_BUILD) -L '^(runtime|store|cache|search|watchers)$$' -LE '^(slow|ui|no-asan)$$'
	G_SLICE=always-malloc scripts/run-tests $(TSAN_BUILD) -L '^pop3$$' -LE '^(slow|ui|no-asan)$$' -E '_fuzz_'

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

# The whole tree through clang++-19 without code generation, Clang's lifetime
# warnings as errors, then clang-tidy-19 over src/ with the checks of
# .clang-tidy; both read the normal build's compile commands (and its
# generated headers).
# One check per core and GiB of memory available (the script's own count).
# Both steps run in `make test`: about 4 minutes on 32 cores.
CLANG_BUILD := build-clang
CHECK_CLANG ?=
check-clang: build
	scripts/check-clang --build $(BUILD) --out $(CLANG_BUILD) $(CHECK_CLANG)

# The mail view against headless Chromium on the whole generated corpus
# (`make test` compares 60 of its pages); the pairs below their floor are
# written to build/Testing/Temporary/fidelity/.
fidelity: build
	KELV_FIDELITY_ALL=1 scripts/run-tests $(BUILD) -R '^BrowserDifferential\.'

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "# $$(basename $$b)"; "$$b" || exit 1; done

# Every job's cost per message up to 1,000,000 messages (with 10,000 for
# the growth): hours, and tens of GB under the build tree, removed at its
# end. KELV_SCALE_SIZES picks other sizes.
bench-scale: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench_scale
	KELV_SCALE_SIZES="$${KELV_SCALE_SIZES:-10000 1000000}" $(BUILD)/bench/bench_scale

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD)
