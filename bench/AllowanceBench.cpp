// The allowance against the plain double product, which it must not cost much more than, and an
// 80-bit long double product.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "pegawai/Pegawai.h"

namespace {

// Whole salaries up to a hundred million, as a payroll holds them; about one in 35 of them is a
// halfway case for the plain double product.
std::vector<float> salaries() {
  // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): every run measures the same payroll
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> gaji(1, 100'000'000);
  std::vector<float> values(4096);
  for (float& value : values) {
    value = static_cast<float>(gaji(random));
  }
  return values;
}

template <typename Allowance>
void run(benchmark::State& state, Allowance allowance) {
  const std::vector<float> values = salaries();
  std::vector<float> results(values.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      results[i] = allowance(values[i]);
    }
    benchmark::DoNotOptimize(results.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<benchmark::IterationCount>(values.size()));
}

void plainDouble(benchmark::State& state) {
  run(state, [](float gaji) { return static_cast<float>(static_cast<double>(gaji) * 0.7); });
}

void longDouble(benchmark::State& state) {
  run(state, [](float gaji) {
    return static_cast<float>(static_cast<long double>(gaji) * static_cast<long double>(0.7));
  });
}

void hitungTunjangan(benchmark::State& state) {
  std::ostringstream silent;
  std::streambuf* const console = std::cout.rdbuf(silent.rdbuf());
  {
    Pegawai pegawai(0, "", "II", 0.0F);
    run(state, [&pegawai](float gaji) {
      pegawai.setGaji(gaji);
      return pegawai.hitungTunjangan();
    });
  }
  std::cout.rdbuf(console);
}

BENCHMARK(plainDouble);
BENCHMARK(longDouble);
BENCHMARK(hitungTunjangan);

}  // namespace

BENCHMARK_MAIN();
