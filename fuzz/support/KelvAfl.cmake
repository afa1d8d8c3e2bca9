# AFL++ runs of the readers of outside input. Included at the end of
# tests/CMakeLists.txt, once every fuzz library is defined.
#
# In a tree configured with the AFL++ compilers (fuzz/support/afl.sh builds
# one under the normal build folder), each entry point below becomes the
# program afl_<name> in <tree>/afl/: the entry and the file driver
# (afl_main.cpp) over the entry's sanitized fuzz library.
#
# In the normal tree, when afl-fuzz and afl-g++ are installed, the test
# afl_build makes that second tree and each afl_<name> test runs afl-fuzz on
# a copy of the entry's seeds for KELV_AFL_SECONDS (label slow); a test fails
# when its run saved a crash. Without AFL++ nothing is registered.
#
# One row per entry: name | entry sources (under fuzz/) | fuzz library | seeds
# (under tests/data/).
set(KELV_AFL_ENTRIES
  "imap_response|imap/response_fuzz.cpp,imap/tokens.cpp|kelv_imap_fuzz_lib|imap/fuzz/response"
  "imap_bodystructure|imap/bodystructure_fuzz.cpp,imap/tokens.cpp|kelv_imap_fuzz_lib|imap/fuzz/bodystructure"
  "mime|mime/fuzz_mime.cpp|kelv_mime_fuzz_lib|mime"
  "text_words|text/words_fuzz.cpp|kelv_text_fuzz_lib|text/fuzz/words"
  "text_charsets|text/charsets_fuzz.cpp|kelv_text_fuzz_lib|text/fuzz/charsets"
  "text_rtf|text/rtf_fuzz.cpp|kelv_text_fuzz_lib|text/fuzz/rtf"
  "calendar_ical|calendar/ical_fuzz.cpp|kelv_calendar_fuzz_lib|calendar/fuzz/ical"
  "records_json|records/json_fuzz.cpp|kelv_records_fuzz_lib|records/fuzz/json"
  "mailview_html|mailview/html_fuzz.cpp|kelv_mailview_fuzz_lib|mailview/fuzz/html"
  "kelvpass_reader|kelvpass/reader_fuzz.cpp|kelv_kelvpass_fuzz_lib|kelvpass/fuzz"
  "pdfview|pdfview/pdf_fuzz.cpp|kelv_pdfview_fuzz_lib|pdfview/fuzz"
  "mailview_render|mailview/render_fuzz.cpp|kelv_mailview_render_fuzz_lib|mailview/fuzz/render")

set(KELV_AFL_SECONDS 60 CACHE STRING "Seconds of afl-fuzz per entry point in the slow afl_<name> tests")

set(_afl_names)
foreach(row IN LISTS KELV_AFL_ENTRIES)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(APPEND _afl_names ${name})
endforeach()

if(CMAKE_CXX_COMPILER MATCHES "afl-")
  include("${CMAKE_SOURCE_DIR}/fuzz/support/KelvFuzz.cmake")
  # The MIME entry's normal program links the plain library; AFL gets a
  # sanitized copy like the other entries.
  pkg_check_modules(KELV_AFL_GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
  pkg_check_modules(KELV_AFL_CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(KELV_AFL_ICUUC REQUIRED IMPORTED_TARGET icu-uc)
  kelv_fuzz_library(kelv_mime_fuzz_lib TARGET kelv_core_mime
    DEPS kelv_base_error kelv_base_text kelv_core_records kelv_core_state fmt::fmt OpenSSL::Crypto
         PkgConfig::KELV_AFL_GMIME PkgConfig::KELV_AFL_CURL PkgConfig::KELV_AFL_ICUUC)
  foreach(row IN LISTS KELV_AFL_ENTRIES)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 entries)
    list(GET row 2 lib)
    string(REPLACE "," ";" entries "${entries}")
    list(TRANSFORM entries PREPEND "${CMAKE_SOURCE_DIR}/fuzz/")
    add_executable(afl_${name} EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/fuzz/support/afl_main.cpp" ${entries})
    target_include_directories(afl_${name} PRIVATE "${CMAKE_SOURCE_DIR}/fuzz")
    target_compile_options(afl_${name} PRIVATE ${KELV_FUZZ_SAN} -O1 -g)
    target_link_libraries(afl_${name} PRIVATE ${lib} kelv_warnings)
    set_target_properties(afl_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/afl")
  endforeach()
  return()
endif()

find_program(KELV_AFL_FUZZ afl-fuzz)
find_program(KELV_AFL_GXX afl-g++)
if(NOT KELV_AFL_FUZZ OR NOT KELV_AFL_GXX)
  return()
endif()
set(_afl_script "${CMAKE_SOURCE_DIR}/fuzz/support/afl.sh")
set(_afl_work "${CMAKE_BINARY_DIR}/afl")
add_test(NAME afl_build COMMAND "${_afl_script}" build "${CMAKE_SOURCE_DIR}" "${_afl_work}" ${_afl_names})
set_tests_properties(afl_build PROPERTIES LABELS slow TIMEOUT 7200 FIXTURES_SETUP kelv_afl)
foreach(row IN LISTS KELV_AFL_ENTRIES)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 3 seeds)
  add_test(NAME afl_${name}
    COMMAND "${_afl_script}" run "${_afl_work}" ${name} "${CMAKE_SOURCE_DIR}/tests/data/${seeds}" ${KELV_AFL_SECONDS})
  math(EXPR _afl_timeout "${KELV_AFL_SECONDS} + 600")
  set_tests_properties(afl_${name} PROPERTIES LABELS slow TIMEOUT ${_afl_timeout} FIXTURES_REQUIRED kelv_afl)
endforeach()
