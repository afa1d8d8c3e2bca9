// jemalloc's settings for the program, read by jemalloc when the process
// starts (MALLOC_CONF in the environment still comes after them). Compiled
// into each program that links jemalloc (cmake/KelvHeap.cmake).
//
// Freed pages go back to the system within about a second of the work
// that freed them, instead of ten: a finished sync pass or a closed
// message leaves the idle program near what it holds, at no cost a
// download shows.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "dirty_decay_ms:1000,muzzy_decay_ms:0";
}
