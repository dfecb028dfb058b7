// Qt's event queue orders a posted event (or a queued call) after its making with locks of its
// own, which ThreadSanitizer cannot see in an uninstrumented Qt. These calls tell it about that
// hand-over: a release where the event is posted, an acquire where it is taken, on the event or
// on a tag both sides share. In other builds they are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define KESTRUNE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRUNE_THREAD_SANITIZER 1
#endif
#endif

#if defined(KESTRUNE_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

inline void MarkHandedOver(void* object) { __tsan_release(object); }
inline void MarkTakenOver(void* object) { __tsan_acquire(object); }
#else
inline void MarkHandedOver(void*) {}
inline void MarkTakenOver(void*) {}
#endif
