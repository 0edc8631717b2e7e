// SANITIZED_BUILD is defined where the test program is built with AddressSanitizer (gcc tells by
// __SANITIZE_ADDRESS__, clang by __has_feature): its allocator then stands in for the system heap,
// and its reports can be awaited.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
