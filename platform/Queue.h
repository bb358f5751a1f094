// TQueue<T>: an unbounded first-in first-out queue. Not locked: its owner
// guards it. Enqueue appends at the tail; Dequeue removes and returns the
// oldest entry and raises EListError when the queue is empty.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "platform/Exceptions.h"

namespace Platform {

template <class T>
class TQueue {
public:
    void Enqueue(T item) { FItems.push_back(std::move(item)); }

    T Dequeue() {
        if (FItems.empty()) throw EListError(u"List index out of bounds (0)");
        T item = std::move(FItems.front());
        FItems.pop_front();
        return item;
    }

    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(FItems.size()); }

private:
    std::deque<T> FItems;
};

}  // namespace Platform
