#include "platform/vector_targets.h"

#include <algorithm>
#include <atomic>

#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

namespace kartownik::vector {
namespace {

// Whether this processor (and its system, which must save the wider
// registers) runs code compiled for target: the instruction sets Highway
// compiles that target with.
#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__))
// Half-float conversions: a VEX instruction set, usable where AVX is (which
// the compiler's check of AVX asks of the system too). Not every compiler's
// processor check knows it by name.
bool HasF16c() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}
#endif

bool ProcessorRuns(std::int64_t target) {
  if (target == HWY_STATIC_TARGET || target == KARTOWNIK_VECTOR_FALLBACK) return true;
#if HWY_ARCH_X86 && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  const bool ssse3 = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
  const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                    __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
  const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                    __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("fma") && HasF16c();
  const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                    __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  switch (target) {
    case HWY_SSSE3: return ssse3;
    case HWY_SSE4: return sse4;
    case HWY_AVX2: return avx2;
    case HWY_AVX3: return avx3;
    default: return false;
  }
#else
  return false;  // only the baseline and the fallback
#endif
}

std::vector<std::int64_t> FindRunnable() {
  std::vector<std::int64_t> runnable;
  for (const std::int64_t target : {std::int64_t{HWY_AVX3}, std::int64_t{HWY_AVX2}, std::int64_t{HWY_SSE4},
                                    std::int64_t{HWY_SSSE3}, std::int64_t{HWY_STATIC_TARGET},
                                    std::int64_t{KARTOWNIK_VECTOR_FALLBACK}}) {
    if ((HWY_TARGETS & target) == 0 && target != HWY_STATIC_TARGET) continue;
    if (std::find(runnable.begin(), runnable.end(), target) != runnable.end()) continue;
    if (ProcessorRuns(target)) runnable.push_back(target);
  }
  return runnable;
}

const std::vector<std::int64_t>& Runnable() {
  static const std::vector<std::int64_t> runnable = FindRunnable();
  return runnable;
}

std::atomic<std::int64_t> chosen_for_test{0};

}  // namespace

std::vector<std::int64_t> RunnableTargets() { return Runnable(); }

std::int64_t ChosenTarget() {
  const std::int64_t forced = chosen_for_test.load(std::memory_order_relaxed);
  if (forced != 0) return forced;
  static const std::int64_t best = Runnable().front();
  return best;
}

void ChooseTargetForTest(std::int64_t target) { chosen_for_test.store(target, std::memory_order_relaxed); }

}  // namespace kartownik::vector
