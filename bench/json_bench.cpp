// The depth-bounded JSON parse that the device profile and the input script
// go through, against the plain parse of the same text: an input script of
// n steps is an array of n small objects. The bound must cost next to
// nothing at any length (a parse callback that searched the array at the end
// of every object made it n * n: 40,000 steps took over a minute).
//
//   build/release/bin/json_bench
//
// Printed at the end, per length: bounded time / plain time (goal: below 1.5
// at every length, the same at 40,000 steps as at 2,500).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "platform/values/Json.h"

namespace {

std::string script(int steps) {
  std::string text = "[";
  for (int i = 0; i < steps; ++i) text += i ? R"(,{"sleep": 0})" : R"({"sleep": 0})";
  return text + "]";
}

std::map<int, std::map<bool, double>>& seconds() {
  static std::map<int, std::map<bool, double>> s;
  return s;
}

void parse(benchmark::State& state, bool bounded) {
  const int steps = static_cast<int>(state.range(0));
  const std::string text = script(steps);
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto value = bounded ? vorn::platform::parseJson(text, 64) : vorn::platform::parseJson(text);
    benchmark::DoNotOptimize(value);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  seconds()[steps][bounded] = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * steps);
}

void BM_Plain(benchmark::State& state) { parse(state, false); }
void BM_Bounded(benchmark::State& state) { parse(state, true); }
BENCHMARK(BM_Plain)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bounded)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [steps, by] : seconds())
    if (by.count(false) && by.count(true))
      std::printf("bounded / plain at %d steps: %.2f\n", steps, by.at(true) / by.at(false));
  benchmark::Shutdown();
  return 0;
}
