// Fontconfig, which the PDF engine loads fonts through, keeps its
// configuration for the life of the process; LeakSanitizer is told so.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
