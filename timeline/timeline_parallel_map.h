#ifndef TIMELINE_PARALLEL_MAP_H
#define TIMELINE_PARALLEL_MAP_H

// Works out blocks 0, 1, 2... on as many threads as the machine has cores and hands them to the caller
// in their order, while the blocks after them are still being worked on: what one thread gives, faster.
// Each thread makes its own worker once (its own caches, never shared); at most `ahead` blocks are held
// at once, in buffers that keep their memory from block to block. Where no thread can be started, the
// caller's thread works each block out when it asks for it.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

template <typename block> class timeline_parallel_map
{
  public:
    using worker = std::function<void(size_t index, block* out)>;

    timeline_parallel_map(size_t count, size_t ahead, size_t threads, std::function<worker()> make_worker)
        : count(count), buffers(std::max<size_t>(ahead, 1)), holds(buffers.size(), no_block),
          make_worker(make_worker)
    {
        for (size_t t = 0; t < threads && t < count; ++t)
        {
            try
            {
                pool.emplace_back([this] { work(); });
            }
            catch (const std::system_error&)
            {
                break;
            }
        }
    }

    ~timeline_parallel_map()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& thread : pool)
            thread.join();
    }

    timeline_parallel_map(const timeline_parallel_map&) = delete;
    timeline_parallel_map& operator=(const timeline_parallel_map&) = delete;

    bool has_next() const { return taken < count; }

    // The next block in order; it stays valid until the next call.
    block& next()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const size_t index = taken++;
        // The block handed out before goes back: its slot may take a later block.
        if (index > 0)
            changed.notify_all();
        block& slot = buffers[index % buffers.size()];
        if (pool.empty())
        {
            lock.unlock();
            if (!own_worker)
                own_worker = make_worker();
            own_worker(index, &slot);
            return slot;
        }
        changed.wait(lock, [&] { return holds[index % buffers.size()] == index; });
        return slot;
    }

  private:
    void work()
    {
        const worker compute = make_worker();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            // A block may start once the caller has taken back the slot it goes into.
            changed.wait(
                lock,
                [&] { return stopping || (started < count && started < taken_back() + buffers.size()); });
            if (stopping || started >= count)
                return;
            const size_t index = started++;
            lock.unlock();
            compute(index, &buffers[index % buffers.size()]);
            lock.lock();
            holds[index % buffers.size()] = index;
            changed.notify_all();
        }
    }

    // Blocks the caller has let go of: all before the one it holds.
    size_t taken_back() const { return taken > 0 ? taken - 1 : 0; }

    const size_t count;
    std::vector<block> buffers;
    static constexpr size_t no_block = size_t(-1);
    std::vector<size_t> holds; // the block each slot holds once it is worked out
    std::function<worker()> make_worker;
    worker own_worker;
    std::vector<std::thread> pool;
    std::mutex mutex;
    std::condition_variable changed;
    size_t taken = 0;   // blocks handed out
    size_t started = 0; // blocks a thread began
    bool stopping = false;
};

#endif
