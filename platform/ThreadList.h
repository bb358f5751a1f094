// TThreadList: a list of object references with its own lock.
//
// LockList() returns a guard that holds the lock for as long as it lives and
// gives access to the entries (oldest first, in the order they were added).
// The list only refers to its entries: it never frees them.
#pragma once

#include <mutex>
#include <vector>

#include "platform/Object.h"

namespace Platform {

class TThreadList {
public:
    using TList = std::vector<TObject*>;

    class TLocked {
    public:
        explicit TLocked(TThreadList& owner) : FGuard(owner.FLock), FList(owner.FList) {}
        TList* operator->() const noexcept { return &FList; }
        TList& operator*() const noexcept { return FList; }

    private:
        std::unique_lock<std::mutex> FGuard;
        TList& FList;
    };

    TLocked LockList() { return TLocked(*this); }

    void Add(TObject* item);
    std::size_t Count();

private:
    std::mutex FLock;
    TList FList;  // guarded by FLock
};

}  // namespace Platform
