// Marks a hand-off between threads that passes through a library the thread
// sanitizer cannot see into (GLib's thread pool, the GStreamer bus, appsink
// callbacks): the sending thread releases an address once its writes are done,
// the receiving thread acquires the same address before it reads, so the
// sanitizer orders the two. Compiles to nothing without the sanitizer.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace sys
{
// True in a thread sanitizer build, where hand-offs are marked.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kMarksHandOffs = true;
#else
inline constexpr bool kMarksHandOffs = false;
#endif

// On the sending thread, after the writes the receiver will read.
inline void HandOffRelease([[maybe_unused]] const void* what)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(what));
#endif
}

// On the receiving thread, before it reads what the sender wrote.
inline void HandOffAcquire([[maybe_unused]] const void* what)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(what));
#endif
}
} // namespace sys
