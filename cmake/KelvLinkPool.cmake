# Links of the test programs are the memory peaks of a build: each one pulls
# the core, Qt and Asio with their debug sections (more again under the
# sanitizers), and a dozen at once can exhaust memory that the same number of
# compiles fits in easily. Ninja runs links in a pool of their own, sized by
# the memory available when the tree is configured (one link per 4 GiB, at
# least one); KELV_LINK_JOBS sets it by hand.
cmake_host_system_information(RESULT _kelv_avail_mib QUERY AVAILABLE_PHYSICAL_MEMORY)
math(EXPR _kelv_link_jobs "${_kelv_avail_mib} / 4096")
if(_kelv_link_jobs LESS 1)
  set(_kelv_link_jobs 1)
endif()
set(KELV_LINK_JOBS "${_kelv_link_jobs}" CACHE STRING "Links run at once (Ninja)")
set_property(GLOBAL APPEND PROPERTY JOB_POOLS kelv_link=${KELV_LINK_JOBS})
set(CMAKE_JOB_POOL_LINK kelv_link)
