// Throughput of the payload cipher and of the base64 decoding of answers, on
// 64 MB each: the size of the largest answers the client is expected to load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "cipher/crack.h"
#include "platform/base64/base64.h"

namespace hr {
namespace {

constexpr size_t kBytes = size_t{64} << 20;

const std::string& Plain() {
  static const std::string text = [] {
    std::string s(kBytes, '\0');
    std::mt19937 rng(3);
    for (char& c : s) c = static_cast<char>(1 + rng() % 255);
    return s;
  }();
  return text;
}

TCrackObj MakeCrack() {
  // Bench-only values; real keys come with the deployment.
  setenv("HR_CIPHER_KEYS", "40503,12345,23456", 0);
  return TCrackObj();
}

void BM_Encrypt(benchmark::State& state) {
  TCrackObj crack = MakeCrack();
  const std::string& plain = Plain();
  for (auto _ : state) benchmark::DoNotOptimize(crack.Encrypt(plain));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

void BM_Decrypt(benchmark::State& state) {
  TCrackObj crack = MakeCrack();
  const std::string hex = crack.Encrypt(Plain());
  for (auto _ : state) benchmark::DoNotOptimize(crack.Decrypt(hex));
  // Counted in deciphered bytes, like Encrypt.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (hex.size() / 2)));
}

void BM_Base64Decode(benchmark::State& state) {
  const std::string text = Base64Encode(Plain());
  std::string out;
  out.reserve(kBytes);
  for (auto _ : state) {
    out.clear();
    Base64DecodeAppend(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counted in decoded bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string& plain = Plain();
  for (auto _ : state) benchmark::DoNotOptimize(Base64Encode(plain));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

BENCHMARK(BM_Encrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hr

BENCHMARK_MAIN();
