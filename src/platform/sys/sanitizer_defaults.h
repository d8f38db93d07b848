// Defaults for the sanitizer runtimes, read only in sanitizer builds: full
// stacks on allocation, and leak reports that belong to outside libraries
// left out (the PulseAudio device provider keeps its context when no sound
// server answers, the Vulkan device provider keeps its error text, libraries
// allocate once while they are loaded). Include this header in exactly one
// source file of each executable.
#pragma once

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:gst_vulkan_instance_open\n"
           "leak:_dl_init\n";
}
