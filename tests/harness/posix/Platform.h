#ifndef TESTS_HARNESS_POSIX_PLATFORM_H_
#define TESTS_HARNESS_POSIX_PLATFORM_H_

// Whether the harness may use what only Linux has: /proc, mount namespaces. A build defines
// DEMO_HARNESS_NO_LINUX to compile the portable paths on Linux too, as macOS and the BSDs take.
#if defined(__linux__) && !defined(DEMO_HARNESS_NO_LINUX)
#define DEMO_HARNESS_LINUX 1  // NOLINT(cppcoreguidelines-macro-usage): for #if
#else
#define DEMO_HARNESS_LINUX 0  // NOLINT(cppcoreguidelines-macro-usage): for #if
#endif

#endif  // TESTS_HARNESS_POSIX_PLATFORM_H_
