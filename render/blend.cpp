// This file is compiled with -ffp-contract=off: a multiply and an add fused
// into one rounding would change bytes of the blend.
#include "render/blend.h"

#include <cassert>

#include "render/atlas.h"

#if defined(__x86_64__) || defined(__i386__)
// This value gates the kernels and the switches further down together, so a build for another
// processor reports the AVX kernels as unavailable.
#define PRELUNE_X86_KERNELS 1
#include <immintrin.h>
#else
#define PRELUNE_X86_KERNELS 0
#endif

// The sum is formed in double and the cast to int drops the fraction: 100 and 201 at t = 0.25 give
// 75 + 50.25 = 125.25, so 125. With t in [0, 1] the result stays within a byte.
static std::uint8_t blendOne(std::uint8_t start, std::uint8_t end, double startWeight,
                             double t) {
  return static_cast<std::uint8_t>(static_cast<int>(start * startWeight + end * t));
}

static void blendScalar(const std::uint8_t* start, const std::uint8_t* end, double t,
                        std::uint8_t* out, std::size_t count) {
  // Formed once, with the same expression as in the vector kernels, so that a byte gets the same
  // weights whichever loop handles it.
  const double startWeight = 1.0 - t;
  for (std::size_t i = 0; i < count; ++i) out[i] = blendOne(start[i], end[i], startWeight, t);
}

#if PRELUNE_X86_KERNELS

// Each loop turn blends four groups of bytes: four doubles per group with
// AVX2, eight with AVX-512.
constexpr std::size_t kAvx2Group = 4;
constexpr std::size_t kAvx512Group = 8;
// 16 bytes per turn, which fills one 128-bit store.
constexpr std::size_t kAvx2Step = 4 * kAvx2Group;
// 32 bytes per turn, written as two 128-bit stores.
constexpr std::size_t kAvx512Step = 4 * kAvx512Group;
// The zero-masked forms with every lane on are the plain instructions; GCC's
// unmasked intrinsics start from an undefined vector that it warns about.
constexpr __mmask8 kAllEightLanes = 0xFF;

// The target attribute lets this function use AVX2 whatever the file's own flags are, so it may
// run only after the processor has been checked for AVX2.
__attribute__((target("avx2"))) static __m128i blendFourAvx2(const std::uint8_t* start,
                                                             const std::uint8_t* end,
                                                             __m256d startWeight,
                                                             __m256d endWeight) {
  std::int32_t startBytes;
  std::int32_t endBytes;
  // Copying through an integer reads exactly four bytes and needs no alignment of the input.
  __builtin_memcpy(&startBytes, start, sizeof startBytes);
  __builtin_memcpy(&endBytes, end, sizeof endBytes);
  const __m256d a = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(startBytes)));
  const __m256d b = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(endBytes)));
  // The conversion with truncation rounds toward zero like the cast in blendOne; a rounding
  // conversion would give other bytes.
  return _mm256_cvttpd_epi32(
      _mm256_add_pd(_mm256_mul_pd(a, startWeight), _mm256_mul_pd(b, endWeight)));
}

__attribute__((target("avx2"))) static void blendAvx2(const std::uint8_t* start,
                                                      const std::uint8_t* end, double t,
                                                      std::uint8_t* out, std::size_t count) {
  const double startWeight = 1.0 - t;
  const __m256d startWeights = _mm256_set1_pd(startWeight);
  const __m256d endWeights = _mm256_set1_pd(t);
  std::size_t i = 0;
  // Only full steps enter this loop, so it never touches memory past count. With count = 35 it
  // runs at 0 and 16 and leaves 3 bytes for the scalar loop.
  for (; i + kAvx2Step <= count; i += kAvx2Step) {
    const __m128i r0 = blendFourAvx2(start + i, end + i, startWeights, endWeights);
    const std::size_t i1 = i + kAvx2Group;
    const std::size_t i2 = i1 + kAvx2Group;
    const std::size_t i3 = i2 + kAvx2Group;
    const __m128i r1 = blendFourAvx2(start + i1, end + i1, startWeights, endWeights);
    const __m128i r2 = blendFourAvx2(start + i2, end + i2, startWeights, endWeights);
    const __m128i r3 = blendFourAvx2(start + i3, end + i3, startWeights, endWeights);
    // The 128-bit packs keep the groups in the order r0 to r3 while narrowing from 32 to 16 to 8
    // bits. They saturate, which changes nothing here because the values already lie in 0..255.
    const __m128i bytes =
        _mm_packus_epi16(_mm_packus_epi32(r0, r1), _mm_packus_epi32(r2, r3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  for (; i < count; ++i) out[i] = blendOne(start[i], end[i], startWeight, t);
}

// Bytes are widened to 64-bit integers so that eight lanes match eight doubles; the conversions
// between those two types are the part that needs the DQ extension.
__attribute__((target("avx512f,avx512dq"))) static __m128i blendEightAvx512(
    const std::uint8_t* start, const std::uint8_t* end, __m512d startWeight, __m512d endWeight) {
  const __m512d a = _mm512_cvtepi64_pd(
      _mm512_maskz_cvtepu8_epi64(kAllEightLanes, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(start))));
  const __m512d b = _mm512_cvtepi64_pd(
      _mm512_maskz_cvtepu8_epi64(kAllEightLanes, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(end))));
  // Narrowing leaves the eight result bytes in the low half of the register, which is the half the
  // caller joins.
  return _mm512_maskz_cvtepi64_epi8(kAllEightLanes, _mm512_cvttpd_epi64(
      _mm512_add_pd(_mm512_mul_pd(a, startWeight), _mm512_mul_pd(b, endWeight))));
}

__attribute__((target("avx512f,avx512dq"))) static void blendAvx512(const std::uint8_t* start,
                                                                    const std::uint8_t* end,
                                                                    double t, std::uint8_t* out,
                                                                    std::size_t count) {
  const double startWeight = 1.0 - t;
  const __m512d startWeights = _mm512_set1_pd(startWeight);
  const __m512d endWeights = _mm512_set1_pd(t);
  std::size_t i = 0;
  // With count = 70 this runs twice for 64 bytes, and the scalar loop does the last 6.
  for (; i + kAvx512Step <= count; i += kAvx512Step) {
    const __m128i r0 = blendEightAvx512(start + i, end + i, startWeights, endWeights);
    const std::size_t i1 = i + kAvx512Group;
    const std::size_t i2 = i1 + kAvx512Group;
    const std::size_t i3 = i2 + kAvx512Group;
    const __m128i r1 = blendEightAvx512(start + i1, end + i1, startWeights, endWeights);
    const __m128i r2 = blendEightAvx512(start + i2, end + i2, startWeights, endWeights);
    const __m128i r3 = blendEightAvx512(start + i3, end + i3, startWeights, endWeights);
    // Joins the low halves of two results into 16 bytes in order; the second store starts at i2,
    // which is i + 16.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi64(r0, r1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i2), _mm_unpacklo_epi64(r2, r3));
  }
  for (; i < count; ++i) out[i] = blendOne(start[i], end[i], startWeight, t);
}

#endif

const char* blendKernelName(BlendKernel kernel) {
  switch (kernel) {
    case BlendKernel::kScalar: return "scalar";
    case BlendKernel::kAvx2: return "avx2";
    case BlendKernel::kAvx512: return "avx512";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

bool isBlendKernelAvailable(BlendKernel kernel) {
  switch (kernel) {
    case BlendKernel::kScalar: return true;
#if PRELUNE_X86_KERNELS
    case BlendKernel::kAvx2: return __builtin_cpu_supports("avx2");
    case BlendKernel::kAvx512:
      // Both features are required, since the kernel is compiled for both and uses instructions
      // from each.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#else
    case BlendKernel::kAvx2:
    case BlendKernel::kAvx512: return false;
#endif
  }
  return false;
}

// Tried from widest to narrowest; the scalar kernel needs no check, so there is always a result.
BlendKernel selectBlendKernel() {
  if (isBlendKernelAvailable(BlendKernel::kAvx512)) return BlendKernel::kAvx512;
  if (isBlendKernelAvailable(BlendKernel::kAvx2)) return BlendKernel::kAvx2;
  return BlendKernel::kScalar;
}

void blendBytesWith(BlendKernel kernel, const std::uint8_t* start, const std::uint8_t* end,
                    double t, std::uint8_t* out, std::size_t count) {
  assert(t >= 0.0 && t <= 1.0 && "the blend parameter lies in [0, 1]");
  assert(isBlendKernelAvailable(kernel) && "the processor runs the chosen kernel");
  // Outside x86 the AVX cases fall through to the scalar loop, so a build without assertions still
  // blends there.
  switch (kernel) {
#if PRELUNE_X86_KERNELS
    case BlendKernel::kAvx2: blendAvx2(start, end, t, out, count); return;
    case BlendKernel::kAvx512: blendAvx512(start, end, t, out, count); return;
#else
    case BlendKernel::kAvx2:
    case BlendKernel::kAvx512:
#endif
    case BlendKernel::kScalar: blendScalar(start, end, t, out, count); return;
  }
}

// The kernel is chosen anew on each call and no state is kept here, so the drawing thread and the
// worker of render/atlas.cpp can blend at the same time into different buffers.
void blendBytes(const std::uint8_t* start, const std::uint8_t* end, double t, std::uint8_t* out,
                std::size_t count) {
  blendBytesWith(selectBlendKernel(), start, end, t, out, count);
}
