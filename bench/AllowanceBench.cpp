// The allowance against the two products it is measured by: the plain double product, which it
// must not cost much more than (and which is one float too high for about one salary in 35), and
// the product in the x87's 80-bit long double, which is exact on x86 but cannot use SIMD.
//
// Throughput: a whole payroll at once, in a loop the compiler may vectorise. The arrays are
// distinct objects of a fixed size, so it needs no overlap check and no remainder loop to do so.
// Latency: each result feeds the next salary, so one call's whole delay counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <random>

#include "pegawai/Pegawai.h"
#include "tests/records/CoutCapture.h"

namespace {

constexpr std::size_t kPayroll = 4096;

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the arrays the loops work on
std::array<float, kPayroll> salaries;
std::array<float, kPayroll> allowances;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Whole salaries up to a hundred million, as a payroll holds them; about one in 35 of them is a
// halfway case for the plain double product.
void fillSalaries() {
  // NOLINTNEXTLINE(cert-msc51-cpp): every run measures the same payroll
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> gaji(1, 100'000'000);
  for (float& value : salaries) {
    value = static_cast<float>(gaji(random));
  }
}

// Function objects, like the record below, so that every variant is inlined into its loop.
struct PlainDouble {
  float operator()(float gaji) const { return static_cast<float>(static_cast<double>(gaji) * 0.7); }
};

struct X87Product {
  float operator()(float gaji) const {
    return static_cast<float>(static_cast<long double>(gaji) * static_cast<long double>(0.7));
  }
};

// The record announces itself on standard output; the benchmark's own report must stay clean.
class SilentPegawai {
 public:
  float operator()(float gaji) {
    pegawai_.setGaji(gaji);
    return pegawai_.hitungTunjangan();
  }

 private:
  demo_test::CoutCapture silence_;  // made first and undone last, around the record's whole life
  Pegawai pegawai_{0, "", "II", 0.0F};
};

template <typename Allowance>
void throughput(benchmark::State& state, Allowance allowance) {
  fillSalaries();
  for (auto _ : state) {
    std::transform(salaries.begin(), salaries.end(), allowances.begin(), allowance);
    benchmark::DoNotOptimize(allowances.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(kPayroll));
}

// The chain settles where the next salary equals the last one: at 10 million with this step.
template <typename Allowance>
void latency(benchmark::State& state, Allowance allowance) {
  constexpr float kStep = 3'000'000.0F;
  float gaji = 1'000'000.0F;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPayroll; ++i) {
      gaji = allowance(gaji) + kStep;
    }
    benchmark::DoNotOptimize(gaji);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(kPayroll));
}

void throughputPlainDouble(benchmark::State& state) { throughput(state, PlainDouble{}); }
void throughputX87(benchmark::State& state) { throughput(state, X87Product{}); }
void throughputHitungTunjangan(benchmark::State& state) {
  SilentPegawai pegawai;
  throughput(state, std::ref(pegawai));
}
void latencyPlainDouble(benchmark::State& state) { latency(state, PlainDouble{}); }
void latencyX87(benchmark::State& state) { latency(state, X87Product{}); }
void latencyHitungTunjangan(benchmark::State& state) {
  SilentPegawai pegawai;
  latency(state, std::ref(pegawai));
}

BENCHMARK(throughputPlainDouble);
BENCHMARK(throughputX87);
BENCHMARK(throughputHitungTunjangan);
BENCHMARK(latencyPlainDouble);
BENCHMARK(latencyX87);
BENCHMARK(latencyHitungTunjangan);

}  // namespace

BENCHMARK_MAIN();
