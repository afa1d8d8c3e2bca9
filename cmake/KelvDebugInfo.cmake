# Debug sections dominate the size of a build tree (every test program links
# the core with its debug info). Compressing them keeps a tree at about a third
# of its size, which matters when several clones build on one disk; gdb and
# the sanitizers' symbolisers read compressed sections as they are.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz=zlib KELV_HAVE_GZ)
if(KELV_HAVE_GZ)
  add_compile_options(-gz=zlib)
  add_link_options(-gz=zlib)
endif()
