# The program's allocator: jemalloc, linked into the program, its
# benchmarks and its tests (kelv_heap below), so that all three run on the
# heap the program runs on. shim/heap.cpp sees at run time which heap it
# has. The sanitizer builds and the mutation drivers keep their runtime's
# own allocator and do not link it.
option(KELV_JEMALLOC "Link the program, its benchmarks and its tests with jemalloc" ON)
add_library(kelv_heap INTERFACE)
set(KELV_HEAP_IS_JEMALLOC OFF)
if(KELV_JEMALLOC AND NOT KELV_SANITIZE AND NOT KELV_TSAN)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KELV_JEMALLOC_PKG REQUIRED IMPORTED_TARGET jemalloc)
  # Named on the link line even where nothing calls it by name: it takes
  # over malloc for the whole process.
  target_link_libraries(kelv_heap INTERFACE "-Wl,--no-as-needed" PkgConfig::KELV_JEMALLOC_PKG "-Wl,--as-needed")
  target_sources(kelv_heap INTERFACE "${CMAKE_SOURCE_DIR}/src/shim/heap_conf.cpp")
  set(KELV_HEAP_IS_JEMALLOC ON)
endif()
