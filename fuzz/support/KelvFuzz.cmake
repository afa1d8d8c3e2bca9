# Helpers for the mutation drivers of the readers of outside input. The
# reader's sources are compiled again under AddressSanitizer and
# UndefinedBehaviorSanitizer whatever the build type, so that a short run in
# the normal tests catches memory faults too.
#
#   kelv_fuzz_library(NAME TARGET lib [DEPS ...])
#     the sources of library `lib`, sanitized, as the static library NAME.
#   kelv_fuzz_entry(NAME ENTRY file LIB lib SEEDS dir LABEL label [RUNS n])
#     the program NAME (the shared mutation driver + the entry point, which
#     names its tokens with fuzz_tokens()), and a CTest run of it
#     over the seed folder for RUNS mutated inputs (20000 unless given).
set(KELV_FUZZ_DRIVER "${CMAKE_SOURCE_DIR}/fuzz/support/mutation_driver.cpp")

function(kelv_fuzz_library name)
  cmake_parse_arguments(A "" "TARGET" "DEPS" ${ARGN})
  get_target_property(srcs ${A_TARGET} SOURCES)
  get_target_property(dir ${A_TARGET} SOURCE_DIR)
  set(abs)
  foreach(s IN LISTS srcs)
    if(IS_ABSOLUTE "${s}")
      list(APPEND abs "${s}")
    else()
      list(APPEND abs "${dir}/${s}")
    endif()
  endforeach()
  add_library(${name} STATIC ${abs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${KELV_FUZZ_SAN} -O1 -g)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE kelv_warnings)
  target_link_options(${name} INTERFACE ${KELV_FUZZ_SAN})
endfunction()

function(kelv_fuzz_entry name)
  cmake_parse_arguments(A "" "ENTRY;LIB;SEEDS;LABEL;RUNS" "" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  add_executable(${name} "${KELV_FUZZ_DRIVER}" "${A_ENTRY}")
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/fuzz")
  target_compile_options(${name} PRIVATE ${KELV_FUZZ_SAN} -O1 -g)
  target_link_libraries(${name} PRIVATE ${A_LIB} kelv_warnings)
  add_test(NAME ${name}_short COMMAND ${name} "${A_SEEDS}" ${A_RUNS} 1 300)
  set_tests_properties(${name}_short PROPERTIES LABELS "${A_LABEL}" TIMEOUT 900
    ENVIRONMENT "${KELV_FUZZ_ENV}")
endfunction()
