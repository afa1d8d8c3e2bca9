# Every compile goes through ccache when it is installed. The Makefile sets
# CCACHE_BASEDIR to the source tree and CCACHE_NOHASHDIR so that a clean
# clone in another folder hits the same cache entries.
find_program(KELV_CCACHE ccache)
if(KELV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${KELV_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${KELV_CCACHE}")
endif()
