// Sharing a run's work out over the process's worker pool.
//
// Every run that is large enough hands its ranges to the same oneTBB pool.
// A thread that is not one of the pool's workers (a Java thread, say) gets an
// arena of its own when it first hands out work, and the pool divides its
// workers among the arenas that have work: concurrent runs share the workers
// fairly, the pool never grows past one worker per core, and a calling
// thread, while it waits, only runs tasks of its own run, never another
// call's.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__SANITIZE_THREAD__)
#define BROOK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BROOK_THREAD_SANITIZER 1
#endif
#endif

#ifdef BROOK_THREAD_SANITIZER
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>
#endif

namespace brook {

#ifndef BROOK_THREAD_SANITIZER

// Calls body(first, end) over [begin, end) in ranges of at least `grain`
// indices, on the calling thread and the pool's workers, and returns when
// every range is done.
template <typename Index, typename Body, typename Partitioner = const tbb::auto_partitioner>
void parallelRanges(Index begin, Index end, Index grain, const Body& body, Partitioner&& partitioner = {}) {
  tbb::parallel_for(
      tbb::blocked_range<Index>(begin, end, grain),
      [&](const tbb::blocked_range<Index>& r) { body(r.begin(), r.end()); }, partitioner);
}

#else

// Under the thread sanitizer the ranges go to plain threads made for the run
// instead. The pool's library is not built for the sanitizer, which cannot
// see how it hands a task from one thread to another and would report every
// task as a race; plain threads keep every report about our own code, which
// runs on several threads at once just as it does on the pool.
template <typename Index, typename Body, typename Partitioner = const tbb::auto_partitioner>
void parallelRanges(Index begin, Index end, Index grain, const Body& body, Partitioner&& = {}) {
  if (begin >= end) return;
  const auto size = static_cast<size_t>(end - begin);
  const auto step = static_cast<size_t>(std::max<Index>(grain, 1));
  const size_t ranges = (size + step - 1) / step;
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  auto drain = [&] {
    try {
      for (size_t r; (r = next.fetch_add(1)) < ranges;) {
        const Index first = begin + static_cast<Index>(r * step);
        const Index last = static_cast<size_t>(end - first) <= step ? end : first + static_cast<Index>(step);
        body(first, last);
      }
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
    }
  };
  constexpr size_t kHelpers = 3;
  std::vector<std::thread> helpers;
  for (size_t h = 0; h < std::min(kHelpers, ranges - 1); ++h) helpers.emplace_back(drain);
  drain();
  for (std::thread& h : helpers) h.join();
  if (failure) std::rethrow_exception(failure);
}

#endif

}  // namespace brook
