# Warnings every target of ours compiles with; -Werror keeps the tree clean.
add_library(kelv_warnings INTERFACE)
target_compile_options(kelv_warnings INTERFACE
  -Wall -Wextra -Werror
  # g++ 12 pairs an Asio coroutine frame's allocation with the wrong
  # deallocator once frames are inlined and reports a mismatch that is not
  # there; the frames come from Asio's own allocator and go back to it.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>
  # Our own paths in diagnostics and debug info are relative to the tree,
  # so that builds from two clones produce the same objects.
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
