#pragma once
// The decrypt workers of the record cache and the pipeline a first fill runs on them: the
// calling thread reads rows with the engine and hands them, in small batches (FillBatch) as it
// steps, to workers that decrypt (DecryptBatch) and decode them meanwhile (FillPipeline); a read
// that keeps nothing runs its rows through the same pipeline (PassBatch). The workers are the
// threads of one pool that lives with the program, one per CPU the process may use, started by
// the first fill that needs them; other work on what a read brought in may run on them too
// (ForEachOnDecryptPool, RunOnDecryptPool).
//
// Threads: a pipeline belongs to the thread that reads, which submits, merges and finishes it.
// A batch is decoded on one worker (or on the reading thread, which helps in Finish) and handed
// back to the reading thread once decoded; the pool itself is shared by every thread.
#include "platform/ByteString.h"
#include "records/BatchDecrypt.h"
#include "records/RecordScope.h"
#include "storage/Wipe.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kv {

namespace detail {

// A batch of rows on its way through the decrypt workers.
class FillBatch {
public:
    virtual ~FillBatch() = default;
    // On a worker thread: decrypt and decode every row of the batch.
    virtual void Decode() = 0;
};

// The first-fill pipeline: the calling thread reads rows and submits them in batches; workers
// decrypt them meanwhile. Finish lets the calling thread help and merges every decoded batch on
// it. Batches not merged (a read that failed half-way) are dropped by their destructors.
class FillPipeline {
public:
    explicit FillPipeline(int threads);
    ~FillPipeline();
    FillPipeline(const FillPipeline&) = delete;
    FillPipeline& operator=(const FillPipeline&) = delete;

    // Hands a batch to the workers; each full batch starts one more worker until there are
    // threads of them (the last, partial batch of a small read is decoded by the calling thread
    // alone). When the workers lag far behind the read, the calling thread decodes a waiting
    // batch itself before it goes on reading.
    void Submit(std::unique_ptr<FillBatch> batch, bool full);
    // While the read goes on: calls merge on the calling thread for every batch decoded so far,
    // without waiting for any, and hands the merged batches to spare, for the reader to fill
    // again: a batch made anew for every few rows cost the reader, which every worker waits on,
    // an allocation for each of its parts.
    void MergeDecoded(const std::function<void(FillBatch& batch)>& merge,
                      std::vector<std::unique_ptr<FillBatch>>& spare);
    // After the last Submit: decodes what is left together with the workers and calls merge on
    // the calling thread for every batch once it is decoded. Returns when all are merged.
    void Finish(const std::function<void(FillBatch& batch)>& merge);
    int WorkersStarted() const { return started_; }

private:
    struct State;
    static void Work(State& state);
    // On the calling thread: decodes the oldest batch no worker has taken yet, if any.
    void DecodeWaiting();
    std::shared_ptr<State> state_;
    int threads_;
    int started_ = 0;
};

// Threads the decrypt workers' pool has started since the program began (for tests: a fill
// that finds its workers running starts none).
std::uint64_t DecryptThreadsStarted();

// The rows per batch handed to a decrypt worker.
inline constexpr std::size_t kFillBatchRows = 16;

// Decrypts, in one batch, the first count texts of every row that holds them, each bound to
// its row's key; a value that does not open becomes nothing. The clear bytes replace the stored
// ones.
void DecryptRowTexts(std::span<const std::int32_t> keys, std::span<RowTexts> texts,
                     std::size_t count);
// Overwrites and empties the first count texts of every row; the others stay.
void WipeDecryptedTexts(std::span<RowTexts> texts, std::size_t count);
// Overwrites the first count texts of every row, then empties them all.
void WipeRowTexts(std::vector<RowTexts>& texts, std::size_t count);

// A read of a scope that keeps nothing (RecordStore::ReadThrough): a batch of rows whose
// payloads and decrypted texts the workers turn into the caller's results.
template <class Out> class PassBatch final : public FillBatch {
public:
    using Make = std::function<std::optional<Out>(std::int32_t key, const ClearValues& columns,
                                                  std::string_view payload, const RowTexts& texts)>;
    using Wipe = std::function<void(Out& result)>;
    PassBatch(const Make& make, const Wipe& wipe, std::size_t decryptedTexts)
        : make_(make), wipe_(wipe), decryptedTexts_(decryptedTexts)
    {
        // Grown once, here: grown row by row, they cost the reading thread, which every worker
        // waits on, about one allocation per row.
        jobs_.reserve(kFillBatchRows);
        keys_.reserve(kFillBatchRows);
        columns_.reserve(kFillBatchRows);
        texts_.reserve(kFillBatchRows);
    }
    ~PassBatch() override
    {
        for (std::optional<Out>& result : results_)
            if (result && wipe_)
                wipe_(*result);
        for (DecryptJob& job : jobs_)
            WipeString(job.Plain);
        WipeRowTexts(texts_, decryptedTexts_);
    }
    void Add(std::int32_t key, const ClearValues& columns, std::string_view cipher, RowTexts texts)
    {
        jobs_.push_back({key, ByteString(cipher), {}});
        keys_.push_back(key);
        columns_.push_back(columns);
        texts_.push_back(std::move(texts));
    }
    std::size_t Count() const { return jobs_.size(); }
    void Decode() override
    {
        DecryptBatch(jobs_);
        DecryptRowTexts(keys_, texts_, decryptedTexts_);
        results_.resize(jobs_.size());
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            DecryptJob& job = jobs_[i];
            if (!job.Plain.empty())
                results_[i] = make_(job.Key, columns_[i], job.Plain, texts_[i]);
            WipeString(job.Plain);
            job.Cipher = ByteString();
        }
        WipeRowTexts(texts_, decryptedTexts_);
    }

    const Make& make_;
    const Wipe& wipe_;
    std::size_t decryptedTexts_;
    std::vector<DecryptJob> jobs_;
    std::vector<std::int32_t> keys_;
    std::vector<ClearValues> columns_;
    std::vector<RowTexts> texts_;
    std::vector<std::optional<Out>> results_;
};

} // namespace detail

// Runs body(i) for every i below count on the decrypt workers' pool and the calling thread, in
// runs of neighbouring indices, for work on what a read has just brought in (expanding,
// formatting) that would otherwise keep the caller waiting on one core. A count of fewer than
// two runs runs on the caller alone; a caller with a few large pieces of work asks for runs of
// one. Returns when every body has returned; the first exception thrown passes.
void ForEachOnDecryptPool(std::size_t count, const std::function<void(std::size_t)>& body,
                          std::size_t run = 32);

// Hands task to a decrypt worker and returns at once, for work nobody waits for (letting go of
// rows a list no longer shows, which overwrites their texts). Every task handed over runs,
// at the latest while the program ends; it must not throw.
void RunOnDecryptPool(std::function<void()> task);

} // namespace kv
