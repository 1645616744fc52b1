#pragma once

// KELVANE_ASAN is 1 in a build under AddressSanitizer, whichever compiler made it: GCC says so
// with a macro of its own, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KELVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANE_ASAN 1
#endif
#endif
#ifndef KELVANE_ASAN
#define KELVANE_ASAN 0
#endif
