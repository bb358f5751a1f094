#include "app/monitors/experiments/uExperimentSearch.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace uExperimentSearch {

namespace {
// Thrown by the progress callback to end a cancelled search between schedules.
struct TCancelled {};
}  // namespace

// Shared by the window's object and the search's thread, which outlives it
// when the window goes first.
struct TExperimentSearch::TShared {
    std::atomic<bool> Cancel{false};
    std::atomic<bool> ProgressQueued{false};
    std::atomic<std::int32_t> Tried{0};
    std::mutex ProgressLock;
    uExperiments::TProofProgress Proof;  // guarded by ProgressLock: a proof's newest
    std::mutex Lock;
    TExperimentSearch* Owner = nullptr;  // guarded by Lock: null once it is gone

    // Queues `call(owner)` to the owner's thread, if it is still there (a
    // call queued to it when it goes is dropped with it).
    template <typename F>
    void Tell(F call) {
        std::lock_guard guard(Lock);
        if (Owner == nullptr) return;
        TExperimentSearch* owner = Owner;
        owner->FCalls.Post([owner, call = std::move(call)]() mutable { call(*owner); });
    }
};

TExperimentSearch::TExperimentSearch(QObject* parent) : QObject(parent), FShared(std::make_shared<TShared>()) {
    FShared->Owner = this;
}

TExperimentSearch::~TExperimentSearch() {
    FShared->Cancel.store(true);
    std::lock_guard guard(FShared->Lock);
    FShared->Owner = nullptr;
}

void TExperimentSearch::Cancel() { FShared->Cancel.store(true); }

bool TExperimentSearch::Begin() {
    if (FRunning) return false;
    // Each search its own shared state: a cancelled one still finishing tells nothing of this one.
    {
        std::lock_guard guard(FShared->Lock);
        FShared->Owner = nullptr;
    }
    FShared = std::make_shared<TShared>();
    FShared->Owner = this;
    FRunning = true;
    return true;
}

bool TExperimentSearch::Start(const uExperiments::TSearch& search) {
    if (!Begin()) return false;
    try {
        Launch(search);
    } catch (const std::system_error&) {
        FRunning = false;  // no thread: nothing started
        return false;
    }
    return true;
}

bool TExperimentSearch::StartProof(const uExperiments::TProve& prove) {
    if (!Begin()) return false;
    try {
        LaunchProof(prove);
    } catch (const std::system_error&) {
        FRunning = false;
        return false;
    }
    return true;
}

void TExperimentSearch::LaunchProof(uExperiments::TProve prove) {
    prove.Stop = &FShared->Cancel;  // the shared state outlives the proof's thread's use of it
    std::thread([shared = FShared, prove] {
        uExperiments::TProof proof;
        try {
            proof = uExperiments::Prove(prove, [&shared](const uExperiments::TProofProgress& progress) {
                {
                    std::lock_guard guard(shared->ProgressLock);
                    shared->Proof = progress;
                }
                if (!shared->ProgressQueued.exchange(true))
                    shared->Tell([shared](TExperimentSearch& owner) {
                        shared->ProgressQueued.store(false);
                        uExperiments::TProofProgress newest;
                        {
                            std::lock_guard guard(shared->ProgressLock);
                            newest = shared->Proof;
                        }
                        emit owner.ProofProgress(newest);
                    });
            });
        } catch (...) {
            proof.End = uExperiments::TProofEnd::Stopped;  // a thread not made: nothing proved
        }
        shared->Tell([proof = std::move(proof)](TExperimentSearch& owner) {
            owner.FRunning = false;
            emit owner.ProofFinished(proof);
        });
    }).detach();
}

void TExperimentSearch::Launch(const uExperiments::TSearch& search) {
    std::thread([shared = FShared, search] {
        uExperiments::TSearchResult result;
        bool cancelled = false;
        try {
            result = uExperiments::Search(search, [&shared](std::int32_t tried) {
                shared->Tried.store(tried);
                if (!shared->ProgressQueued.exchange(true))
                    shared->Tell([shared](TExperimentSearch& owner) {
                        shared->ProgressQueued.store(false);
                        emit owner.Progress(shared->Tried.load());
                    });
                if (shared->Cancel.load()) throw TCancelled{};
            });
        } catch (const TCancelled&) {
            cancelled = true;
            result.Tried = shared->Tried.load();
        } catch (...) {
            result.Tried = shared->Tried.load();  // a thread not made: what was tried, nothing found
        }
        shared->Tell([result = std::move(result), cancelled](TExperimentSearch& owner) {
            owner.FRunning = false;
            emit owner.Finished(result, cancelled);
        });
    }).detach();
}

}  // namespace uExperimentSearch
