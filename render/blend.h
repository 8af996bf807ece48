#pragma once

#include <cstddef>
#include <cstdint>

// The byte-wise blend of the normal-map atlas, in several instruction-set
// variants chosen at run time. Every kernel performs, per byte, exactly the
// double-precision operations of the formula
//   out = trunc(start * (1 - t) + end * t)
// ((1 - t) formed first, the two products added in that order, no fused
// multiply-add), so all of them give identical bytes; they differ only in
// how many bytes they do per instruction. blendBytes (render/atlas.h) uses
// the widest one the processor runs.

enum class BlendKernel {
  kScalar, // any x86-64 (or other) processor
  kAvx2,   // 4 doubles per operation
  kAvx512, // 8 doubles per operation (AVX-512 F and DQ)
};

constexpr BlendKernel kAllBlendKernels[] = {BlendKernel::kScalar, BlendKernel::kAvx2,
                                            BlendKernel::kAvx512};

// Name for messages and benchmark labels: "scalar", "avx2", "avx512".
const char* blendKernelName(BlendKernel kernel);

// True when this processor can run `kernel`.
bool isBlendKernelAvailable(BlendKernel kernel);

// The widest available kernel.
BlendKernel selectBlendKernel();

// The blend with a chosen kernel, which must be available. `start`, `end`
// and `out` hold `count` bytes; `out` may be neither input. Expects
// 0 <= t <= 1.
void blendBytesWith(BlendKernel kernel, const std::uint8_t* start, const std::uint8_t* end,
                    double t, std::uint8_t* out, std::size_t count);
