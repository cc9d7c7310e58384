#include "security/tarvel_sha256_ni.h"

#include <cstdlib>

#include "security/tarvel_sha256_constants.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KELVORN_SHA_NI 1
#else
#define KELVORN_SHA_NI 0
#endif

namespace kelvorn::sha_ni {

#if KELVORN_SHA_NI

// Only these functions may use the SHA instructions; the attribute compiles them for the
// feature without raising the baseline of the rest of the program.
#define KELVORN_TARGET_SHA __attribute__((target("sha,sse4.1")))

bool Supported() {
  static const bool supported = [] {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_SSE4_1) == 0) {
      return false;
    }
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_SHA) != 0;
  }();
  return supported;
}

KELVORN_TARGET_SHA void ProcessBlocks(std::array<std::uint32_t, 8>& state, const std::uint8_t* data,
                                      std::size_t count) {
  // SHA256RNDS2 keeps the eight working variables as two vectors, ABEF and CDGH (high word
  // first), and runs two rounds per instruction with the sums of constant and message word in
  // the low half of its third operand.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

  for (std::size_t block = 0; block < count; ++block, data += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // w[q] holds message words 4q..4q+3 of the current group of sixteen (FIPS 180-4, 6.2.2
    // step 1): the first four come from the block, each later one from the four before it.
    __m128i w[4];
    for (std::size_t q = 0; q < 16; ++q) {
      __m128i& words = w[q % 4];
      if (q < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * q)),
                                 byte_swap);
      } else {
        // W[t-16] + sigma0(W[t-15]), then + W[t-7], then + sigma1(W[t-2]).
        const __m128i& previous = w[(q + 3) % 4];
        words = _mm_sha256msg1_epu32(words, w[(q + 1) % 4]);
        words = _mm_add_epi32(words, _mm_alignr_epi8(previous, w[(q + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(words, previous);
      }
      __m128i sums = _mm_add_epi32(
          words,
          _mm_load_si128(reinterpret_cast<const __m128i*>(kSHA256RoundConstants.data() + 4 * q)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
      sums = _mm_shuffle_epi32(sums, 0x0e);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, sums);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  dcba = _mm_blend_epi16(feba, dchg, 0xf0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), hgfe);
}

#else  // not x86: there is no hardware path, and Supported() keeps callers away from it.

bool Supported() { return false; }

void ProcessBlocks(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t) {
  std::abort();
}

#endif

}  // namespace kelvorn::sha_ni
