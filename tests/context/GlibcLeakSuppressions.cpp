// The locale test points LOCPATH at a locale it builds itself; glibc's newlocale then
// leaks its copy of the search path on every call (a glibc fault, not the library's).
// Leak checking reads these suppressions from the test program itself, in addition to
// the suite's suppression file.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}
