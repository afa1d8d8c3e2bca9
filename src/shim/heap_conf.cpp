// jemalloc's settings for the program, read by jemalloc when the process
// starts (MALLOC_CONF in the environment still comes after them). Compiled
// into each program that links jemalloc (cmake/KelvHeap.cmake).
//
// Freed pages go back to the system within about a second of the work
// that freed them, instead of ten, and one background thread of
// jemalloc's does it: without it, pages freed by threads that then go
// idle (the parse workers after a download) stay until those threads
// allocate again, and a program that had synced a large folder held on to
// a hundred megabytes and more while it waited.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,max_background_threads:1,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
