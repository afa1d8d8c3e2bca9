# Warnings every target of ours compiles with; -Werror keeps the tree clean.
add_library(kelv_warnings INTERFACE)
target_compile_options(kelv_warnings INTERFACE
  -Wall -Wextra -Werror
  # Our own paths in diagnostics and debug info are relative to the tree,
  # so that builds from two clones produce the same objects.
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
