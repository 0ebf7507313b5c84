// ThreadSanitizer's defaults for the tests of the process's end, in a
// ThreadSanitizer build only. Their children end through _exit, which
// ThreadSanitizer would otherwise hold for a second (atexit_sleep_ms) while
// the child's other threads run on: the deadline's hand-back would then
// run as well, and the tests would see an end that the program without
// ThreadSanitizer never has. Options given in TSAN_OPTIONS still win.
extern "C" const char* __tsan_default_options() { return "atexit_sleep_ms=0"; }
