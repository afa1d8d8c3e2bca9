# Debug sections dominate the size of a build tree: every test program links
# the core, Qt and Asio templates with their debug info. Two measures keep a
# tree small enough for several clones (and their sanitizer builds) on one
# disk:
# - line tables only (-g1) unless KELV_FULL_DEBUG_INFO is on: backtraces, the
#   sanitizers' reports and perf keep file and line, while the type and
#   variable records, most of the size, are left out (a full tree took 14 GB);
# - compressed sections, which gdb and the symbolisers read as they are.
include(CheckCXXCompilerFlag)
option(KELV_FULL_DEBUG_INFO "Full debug records (types, variables) instead of line tables" OFF)
if(NOT KELV_FULL_DEBUG_INFO)
  add_compile_options($<$<OR:$<CONFIG:Debug>,$<CONFIG:RelWithDebInfo>>:-g1>)
endif()
check_cxx_compiler_flag(-gz=zlib KELV_HAVE_GZ)
if(KELV_HAVE_GZ)
  add_compile_options(-gz=zlib)
  add_link_options(-gz=zlib)
endif()
