#pragma once

// Which vector unit the kernels run on.
//
// Highway compiles each kernel once for every vector unit of the
// processor family (its targets: bits such as HWY_AVX2) and the program
// picks one when it runs. The pick is made here, with the compiler's own
// processor checks, and not by Highway's shared library: loading that
// library alone costs every process several milliseconds (it times its
// clock when it is loaded), more than a small build takes.
//
// Only for sources built with Highway (KARTOWNIK_HAVE_HWY).

#include <cstddef>
#include <cstdint>
#include <vector>

#include <hwy/detect_targets.h>

// The target of the kernels' fallback (Highway's HWY_CHOOSE_FALLBACK).
#if HWY_TARGETS & HWY_EMU128
#define KARTOWNIK_VECTOR_FALLBACK HWY_EMU128
#elif HWY_TARGETS & HWY_SCALAR
#define KARTOWNIK_VECTOR_FALLBACK HWY_SCALAR
#else
#define KARTOWNIK_VECTOR_FALLBACK HWY_STATIC_TARGET
#endif

namespace kartownik::vector {

/// The targets compiled into this program that this processor can run,
/// best first; the last one needs no vector unit, or is the processor
/// family's baseline.
std::vector<std::int64_t> RunnableTargets();

/// The target the kernels use: the best runnable one, or the one chosen for
/// a test.
std::int64_t ChosenTarget();

/// Makes the kernels run on target (one of RunnableTargets()); 0 returns to
/// the best. For the tests that compare every target with the byte loops.
void ChooseTargetForTest(std::int64_t target);

/// A kernel compiled for one target; fn is null where that target was not
/// compiled.
template <typename Fn>
struct Compiled {
  std::int64_t target;
  Fn fn;
};

/// The kernel for the chosen target; table is KARTOWNIK_VECTOR_TABLE(...).
template <typename Fn, std::size_t N>
Fn Pick(const Compiled<Fn> (&table)[N]) {
  const std::int64_t chosen = ChosenTarget();
  for (const Compiled<Fn>& entry : table) {
    if (entry.target == chosen && entry.fn != nullptr) return entry.fn;
  }
  return table[N - 1].fn;  // the fallback, which every processor runs
}

}  // namespace kartownik::vector

// The kernel FN of every target this source compiled, for Pick; used after
// <hwy/highway.h>, in the part of a kernel source that is compiled once
// (HWY_ONCE). The baseline and the fallback come last.
#define KARTOWNIK_VECTOR_TABLE(FN)                                                   \
  {                                                                                  \
    {HWY_AVX3, HWY_CHOOSE_AVX3(FN)}, {HWY_AVX2, HWY_CHOOSE_AVX2(FN)},                \
        {HWY_SSE4, HWY_CHOOSE_SSE4(FN)}, {HWY_SSSE3, HWY_CHOOSE_SSSE3(FN)},          \
        {HWY_STATIC_TARGET, &HWY_STATIC_DISPATCH(FN)},                               \
        {KARTOWNIK_VECTOR_FALLBACK, HWY_CHOOSE_FALLBACK(FN)},                             \
  }

// Calls the kernel FN of the chosen target.
#define KARTOWNIK_VECTOR_DISPATCH(FN)                                                \
  ([]() {                                                                            \
    using Fn = decltype(HWY_CHOOSE_FALLBACK(FN));                                    \
    static const ::kartownik::vector::Compiled<Fn> table[] = KARTOWNIK_VECTOR_TABLE(FN); \
    return ::kartownik::vector::Pick(table);                                         \
  }())
