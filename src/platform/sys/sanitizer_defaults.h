// Defaults for the sanitizer runtimes, read only in sanitizer builds: full
// stacks on allocation, leak reports that belong to outside libraries left
// out (the PulseAudio device provider keeps its context when no sound server
// answers, the Vulkan device provider keeps its error text, libraries
// allocate once while they are loaded), and the thread sanitizer's view of
// outside libraries. Include this header in exactly one source file of each
// executable.
#pragma once

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// GLib, GStreamer, Qt and the other outside libraries are not built with the
// thread sanitizer: it sees only the calls they make through its
// interceptors (memcpy, free, pthread). Those calls' memory accesses are left
// out (they are synchronised by the libraries' futexes and atomics, which it
// cannot see), while their pthread locking still counts, so a project access
// racing a project access stays visible on every thread. (A per-library
// called_from_lib suppression would leave out the library's locking too and
// pair a lock in one library with an unlock in another.)
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:gst_vulkan_instance_open\n"
           "leak:_dl_init\n";
}
