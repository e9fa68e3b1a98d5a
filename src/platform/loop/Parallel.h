#pragma once
// Work split into a few large parts that run at the same time: decoding a
// big file on a phone's several cores instead of one. For work already off
// the event thread (a task of the worker pool), or a short step the event
// thread waits for anyway; the parts run on helper threads of their own
// (made once, kept for later calls), so the pool's own threads are never
// waited for from inside one of them. Parts must not wait for each other:
// when every helper is busy, the caller runs the parts itself.

#include <cstddef>
#include <functional>

namespace vorn::platform {

// Runs work(0) … work(n - 1) at once, work(0) on the calling thread, and
// returns when all have ended. Parts no helper is free to begin (or no
// thread could be made for) run on the calling thread. The exception of the lowest part
// that threw is rethrown once all have ended.
void runInParallel(std::size_t n, const std::function<void(std::size_t)>& work);

// How many parts `bytes` of work is worth: one per `perPart` bytes, at least
// one, at most maxParts and the machine's cores.
std::size_t partsFor(std::size_t bytes, std::size_t perPart, std::size_t maxParts);

}  // namespace vorn::platform
