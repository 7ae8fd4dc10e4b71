// The end flag and the signal handlers that set it.
#include "host/signal.h"

#include <csignal>

#include "host/window.h"

namespace host_signal_detail {
std::atomic<int> end_flag{0};
}

namespace {

HostEndHandler end_handler = nullptr;
bool in_handler = false;   // the end handler is running (a check from inside it goes on)

extern "C" void on_end_signal(int) {
  // SA_RESETHAND put the default action back: a second signal ends the process at once.
  host_signal_detail::end_flag.store(1, std::memory_order_relaxed);
}

}  // namespace

void host_signals_install() {
  static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");
  struct sigaction sa {};
  sa.sa_handler = on_end_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void host_end_request() { host_signal_detail::end_flag.store(1, std::memory_order_relaxed); }
void host_end_clear() { host_signal_detail::end_flag.store(0, std::memory_order_relaxed); }

void host_end_set_handler(HostEndHandler fn) { end_handler = fn; }

void host_end_check() {
  if (!host_end_requested() || in_handler || !end_handler || host_window_current()) return;
  in_handler = true;
  end_handler();
  in_handler = false;
}
