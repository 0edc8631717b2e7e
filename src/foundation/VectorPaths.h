// Which instruction-set path the bulk byte loops take (archive descrambling, palette rows): the
// widest this processor runs, chosen once per process. GORVAX_NO_AVX512=1 in the environment keeps
// them off the AVX-512 paths; benchmarks and tests can narrow the choice at run time.
#pragma once

#include <cstdint>

enum class VectorPath : uint8_t {
    Plain,  // one element at a time, the reference every other path is checked against
    Avx2,   // 256-bit vectors
    Avx512, // 512-bit vectors with byte permutes (AVX-512 F, BW and VBMI)
};

// The widest path this processor can run.
VectorPath processorVectorPath();
// The path the bulk loops take now: the processor's widest, no wider than the limit.
VectorPath vectorPath();
// Sets the limit (initially Avx512, or Avx2 when GORVAX_NO_AVX512 is set to anything but "0").
void limitVectorPath(VectorPath widest);
// "plain", "avx2" or "avx512".
const char* vectorPathName(VectorPath path);
