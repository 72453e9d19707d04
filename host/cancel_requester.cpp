#include "host/cancel_requester.h"

#include <atomic>
#include <chrono>
#include <csignal>

namespace
{
// Set by the handler on whichever thread the signal lands on, read by the others: an atomic, not a
// volatile flag, which threads may not share.
std::atomic<int> interrupt_flag{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use a lock-free atomic");

void on_interrupt(int)
{
    interrupt_flag.store(1, std::memory_order_relaxed);
}
} // namespace

void cancel_requester::install_interrupt_handler()
{
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

bool cancel_requester::interrupted()
{
    return interrupt_flag != 0;
}

cancel_requester::cancel_requester(std::function<void()> cancel, long long delay_ms)
    : cancel_function(std::move(cancel)), watcher([this, delay_ms] { watch(delay_ms); })
{
}

cancel_requester::~cancel_requester()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop_bool = true;
    }
    wake.notify_all();
    watcher.join();
}

void cancel_requester::watch(long long delay_ms)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms);
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop_bool)
    {
        // The signal handler can only set a flag; look at it a few times a second.
        auto next_look = clock::now() + std::chrono::milliseconds(20);
        if (delay_ms >= 0 && !requested_bool && deadline < next_look)
            next_look = deadline;
        wake.wait_until(lock, next_look);
        const bool timed_out = delay_ms >= 0 && clock::now() >= deadline;
        if (!stop_bool && (interrupt_flag || timed_out || requested_bool))
        {
            requested_bool = true;
            cancel_function();
        }
    }
}
