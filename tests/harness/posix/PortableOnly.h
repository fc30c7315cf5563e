#ifndef TESTS_HARNESS_POSIX_PORTABLEONLY_H_
#define TESTS_HARNESS_POSIX_PORTABLEONLY_H_

// Forced into the compile that takes the harness as macOS and the BSDs take it: glibc declares
// what only Linux has (or what macOS and OpenBSD lack), so each such name fails here by name.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// NOLINTNEXTLINE(clang-diagnostic-unknown-pragmas): GCC's and clang's own
#pragma GCC poison fexecve unshare setns mount umount2 pipe2 dup3 syscall

#endif  // TESTS_HARNESS_POSIX_PORTABLEONLY_H_
