#pragma once

// Which sanitizers instrument this build, each 0 or 1, for the test helpers that replace
// functions a sanitizer may own. GCC announces them with predefined macros, Clang (and GCC 14)
// through __has_feature.

#ifdef __has_feature
#define MOTTLEWISP_HAS_FEATURE(name) __has_feature(name)
#else
#define MOTTLEWISP_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || MOTTLEWISP_HAS_FEATURE(address_sanitizer)
#define MOTTLEWISP_ADDRESS_SANITIZER 1
#else
#define MOTTLEWISP_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__) || MOTTLEWISP_HAS_FEATURE(thread_sanitizer)
#define MOTTLEWISP_THREAD_SANITIZER 1
#else
#define MOTTLEWISP_THREAD_SANITIZER 0
#endif

#if MOTTLEWISP_HAS_FEATURE(memory_sanitizer)
#define MOTTLEWISP_MEMORY_SANITIZER 1
#else
#define MOTTLEWISP_MEMORY_SANITIZER 0
#endif

#if defined(__SANITIZE_HWADDRESS__) || MOTTLEWISP_HAS_FEATURE(hwaddress_sanitizer)
#define MOTTLEWISP_HWADDRESS_SANITIZER 1
#else
#define MOTTLEWISP_HWADDRESS_SANITIZER 0
#endif

#if MOTTLEWISP_HAS_FEATURE(realtime_sanitizer)
#define MOTTLEWISP_REALTIME_SANITIZER 1
#else
#define MOTTLEWISP_REALTIME_SANITIZER 0
#endif
