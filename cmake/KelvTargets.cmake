# Helpers that keep each area's CMakeLists.txt short.
#
#   kelv_library(NAME SOURCES ... [DEPS ...])
#     a static library of ours, with src/ on its include path.
#   kelv_test(NAME SOURCES ... [DEPS ...] LABELS ... [TIMEOUT s])
#     a GoogleTest program registered with CTest; each test case becomes a
#     CTest test carrying the labels.
#   kelv_bench(NAME SOURCES ... [DEPS ...])
#     a benchmark program built into build/bench/.
#   kelv_test_fixture(NAME [OBJECT] SOURCES ... [DEPS ...])
#     a static library of test support (a fixture, a stand-in server) that
#     test programs and benchmarks of other folders link, with src/ and
#     tests/ on its include path; defined once, in the folder of its sources.
#     OBJECT makes it an object library, for sources that register with
#     GoogleTest from a static initialiser (a static library would leave
#     them out of the programs, since nothing calls them by name).
#   kelv_ui_variants(NAME TARGET t FILTER f LABELS ...)
#     the UI tests of TARGET matching FILTER again on Mesa's llvmpipe through
#     OpenGL and at scale 2, in a virtual X server (tests NAME_llvmpipe and
#     NAME_scale2; each variant has its own pictures).
include(GoogleTest)

# The program's own font families, as TrueType files of the build (made by
# src/app/ui from ui/theme/fonts and the bundled monospace family).
set(KELV_BUNDLED_FONTS_DIR "${CMAKE_BINARY_DIR}/src/app/ui/fonts")
# Every test sees those families and no others: a fontconfig that holds the
# bundled folder and, of the system's fonts, only the families the
# program leaves to the system and the pictures were drawn with (DejaVu, from
# fonts-dejavu-core and -extra, for glyphs the bundled families lack, and the
# colour emoji of fonts-noto-color-emoji, and the Chinese and Japanese glyphs
# of fonts-droid-fallback), so that what a test draws, and the
# reference pictures above all, does not change with other fonts installed
# on the machine (a system "monospace" or another fallback family). It keeps
# the system's rules on how text is drawn (hinting, antialiasing, synthetic
# styles), which the pictures were made with; the user's and the machine's
# own additions, which may name more folders, are left out. The system's
# DejaVu folder comes before the bundled one, which holds a copy of its
# monospace family: with the copy listed first, Qt took DejaVu Sans Mono
# before DejaVu Sans as the fallback of a serif text, and Arabic in
# a serif face was drawn in monospace letters, where a browser on the same
# fonts draws DejaVu Sans (and did so here before the bundled folder was
# filled).
set(KELV_TEST_FONTCONFIG "${CMAKE_BINARY_DIR}/tests/fontconfig/fonts.conf")
set(_kelv_emoji_dir "${CMAKE_BINARY_DIR}/tests/fontconfig/emoji")
file(MAKE_DIRECTORY "${_kelv_emoji_dir}")
if(EXISTS "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")
  file(CREATE_LINK "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf" "${_kelv_emoji_dir}/NotoColorEmoji.ttf" SYMBOLIC)
endif()
if(EXISTS "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf")
  file(CREATE_LINK "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf" "${_kelv_emoji_dir}/DroidSansFallbackFull.ttf" SYMBOLIC)
endif()
file(GLOB _kelv_font_rules "/etc/fonts/conf.d/*.conf")
list(FILTER _kelv_font_rules EXCLUDE REGEX "/(50-user|51-local)\\.conf$")
set(_kelv_font_config
  "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
  "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
  "  <dir>${KELV_BUNDLED_FONTS_DIR}</dir>\n"
  "  <dir>${_kelv_emoji_dir}</dir>\n"
  "  <cachedir>${CMAKE_BINARY_DIR}/tests/fontconfig/cache</cachedir>\n")
foreach(rule IN LISTS _kelv_font_rules)
  string(APPEND _kelv_font_config "  <include ignore_missing=\"yes\">${rule}</include>\n")
endforeach()
string(APPEND _kelv_font_config "</fontconfig>\n")
file(WRITE "${KELV_TEST_FONTCONFIG}" ${_kelv_font_config})

# Every test gets a session bus address that leads nowhere, so that no
# library starts one of its own: under a display (the X server of the
# llvmpipe and scale-2 runs), the D-Bus library started `dbus-launch
# --autolaunch`, whose watcher ends its bus when the X server goes, then
# three seconds later sends SIGKILL to the bus's old process number, which
# on a busy machine already belonged to another process (a test reported
# "Subprocess killed"). Tests that need a bus start a private one.
set(KELV_TEST_NO_BUS "DBUS_SESSION_BUS_ADDRESS=unix:path=${CMAKE_BINARY_DIR}/tests/no-session-bus")

# The kind of our own libraries. Static in the normal build, so that the
# program is one file. Shared in the sanitizer build: every test program
# there links most of the application, and instrumented code copied into
# each of some two hundred programs filled tens of gigabytes of disk; as
# shared libraries it is there once. No export macro is defined for them
# (every symbol stays visible, as in the static build), so that their
# compiles are the same as the static ones and hit the same compiler cache.
if(KELV_SANITIZE)
  set(KELV_LIBRARY_KIND SHARED)
else()
  set(KELV_LIBRARY_KIND STATIC)
endif()

# Defines one of our libraries of KELV_LIBRARY_KIND; for the folders that
# declare theirs by hand.
function(kelv_add_library name)
  add_library(${name} ${KELV_LIBRARY_KIND} ${ARGN})
  kelv_library_kind_properties(${name})
endfunction()

# What a shared library of ours needs: no export macro, and its folder
# remembered, so that the program installed from a sanitizer tree (the
# end-to-end run installs it) finds its libraries in that tree.
function(kelv_library_kind_properties name)
  if(KELV_LIBRARY_KIND STREQUAL "SHARED")
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    set_property(GLOBAL APPEND PROPERTY KELV_SHARED_LIBRARY_DIRS "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
endfunction()

function(kelv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  kelv_add_library(${name} ${A_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE kelv_warnings)
endfunction()

# A library that starts one of the program's helper programs (installed
# under libexec/kelvaran) finds it built, and tells where it is: beside the
# build when run from the build tree, else relative to the installed
# binary (shim/helper_program.h reads the three paths).
function(kelv_helper_program lib program)
  add_dependencies(${lib} ${program})
  file(RELATIVE_PATH from_bin "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}"
    "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/kelvaran/${program}")
  target_compile_definitions(${lib} PRIVATE
    KELV_BUILD_TREE="${CMAKE_BINARY_DIR}"
    KELV_HELPER_IN_TREE="$<TARGET_FILE:${program}>"
    KELV_HELPER_FROM_BIN="${from_bin}")
endfunction()

function(kelv_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  # The sanitizer run leaves out the programs labelled no-asan (those that
  # bring a sanitizer of their own, or whose reference figures the
  # instrumentation would change). Their targets stay defined, so the lists
  # that name them still configure, but they are not built there nor
  # registered.
  set(skipped FALSE)
  if(KELV_SANITIZE AND "no-asan" IN_LIST A_LABELS)
    set(skipped TRUE)
    set_property(GLOBAL APPEND PROPERTY KELV_SKIPPED_TESTS ${name})
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${A_DEPS} kelv_test_support kelv_test_signals GTest::gmock kelv_warnings kelv_heap)
  if(skipped)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(test_env "KELV_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;FONTCONFIG_FILE=${KELV_TEST_FONTCONFIG};${KELV_TEST_NO_BUS}")
  gtest_discover_tests(${name}
    PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "${test_env}"
    DISCOVERY_TIMEOUT 60)
  # Labels are set by a script of our own that runs after the discovered
  # tests are added: passed through PROPERTIES, a list of several labels is
  # flattened into stray property names and only the first label survives.
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  # The same script sets their environment again, so that a change of it
  # reaches tests discovered before.
  file(WRITE "${label_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\" ENVIRONMENT \"${test_env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()

function(kelv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/bench")
  target_link_libraries(${name} PRIVATE ${A_DEPS} kelv_warnings kelv_heap)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# A fixture is built only for the programs that link it: those the
# sanitizer run leaves out (see kelv_test) take theirs with them.
function(kelv_test_fixture name)
  cmake_parse_arguments(A "OBJECT" "" "SOURCES;DEPS" ${ARGN})
  if(A_OBJECT)
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${A_SOURCES})
  else()
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE kelv_warnings)
endfunction()


# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, so a new
# area only needs its own folder.
function(kelv_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true "${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# Runs a UI test program again in a virtual X server on Mesa's llvmpipe
# through OpenGL and at scale 2: tests NAME_llvmpipe and NAME_scale2 running
# TARGET with FILTER (a gtest filter), with LABELS. Each run also gets
# KELV_GALLERY_VARIANT set to its variant's name. Nothing without xvfb-run.
function(kelv_ui_variants name)
  cmake_parse_arguments(A "" "TARGET;FILTER" "LABELS" ${ARGN})
  find_program(KELV_XVFB_RUN xvfb-run)
  get_property(skipped GLOBAL PROPERTY KELV_SKIPPED_TESTS)
  if(NOT KELV_XVFB_RUN OR "${A_TARGET}" IN_LIST skipped)
    return()
  endif()
  foreach(variant IN ITEMS llvmpipe scale2)
    if(variant STREQUAL "llvmpipe")
      # The basic render loop draws on the test's own thread: the threaded
      # loop's render thread could still be finishing a frame while a test
      # program tears its windows down at exit.
      set(env "QT_QUICK_BACKEND=rhi;QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic;LIBGL_ALWAYS_SOFTWARE=1;GALLIUM_DRIVER=llvmpipe;QML_DISABLE_DISTANCEFIELD=1")
      if(KELV_SANITIZE)
        # The leak check's tracer stops every thread of the process at exit,
        # and with llvmpipe's many rasteriser threads on a busy machine it
        # crashed now and then ("Tracer caught signal 11"). The same tests
        # run with the leak check on the offscreen platform; here the other
        # checks stay.
        string(APPEND env ";ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:strict_string_checks=1:handle_sigill=1:suppressions=${CMAKE_SOURCE_DIR}/tests/asan.supp")
      endif()
    else()
      set(env "QT_SCALE_FACTOR=2")
    endif()
    # Each run starts its search for a free display at a number of its own:
    # from one shared starting number, runs launched in the same instant
    # took the same display and all but one failed to connect to it.
    get_property(display GLOBAL PROPERTY KELV_XVFB_NEXT_DISPLAY)
    if(NOT display)
      set(display 200)
    endif()
    math(EXPR next "${display} + 3")
    set_property(GLOBAL PROPERTY KELV_XVFB_NEXT_DISPLAY ${next})
    add_test(NAME ${name}_${variant}
      COMMAND "${KELV_XVFB_RUN}" -a -n ${display} -s "-screen 0 2560x2048x24" $<TARGET_FILE:${A_TARGET}> --gtest_filter=${A_FILTER})
    set_tests_properties(${name}_${variant} PROPERTIES
      LABELS "${A_LABELS}"
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;${env};KELV_GALLERY_VARIANT=${variant};KELV_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data;FONTCONFIG_FILE=${KELV_TEST_FONTCONFIG};${KELV_TEST_NO_BUS}")
  endforeach()
endfunction()
