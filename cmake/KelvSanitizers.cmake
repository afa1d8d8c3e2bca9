if(KELV_SANITIZE)
  # Undefined behaviour traps in place instead of calling the UBSan runtime:
  # every check stays, but without the runtime's per-check source records,
  # which made up most of an instrumented program (a sanitizer tree was
  # near 30 GB and filled the disk of a build beside other work). A trap is
  # reported by AddressSanitizer with the stack and the file and line of the
  # check (scripts/run-tests sets handle_sigill).
  add_compile_options(-fsanitize=address,undefined -fsanitize-undefined-trap-on-error -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The mutation drivers of the readers of outside input are sanitized in every
# build, with the UBSan runtime's own reports (they are small; in the
# sanitizer build too, where the traps above would otherwise reach them), and each run
# keeps a small quarantine of freed blocks: the drivers fail when their peak
# memory passes a bound, and ASan's default quarantine (256 MB) would count
# as theirs.
set(KELV_FUZZ_SAN -fsanitize=address,undefined -fno-sanitize-undefined-trap-on-error -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
set(KELV_FUZZ_ENV "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=32" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# ThreadSanitizer, for the tests of the parts that share state between
# threads (the task runtime, the store's writer, the log copier, the sync
# and watcher pools): its own tree (make test-tsan), since it cannot be
# combined with AddressSanitizer. Only those tests are built there.
option(KELV_TSAN "Build with ThreadSanitizer" OFF)
if(KELV_TSAN)
  if(KELV_SANITIZE)
    message(FATAL_ERROR "KELV_TSAN and KELV_SANITIZE cannot be combined")
  endif()
  # g++ warns that ThreadSanitizer does not model the fences of Asio's
  # reference counts and handler completions: they pair with atomic
  # operations it does see, and what it misses shows as a report, which
  # tests/tsan.supp then names.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()

# The libFuzzer tree (KELV_FUZZ_LIBFUZZER, Clang): every source of ours gets
# the coverage hooks the fuzzer steers by and both sanitizers, with the
# UBSan runtime's reports and no recovery, so that any undefined behaviour
# stops the run as a crash. The fuzz programs alone link the fuzzer itself
# (fuzz/CMakeLists.txt).
if(KELV_FUZZ_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELV_FUZZ_LIBFUZZER needs Clang (for example -DCMAKE_CXX_COMPILER=clang++-19)")
  endif()
  # Optimised as libFuzzer programs usually are, with the assertions kept.
  set(CMAKE_C_FLAGS_RELEASE "-O1")
  set(CMAKE_CXX_FLAGS_RELEASE "-O1")
  # The coverage hooks leave out the standard library's and the other
  # libraries' templates and inline functions compiled into our objects
  # (fuzz/coverage_ignore.txt): they were a quarter of the counters the
  # fuzzer reads and keeps after each input of the mail view's targets, and
  # what it steers by is our code. The sanitizers check them as before.
  # Neither the compiler's dependencies nor the compiler cache know of the
  # list: the compilers read a copy named by its digest, so that an edit of
  # it changes their flags and rebuilds the tree.
  set(_kelv_cov_ignore "${CMAKE_SOURCE_DIR}/fuzz/coverage_ignore.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kelv_cov_ignore}")
  file(MD5 "${_kelv_cov_ignore}" _kelv_cov_ignore_md5)
  set(_kelv_cov_ignore_copy "${CMAKE_BINARY_DIR}/fuzz/coverage_ignore-${_kelv_cov_ignore_md5}.txt")
  configure_file("${_kelv_cov_ignore}" "${_kelv_cov_ignore_copy}" COPYONLY)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      "-fsanitize-coverage-ignorelist=${_kelv_cov_ignore_copy}"
                      -fno-omit-frame-pointer -gline-tables-only
                      # libstdc++ 12's std::stable_sort calls its own
                      # std::get_temporary_buffer, deprecated in C++23, and
                      # Clang reports that inside the library's header.
                      -Wno-deprecated-declarations)
  add_link_options(-fsanitize=address,undefined)
endif()
