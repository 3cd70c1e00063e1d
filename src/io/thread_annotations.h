// Clang's thread-safety annotations: which mutex guards a member, which a
// function needs held. Clang's -Wthread-safety checks every access against
// them (scripts/lint); other compilers see nothing.
#ifndef ECHOREAP_IO_THREAD_ANNOTATIONS_H_
#define ECHOREAP_IO_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define ECHOREAP_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ECHOREAP_THREAD_ANNOTATION(x)
#endif

// A class whose objects are a capability (a mutex).
#define CAPABILITY(name) ECHOREAP_THREAD_ANNOTATION(capability(name))
// A class that holds a capability from its construction to its end.
#define SCOPED_CAPABILITY ECHOREAP_THREAD_ANNOTATION(scoped_lockable)
// A member read and written only with the mutex held.
#define GUARDED_BY(x) ECHOREAP_THREAD_ANNOTATION(guarded_by(x))
// A function called only with the mutexes held.
#define REQUIRES(...) ECHOREAP_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes or gives up the mutexes.
#define ACQUIRE(...) ECHOREAP_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ECHOREAP_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function called only without the mutexes held.
#define EXCLUDES(...) ECHOREAP_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

#endif  // ECHOREAP_IO_THREAD_ANNOTATIONS_H_
