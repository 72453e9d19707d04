#ifndef CANCEL_REQUESTER_H
#define CANCEL_REQUESTER_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Asks for cancellation from a second thread, as the suite does: on Ctrl-C (or SIGTERM, SIGHUP), or after
// a delay. Once asked, it asks again a few times a second until it goes: a host that resets the cancel
// flags at the start of its run cannot lose a request made just before.
class cancel_requester
{
  public:
    // delay_ms < 0: no timed cancellation, only the signals.
    cancel_requester(std::function<void()> cancel, long long delay_ms);
    ~cancel_requester();

    bool requested() const { return requested_bool; }

    // SIGINT, SIGTERM and SIGHUP only set a flag from then on, for the whole process.
    static void install_interrupt_handler();
    static bool interrupted();

  private:
    void watch(long long delay_ms);

    std::function<void()> cancel_function;
    std::atomic<bool> requested_bool{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool stop_bool = false;
    std::thread watcher;
};

#endif
