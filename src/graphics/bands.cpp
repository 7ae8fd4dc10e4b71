// The band pool. The caller publishes the work (function, context, band count) under the
// pool's lock and wakes the workers; each worker takes the next band number until none is
// left, and the last band to finish wakes the caller. Workers sleep on the lock's condition
// between calls and are joined when the process ends.
#include "graphics/bands.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxWorkers = 8;

struct Pool {
  std::mutex m;
  std::condition_variable wake;  // work published, or the pool stops
  std::condition_variable done;  // the last band of a call finished
  std::vector<std::thread> workers;
  BandFn fn = nullptr;
  void* ctx = nullptr;
  int next = 0, total = 0, remaining = 0;
  bool stop = false;

  ~Pool() {
    {
      std::lock_guard<std::mutex> lk(m);
      stop = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
  }

  void work() {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      wake.wait(lk, [this] { return stop || next < total; });
      if (stop) return;
      const int band = next++;
      const BandFn f = fn;
      void* c = ctx;
      lk.unlock();
      f(band, c);
      lk.lock();
      if (--remaining == 0) done.notify_one();
    }
  }

  // Starts workers up to n; false when not even one can be had.
  bool grow(int n) {
    while ((int)workers.size() < n) {
      try {
        workers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return !workers.empty();
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void band_pool_run(int n, BandFn fn, void* ctx) {
  if (n < 2) {
    for (int k = 0; k < n; k++) fn(k, ctx);
    return;
  }
  Pool& p = pool();
  if (!p.grow(n < kMaxWorkers ? n : kMaxWorkers)) {
    for (int k = 0; k < n; k++) fn(k, ctx);
    return;
  }
  std::unique_lock<std::mutex> lk(p.m);
  p.fn = fn;
  p.ctx = ctx;
  p.next = 0;
  p.total = n;
  p.remaining = n;
  p.wake.notify_all();
  p.done.wait(lk, [&p] { return p.remaining == 0; });
  p.total = p.next = 0;
  p.fn = nullptr;
  p.ctx = nullptr;
}

int band_pool_workers() {
  std::lock_guard<std::mutex> lk(pool().m);
  return (int)pool().workers.size();
}
