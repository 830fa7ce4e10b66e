// How the candidate searches cut the input places into groups, and what the
// entry of a term in a group's leaf carries.
//
// Within a group of `width` neighbouring places a term's characters form a
// base-3 number, its leaf: '-' (or any other non-literal) 0, '0' 1, '1' 2. A
// candidate of t agrees with t's literals in every group but at most one, and
// may have anything where t has a dash: it stands in one of the leaves reached
// from t's characters in a group by trying all three digits at t's dashes
// there, in both of any two groups. An entry carries the term's literal and
// '1' bits at the 32 places after its group (round to the start), so that a
// walk drops most terms that are no candidates without reading their masks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/bit_count.hpp"
#include "reduce/tuning.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TAVRO_WIDE_PASSING 1
#endif

namespace tavro {

/// `width` (at most 64) bits of a multi-word bit set, from place `start` on.
inline uint64_t BitsAt(const uint64_t* words, size_t start, size_t width) {
  if (width == 0) return 0;
  const size_t w = start / 64, shift = start % 64;
  uint64_t bits = words[w] >> shift;
  if (shift != 0 && shift + width > 64) bits |= words[w + 1] << (64 - shift);
  return width == 64 ? bits : bits & ((uint64_t{1} << width) - 1);
}

/// Places an entry carries beyond its group's.
inline constexpr size_t kFilterPlaces = 32;

struct PlaceGroup {
  int32_t start;
  int32_t width;
  int32_t filterStart;  // the first of the places an entry carries
};

/// 3^i for the places of the widest group.
inline constexpr std::array<uint32_t, 21> kPowersOf3 = [] {
  std::array<uint32_t, 21> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 3;
  return powers;
}();

/// The widest groups that `terms` terms ask for: 3^width leaves at most the
/// terms over tuning::kTermsPerLeaf, so that a leaf lists a few terms.
inline int32_t GroupWidthFor(int32_t inputCount, size_t terms) {
  int32_t width = 1;
  for (size_t leaves = 9; width < tuning::kWidestGroup && leaves <= terms / tuning::kTermsPerLeaf; leaves *= 3) {
    ++width;
  }
  return std::min(width, std::max(inputCount, 1));
}

/// The groups of about `width` places: even widths when at most
/// tuning::kMostGroups groups cover every place, else that many of `width`.
inline std::vector<PlaceGroup> PlaceGroupsFor(int32_t inputCount, int32_t width) {
  const int32_t groups = std::min((inputCount + width - 1) / width, tuning::kMostGroups);
  std::vector<PlaceGroup> shape;
  for (int32_t h = 0; h < groups; ++h) {
    const int64_t start = groups * width >= inputCount ? int64_t{h} * inputCount / groups : h * width;
    const int64_t end = groups * width >= inputCount ? int64_t{h + 1} * inputCount / groups : start + width;
    shape.push_back({static_cast<int32_t>(start), static_cast<int32_t>(end - start),
                     static_cast<int32_t>(end % inputCount)});
  }
  return shape;
}

/// The base-3 numbers of six places by their literal and '1' bits.
inline const std::array<uint16_t, 4096> kSixPlaceCodes = [] {
  std::array<uint16_t, 4096> codes{};
  for (uint32_t literals = 0; literals < 64; ++literals) {
    for (uint32_t ones = 0; ones < 64; ++ones) {
      uint32_t code = 0;
      for (uint32_t i = 0, power = 1; i < 6; ++i, power *= 3) {
        if ((literals >> i & 1) != 0) code += power * (1 + (ones >> i & 1));
      }
      codes[literals << 6 | ones] = static_cast<uint16_t>(code);
    }
  }
  return codes;
}();

/// A part's leaf in a group: the base-3 number of its characters.
inline uint32_t TernaryCode(uint64_t literals, uint64_t ones) {
  if (literals < (uint64_t{1} << 18)) {
    // Six places at a time; '1' bits only where there are literals count.
    const uint64_t o = ones & literals;
    return kSixPlaceCodes[(literals & 63) << 6 | (o & 63)] +
           729u * kSixPlaceCodes[(literals >> 6 & 63) << 6 | (o >> 6 & 63)] +
           531441u * kSixPlaceCodes[(literals >> 12) << 6 | (o >> 12)];
  }
  uint32_t code = 0;
  for (; literals != 0; literals &= literals - 1) {
    const int i = std::countr_zero(literals);
    code += kPowersOf3[static_cast<size_t>(i)] * static_cast<uint32_t>(1 + ((ones >> i) & 1));
  }
  return code;
}

inline uint32_t LeafOf(const uint64_t* masks, size_t words, const PlaceGroup& group) {
  const size_t start = static_cast<size_t>(group.start), width = static_cast<size_t>(group.width);
  return TernaryCode(BitsAt(masks, start, width), BitsAt(masks + words, start, width));
}

/// The groups a search of the part t reads: the two of least cost(g, d),
/// d the dashes of t in group g, the cheaper first (the earlier of equals),
/// or the one group (second then the group count).
template <typename Group, typename Cost>
std::pair<size_t, size_t> ChosenGroups(const uint64_t* t, const std::vector<Group>& groups, const Cost& cost) {
  if (groups.size() == 1) return {0, 1};
  auto costIn = [&](size_t g) {
    const size_t width = static_cast<size_t>(groups[g].width);
    return cost(g, static_cast<int>(width) - PopCount(BitsAt(t, static_cast<size_t>(groups[g].start), width)));
  };
  size_t best = 0, second = 1;
  auto bestCost = costIn(0), secondCost = costIn(1);
  if (secondCost < bestCost) {
    std::swap(best, second);
    std::swap(bestCost, secondCost);
  }
  for (size_t g = 2; g < groups.size(); ++g) {
    const auto c = costIn(g);
    if (c < bestCost) {
      second = best;
      secondCost = bestCost;
      best = g;
      bestCost = c;
    } else if (c < secondCost) {
      second = g;
      secondCost = c;
    }
  }
  return {best, second};
}

/// The same, the two where t has the fewest dashes.
template <typename Group>
std::pair<size_t, size_t> ChosenGroups(const uint64_t* t, const std::vector<Group>& groups) {
  return ChosenGroups(t, groups, [](size_t, int dashes) { return dashes; });
}

/// How often a term has '0' and '1' at each place, by a sample of at most
/// `most` terms; masksOf(id) gives a term's masks, `words` words a half.
struct PlaceShares {
  std::vector<double> zeros, ones;
};

template <typename MasksOf>
PlaceShares SharesOf(const std::vector<int32_t>& ids, MasksOf masksOf, size_t words, size_t places, size_t most) {
  PlaceShares shares{std::vector<double>(places, 0), std::vector<double>(places, 0)};
  const size_t stride = std::max<size_t>(1, ids.size() / most);
  double sampled = 0;
  for (size_t k = 0; k < ids.size(); k += stride, ++sampled) {
    const uint64_t* m = masksOf(ids[k]);
    for (size_t i = 0; i < places; ++i) {
      if ((m[i / 64] >> (i % 64) & 1) == 0) continue;
      ((m[words + i / 64] >> (i % 64) & 1) != 0 ? shares.ones : shares.zeros)[i] += 1;
    }
  }
  for (size_t i = 0; i < places && sampled > 0; ++i) {
    shares.zeros[i] /= sampled;
    shares.ones[i] /= sampled;
  }
  return shares;
}

/// What reading a group costs a search by a model, for group g and d dashes
/// of the searched term there: the leaves it reaches (3^d, or no more than
/// the entries they hold when only nonempty leaves are read) at `leafCost`
/// each, and the entries they hold at `entryCost` each: those of the n terms
/// that have the term's literals at the group's other places, each place
/// taken to match a literal with the mean chance that the shares give the
/// group's places.
struct GroupCosts {
  std::vector<std::vector<double>> byDashes;
  double operator()(size_t g, int dashes) const { return byDashes[g][static_cast<size_t>(dashes)]; }
};

template <typename Group>
GroupCosts CostsOf(const std::vector<Group>& groups, const PlaceShares& shares, size_t n, double leafCost,
                   double entryCost, bool nonemptyLeavesOnly) {
  GroupCosts costs;
  for (const Group& group : groups) {
    double logMatch = 0;
    for (int32_t k = 0; k < group.width; ++k) {
      const size_t i = static_cast<size_t>(group.start + k);
      const double z = shares.zeros[i], o = shares.ones[i];
      logMatch += std::log(std::max(z + o > 0 ? (z * z + o * o) / (z + o) : 0.0, 1e-9));
    }
    logMatch /= std::max(group.width, 1);
    std::vector<double>& byDashes = costs.byDashes.emplace_back();
    for (int32_t d = 0; d <= group.width; ++d) {
      const double entries = static_cast<double>(n) * std::exp(logMatch * (group.width - d));
      const double leaves = static_cast<double>(kPowersOf3[static_cast<size_t>(d)]);
      byDashes.push_back(leafCost * (nonemptyLeavesOnly ? std::min(leaves, entries) : leaves) + entryCost * entries);
    }
  }
  return costs;
}

/// The bits an entry carries, of one mask half: the 32 places from
/// `filterStart` on, round to the start (all places when there are fewer).
inline uint32_t FilterBits(const uint64_t* bits, int32_t inputCount, int32_t filterStart) {
  const size_t n = static_cast<size_t>(inputCount), start = static_cast<size_t>(filterStart);
  const size_t count = std::min(n, kFilterPlaces);
  const size_t first = std::min(count, n - start);
  uint64_t v = BitsAt(bits, start, first);
  if (first < count) v |= BitsAt(bits, 0, count - first) << first;
  return static_cast<uint32_t>(v);
}

/// Whether an entry's carried bits have a literal wherever t's have one,
/// with the opposite one at no more than one of those places: its literal
/// word holds every bit of `tLiterals`, and its '1' word differs from
/// `tOnes` in at most one of those bits.
inline bool Passes(uint32_t literals, uint32_t ones, uint32_t tLiterals, uint32_t tOnes) {
  const uint32_t opposite = (ones ^ tOnes) & tLiterals;
  return (literals & tLiterals) == tLiterals && (opposite & (opposite - 1)) == 0;
}

#if defined(__SSE2__)
/// Passes for four entries at once: a bit each, in order.
inline int PassingFour(__m128i literals, __m128i ones, __m128i tLiterals, __m128i tOnes) {
  const __m128i hasAll = _mm_cmpeq_epi32(_mm_and_si128(literals, tLiterals), tLiterals);
  const __m128i opposite = _mm_and_si128(_mm_xor_si128(ones, tOnes), tLiterals);
  const __m128i atMostOne =
      _mm_cmpeq_epi32(_mm_and_si128(opposite, _mm_sub_epi32(opposite, _mm_set1_epi32(1))), _mm_setzero_si128());
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(hasAll, atMostOne)));
}
#endif

#if defined(TAVRO_WIDE_PASSING)
/// Whether this processor has the 512-bit instructions that the wide tests
/// below use (asked once).
inline bool WidePassingWorks() {
  static const bool works = __builtin_cpu_supports("avx512f") != 0;
  return works;
}

/// Passes for sixteen entries at once, of which those outside `within` are
/// none: a bit each, in order.
__attribute__((target("avx512f"))) inline uint32_t PassingSixteen(__m512i literals, __m512i ones, uint32_t tLiterals,
                                                                 uint32_t tOnes, uint32_t within) {
  const __m512i tl = _mm512_set1_epi32(static_cast<int>(tLiterals));
  const __m512i opposite = _mm512_and_si512(_mm512_xor_si512(ones, _mm512_set1_epi32(static_cast<int>(tOnes))), tl);
  const __mmask16 hasAll = _mm512_mask_cmpeq_epi32_mask(static_cast<__mmask16>(within), _mm512_and_si512(literals, tl), tl);
  return _mm512_mask_testn_epi32_mask(hasAll, opposite, _mm512_sub_epi32(opposite, _mm512_set1_epi32(1)));
}

/// The entries from e on that a step of sixteen reads: all sixteen, or the
/// last ones (the places past the end are neither read nor passed).
inline uint32_t SixteenWithin(size_t e, size_t size) {
  return size - e >= 16 ? 0xffffu : (uint32_t{1} << (size - e)) - 1;
}

/// ForEachPassing sixteen entries at a time with 512-bit registers, the
/// words in two arrays.
template <typename F>
__attribute__((target("avx512f"))) void ForEachPassingWide(const uint32_t* literalWords, const uint32_t* oneWords,
                                                          size_t size, uint32_t tLiterals, uint32_t tOnes, F& f) {
  for (size_t e = 0; e < size; e += 16) {
    const uint32_t within = SixteenWithin(e, size);
    const __m512i l = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(within), literalWords + e);
    const __m512i o = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(within), oneWords + e);
    for (uint32_t pass = PassingSixteen(l, o, tLiterals, tOnes, within); pass != 0; pass &= pass - 1) {
      f(e + static_cast<size_t>(std::countr_zero(pass)));
    }
  }
}

/// The same, the words in one array: the literal and '1' halves of sixteen
/// words drawn apart into two registers.
template <typename F>
__attribute__((target("avx512f"))) void ForEachPassingWide(const uint64_t* words, size_t size, uint32_t tLiterals,
                                                          uint32_t tOnes, F& f) {
  const __m512i lowHalves = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i highHalves = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  for (size_t e = 0; e < size; e += 16) {
    const uint32_t within = SixteenWithin(e, size);
    const __m512i a = _mm512_maskz_loadu_epi64(static_cast<__mmask8>(within), words + e);
    const __m512i b = _mm512_maskz_loadu_epi64(static_cast<__mmask8>(within >> 8), words + e + 8);
    const __m512i l = _mm512_permutex2var_epi32(a, lowHalves, b);
    const __m512i o = _mm512_permutex2var_epi32(a, highHalves, b);
    for (uint32_t pass = PassingSixteen(l, o, tLiterals, tOnes, within); pass != 0; pass &= pass - 1) {
      f(e + static_cast<size_t>(std::countr_zero(pass)));
    }
  }
}
#endif

/// ForEachPassing four entries at a time (where SSE2 is), the words in two
/// arrays.
template <typename F>
void ForEachPassingFour(const uint32_t* literalWords, const uint32_t* oneWords, size_t size, uint32_t tLiterals,
                        uint32_t tOnes, F& f) {
  size_t e = 0;
#if defined(__SSE2__)
  const __m128i literals = _mm_set1_epi32(static_cast<int>(tLiterals));
  const __m128i ones = _mm_set1_epi32(static_cast<int>(tOnes));
  for (; e + 4 <= size; e += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(literalWords + e));
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(oneWords + e));
    for (int pass = PassingFour(l, o, literals, ones); pass != 0; pass &= pass - 1) {
      f(e + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(pass))));
    }
  }
#endif
  for (; e < size; ++e) {
    if (Passes(literalWords[e], oneWords[e], tLiterals, tOnes)) f(e);
  }
}

/// The same, the words in one array.
template <typename F>
void ForEachPassingFour(const uint64_t* words, size_t size, uint32_t tLiterals, uint32_t tOnes, F& f) {
  size_t e = 0;
#if defined(__SSE2__)
  const __m128i literals = _mm_set1_epi32(static_cast<int>(tLiterals));
  const __m128i ones = _mm_set1_epi32(static_cast<int>(tOnes));
  for (; e + 4 <= size; e += 4) {
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + e)));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + e + 2)));
    const __m128i l = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i o = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    for (int pass = PassingFour(l, o, literals, ones); pass != 0; pass &= pass - 1) {
      f(e + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(pass))));
    }
  }
#endif
  for (; e < size; ++e) {
    if (Passes(static_cast<uint32_t>(words[e]), static_cast<uint32_t>(words[e] >> 32), tLiterals, tOnes)) f(e);
  }
}

/// Calls f(e) for the entries e < size that pass t's bits, in order; their
/// literal and '1' words in two arrays. Sixteen at a time where the
/// processor can, else four.
template <typename F>
void ForEachPassing(const uint32_t* literalWords, const uint32_t* oneWords, size_t size, uint32_t tLiterals,
                    uint32_t tOnes, F&& f) {
#if defined(TAVRO_WIDE_PASSING)
  if (WidePassingWorks()) return ForEachPassingWide(literalWords, oneWords, size, tLiterals, tOnes, f);
#endif
  ForEachPassingFour(literalWords, oneWords, size, tLiterals, tOnes, f);
}

/// The same for entries whose two words share one: the literal word in the
/// low half, the '1' word in the high half.
template <typename F>
void ForEachPassing(const uint64_t* words, size_t size, uint32_t tLiterals, uint32_t tOnes, F&& f) {
#if defined(TAVRO_WIDE_PASSING)
  if (WidePassingWorks()) return ForEachPassingWide(words, size, tLiterals, tOnes, f);
#endif
  ForEachPassingFour(words, size, tLiterals, tOnes, f);
}

}  // namespace tavro
