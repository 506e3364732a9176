// Defaults for the sanitizer runtimes of an instrumented build. ASAN_OPTIONS, UBSAN_OPTIONS and
// LSAN_OPTIONS in the environment still override them.

extern "C" {

__attribute__((used)) const char* __asan_default_options() {
    return "detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1";
}

__attribute__((used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// Only leaks inside third-party libraries are suppressed; the file says which and why.
__attribute__((used)) const char* __lsan_default_options() {
    return "suppressions=" VORLIX_LEAK_SUPPRESSIONS;
}
}
