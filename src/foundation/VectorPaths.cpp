// The processor's vector paths, read once, and the limit on them.
#include "foundation/VectorPaths.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

VectorPath detectProcessorPath()
{
#if defined(__x86_64__)
    // This is needed before the supports checks so that they hold even when this runs from another
    // file's static constructor.
    __builtin_cpu_init();
    // Avx512 needs all three features; a processor with F and BW but no VBMI falls through to the
    // Avx2 check.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vbmi"))
        return VectorPath::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return VectorPath::Avx2;
#endif
    return VectorPath::Plain;
}

VectorPath limitFromEnvironment()
{
    const char* value = std::getenv("GORVAX_NO_AVX512");
    // Only a non-empty value other than "0" caps the path at Avx2; unset, "" or "0" leaves the cap
    // at the widest.
    return value && *value && std::strcmp(value, "0") != 0 ? VectorPath::Avx2 : VectorPath::Avx512;
}

// Read on first use, so that loops run from other files' static constructors see it too.
std::atomic<VectorPath>& currentPath()
{
    // The min relies on the order Plain < Avx2 < Avx512: a processor with Avx512 under
    // GORVAX_NO_AVX512=1 starts at Avx2.
    static std::atomic<VectorPath> path{std::min(processorVectorPath(), limitFromEnvironment())};
    return path;
}

} // namespace

VectorPath processorVectorPath()
{
    static const VectorPath path = detectProcessorPath();
    return path;
}

VectorPath vectorPath()
{
    return currentPath().load(std::memory_order_relaxed);
}

void limitVectorPath(VectorPath widest)
{
    // The environment's cap is replaced, not combined: limitVectorPath(Avx512) widens again to the
    // processor's widest.
    currentPath().store(std::min(processorVectorPath(), widest), std::memory_order_relaxed);
}

const char* vectorPathName(VectorPath path)
{
    switch (path) {
    case VectorPath::Avx2:
        return "avx2";
    case VectorPath::Avx512:
        return "avx512";
    case VectorPath::Plain:
        break;
    }
    return "plain";
}
