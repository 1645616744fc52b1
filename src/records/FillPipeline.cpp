#include "records/FillPipeline.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace kv {

namespace detail {

void DecryptRowTexts(std::span<const std::int32_t> keys, std::span<RowTexts> texts,
                     std::size_t count)
{
    if (count == 0)
        return;
    std::vector<DecryptJob> jobs;
    std::vector<std::optional<ByteString>*> places;
    for (std::size_t row = 0; row < texts.size(); ++row) {
        for (std::size_t i = 0; i < count && i < texts[row].size(); ++i) {
            std::optional<ByteString>& text = texts[row][i];
            if (!text)
                continue;
            jobs.push_back({keys[row], std::move(*text), {}});
            places.push_back(&text);
        }
    }
    DecryptBatch(jobs);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        if (jobs[j].Plain.empty()) {
            places[j]->reset();
            continue;
        }
        // Swapped, so that the clear bytes are never copied.
        (*places[j])->swap(jobs[j].Plain);
    }
}

void WipeDecryptedTexts(std::span<RowTexts> texts, std::size_t count)
{
    for (RowTexts& row : texts)
        for (std::size_t i = 0; i < count && i < row.size(); ++i)
            if (row[i])
                WipeString(*row[i]);
}

void WipeRowTexts(std::vector<RowTexts>& texts, std::size_t count)
{
    WipeDecryptedTexts(texts, count);
    texts.clear();
}

// --- The decrypt workers.

namespace {

// The threads every first fill hands its batches to. They live for the rest of the program:
// starting and joining a thread per worker on every fill cost more than decrypting a week's
// rows, and far more on a busy machine.
class DecryptPool {
public:
    ~DecryptPool()
    {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        ready_.notify_all();
        threads_.clear(); // joins
    }

    // Queues the tasks, each for a thread of its own while there are no more threads than
    // limit (and the CPUs the process may use). A thread is started only for a task that no
    // waiting thread takes: a thread whose last task has just ended takes the next one in a
    // moment, and one started for it would stay idle for the rest of the program.
    void Run(std::vector<std::function<void()>> tasks, std::size_t limit)
    {
        if (tasks.empty())
            return;
        std::size_t wake = 0;
        {
            std::lock_guard guard(lock_);
            cap_ = std::max(cap_, limit);
            for (auto& task : tasks)
                tasks_.push_back(std::move(task));
            const std::size_t waiting = idle_ + starting_;
            std::size_t missing = tasks_.size() > waiting ? tasks_.size() - waiting : 0;
            while (missing > 0 && threads_.size() < cap_) {
                threads_.emplace_back([this] { Serve(); });
                started_.fetch_add(1, std::memory_order_relaxed);
                ++starting_;
                --missing;
            }
            wake = std::min(idle_, tasks.size());
        }
        // One wake-up per task: waking every idle thread for one task would have the caller
        // pay for threads that only go back to sleep.
        for (std::size_t i = 0; i < wake; ++i)
            ready_.notify_one();
    }

    std::uint64_t Started() const { return started_.load(std::memory_order_relaxed); }

private:
    void Serve()
    {
        std::unique_lock guard(lock_);
        --starting_;
        for (;;) {
            ++idle_;
            ready_.wait(guard, [&] { return !tasks_.empty() || stopping_; });
            --idle_;
            if (tasks_.empty())
                return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            guard.unlock();
            task();
            task = nullptr; // what it holds goes before the thread waits again
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;     // threads waiting for a task
    std::size_t starting_ = 0; // threads started that have not waited yet
    std::size_t cap_ = static_cast<std::size_t>(UsableCpuCount());
    bool stopping_ = false;
    std::atomic<std::uint64_t> started_{0};
    std::vector<std::jthread> threads_; // last: joined before the rest goes
};

DecryptPool& ThePool()
{
    static DecryptPool pool;
    return pool;
}

} // namespace

std::uint64_t DecryptThreadsStarted()
{
    return ThePool().Started();
}

// --- The first-fill pipeline.

struct FillPipeline::State {
    std::mutex lock;
    std::condition_variable ready;   // a batch to decode, or the end
    std::condition_variable decoded; // a batch decoded
    std::condition_variable put;     // a worker put its batch down
    std::vector<std::unique_ptr<FillBatch>> batches;
    std::size_t nextToDecode = 0;
    std::deque<std::size_t> toMerge; // batches decoded, by their place in batches
    std::size_t decodedCount = 0;
    std::size_t mergedCount = 0;
    bool closing = false;
    int idle = 0;     // workers waiting for a batch
    int decoding = 0; // workers holding a batch
    std::exception_ptr failure;
};

namespace {

// Batches that wait before the reader wakes an idle worker for them. A worker decrypts faster
// than the engine reads, so woken for every batch it would go back to sleep after each one, and
// the reader would pay a wake-up (a system call) every few rows; woken for several, it takes
// them in one go.
constexpr std::size_t kWakeBatches = 8;

} // namespace

FillPipeline::FillPipeline(int threads)
    : state_(std::make_shared<State>()), threads_(threads > 0 ? threads : UsableCpuCount())
{
}

FillPipeline::~FillPipeline()
{
    // Only a worker holding a batch is waited for, since the batches go with this pipeline;
    // after a whole read none does. A worker still queued in the pool, or waiting for a batch,
    // finds the pipeline closed and leaves on its own time: waiting here for every idle worker
    // to wake and leave cost a small read more than its decrypt.
    std::unique_lock guard(state_->lock);
    state_->closing = true;
    if (state_->idle > 0)
        state_->ready.notify_all();
    state_->put.wait(guard, [&] { return state_->decoding == 0; });
    // The batches use what their caller lent them (decoders, looks, wipes), so they go here, on
    // the caller's thread: never later, with the last queued worker to let go of the state.
    std::vector<std::unique_ptr<FillBatch>> batches = std::move(state_->batches);
    state_->batches.clear();
    state_->toMerge.clear();
    guard.unlock();
    batches.clear();
}

void FillPipeline::Submit(std::unique_ptr<FillBatch> batch, bool full)
{
    bool wake = false;
    bool ahead = false;
    {
        std::lock_guard guard(state_->lock);
        state_->batches.push_back(std::move(batch));
        const std::size_t waiting = state_->batches.size() - state_->nextToDecode;
        wake = state_->idle > 0 && waiting >= (full ? kWakeBatches : 1);
        ahead = full && waiting > kWakeBatches * static_cast<std::size_t>(threads_);
    }
    // A worker for each full batch until there are threads_ of them: a read of a few batches
    // wakes no more threads than it has batches for.
    if (full && started_ < threads_) {
        std::vector<std::function<void()>> worker;
        worker.emplace_back([state = state_] { Work(*state); });
        ThePool().Run(std::move(worker), static_cast<std::size_t>(threads_));
        ++started_;
        return;
    }
    if (wake)
        state_->ready.notify_one();
    if (ahead)
        DecodeWaiting();
}

namespace {

// Decodes the oldest waiting batch on the calling thread, with the lock held on entry and on
// return; a failure is kept as a worker's is, for the next merge to pass on.
template <class State> void DecodeNextHere(State& s, std::unique_lock<std::mutex>& guard)
{
    const std::size_t index = s.nextToDecode++;
    FillBatch* batch = s.batches[index].get();
    guard.unlock();
    std::exception_ptr failure;
    try {
        batch->Decode();
    } catch (...) {
        failure = std::current_exception();
    }
    guard.lock();
    if (failure && !s.failure)
        s.failure = failure;
    s.toMerge.push_back(index);
    ++s.decodedCount;
}

} // namespace

void FillPipeline::DecodeWaiting()
{
    // The reader has run far ahead of the workers: it decodes the oldest waiting batch itself,
    // as it would in Finish. The total work is the same, but every batch read ahead is one more
    // made anew, its rows' texts and ciphertexts allocated on fresh pages and freed again by
    // the reader at the end; kept to a few, the batches merged meanwhile are filled again.
    std::unique_lock guard(state_->lock);
    if (state_->nextToDecode < state_->batches.size())
        DecodeNextHere(*state_, guard);
}

void FillPipeline::Work(State& s)
{
    for (;;) {
        FillBatch* batch = nullptr;
        std::size_t index = 0;
        {
            std::unique_lock guard(s.lock);
            ++s.idle;
            s.ready.wait(guard, [&] { return s.nextToDecode < s.batches.size() || s.closing; });
            --s.idle;
            if (s.closing)
                return;
            index = s.nextToDecode++;
            batch = s.batches[index].get();
            ++s.decoding;
        }
        std::exception_ptr failure;
        try {
            batch->Decode();
        } catch (...) {
            failure = std::current_exception();
        }
        bool closing = false;
        {
            std::lock_guard guard(s.lock);
            if (failure && !s.failure)
                s.failure = failure;
            s.toMerge.push_back(index);
            ++s.decodedCount;
            --s.decoding;
            closing = s.closing;
        }
        if (closing)
            s.put.notify_all();
        else
            s.decoded.notify_one();
    }
}

void FillPipeline::MergeDecoded(const std::function<void(FillBatch& batch)>& merge,
                                std::vector<std::unique_ptr<FillBatch>>& spare)
{
    State& s = *state_;
    std::unique_lock guard(s.lock);
    while (!s.toMerge.empty()) {
        if (s.failure)
            std::rethrow_exception(s.failure);
        const std::size_t index = s.toMerge.front();
        s.toMerge.pop_front();
        std::unique_ptr<FillBatch> batch = std::move(s.batches[index]);
        guard.unlock();
        merge(*batch);
        spare.push_back(std::move(batch));
        guard.lock();
        ++s.mergedCount;
    }
}

void FillPipeline::Finish(const std::function<void(FillBatch& batch)>& merge)
{
    State& s = *state_;
    std::unique_lock guard(s.lock);
    // The batches the reader left waiting for company go to the idle workers now, one worker
    // woken for each.
    const std::size_t waiting = s.batches.size() - s.nextToDecode;
    for (std::size_t i = 0; i < std::min(waiting, static_cast<std::size_t>(s.idle)); ++i)
        s.ready.notify_one();
    while (s.mergedCount < s.batches.size()) {
        if (!s.toMerge.empty()) {
            const std::size_t index = s.toMerge.front();
            s.toMerge.pop_front();
            if (s.failure)
                std::rethrow_exception(s.failure);
            FillBatch* batch = s.batches[index].get();
            guard.unlock();
            merge(*batch);
            guard.lock();
            // Freed now, while the workers still decode, rather than all together once the
            // last batch is in, when the caller has nothing else to wait for.
            std::unique_ptr<FillBatch> done = std::move(s.batches[index]);
            guard.unlock();
            done.reset();
            guard.lock();
            ++s.mergedCount;
        } else if (s.nextToDecode < s.batches.size()) {
            DecodeNextHere(s, guard);
        } else {
            s.decoded.wait(guard);
        }
    }
    if (s.failure)
        std::rethrow_exception(s.failure);
}

} // namespace detail

void ForEachOnDecryptPool(std::size_t count, const std::function<void(std::size_t)>& body,
                          std::size_t run)
{
    // Indices are claimed a run at a time; fewer than two runs are not worth waking a thread.
    run = std::max<std::size_t>(run, 1);
    const auto threads = static_cast<std::size_t>(UsableCpuCount());
    if (count < 2 * run || threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    // Shared with the pool's tasks: a task that starts after every run was claimed finds
    // nothing left and never touches body, which lives only as long as this call.
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::size_t count = 0;
        std::size_t run = 0;
        const std::function<void(std::size_t)>* body = nullptr;
        std::mutex lock;
        std::condition_variable finished;
        std::size_t done = 0;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->run = run;
    shared->body = &body;
    const auto work = [](Shared& s) {
        for (;;) {
            const std::size_t begin = s.next.fetch_add(s.run);
            if (begin >= s.count)
                return;
            const std::size_t end = std::min(s.count, begin + s.run);
            std::exception_ptr failure;
            try {
                for (std::size_t i = begin; i < end; ++i)
                    (*s.body)(i);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard guard(s.lock);
            if (failure && !s.failure)
                s.failure = failure;
            s.done += end - begin;
            if (s.done == s.count)
                s.finished.notify_all();
        }
    };
    const std::size_t helpers = std::min(threads, (count + run - 1) / run) - 1;
    std::vector<std::function<void()>> tasks;
    tasks.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t)
        tasks.emplace_back([shared, work] { work(*shared); });
    detail::ThePool().Run(std::move(tasks), threads);
    work(*shared);
    std::unique_lock guard(shared->lock);
    shared->finished.wait(guard, [&] { return shared->done == shared->count; });
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

void RunOnDecryptPool(std::function<void()> task)
{
    std::vector<std::function<void()>> tasks;
    tasks.push_back(std::move(task));
    detail::ThePool().Run(std::move(tasks), 1);
}

} // namespace kv
