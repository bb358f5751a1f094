#include "platform/ThreadList.h"

#include <algorithm>

namespace Platform {

void TThreadList::Add(TObject* item) { LockList()->push_back(item); }

void TThreadList::Remove(TObject* item) {
    auto list = LockList();
    if (auto it = std::find(list->begin(), list->end(), item); it != list->end()) list->erase(it);
}

void TThreadList::Clear() { LockList()->clear(); }

bool TThreadList::Contains(TObject* item) {
    auto list = LockList();
    return std::find(list->begin(), list->end(), item) != list->end();
}

std::size_t TThreadList::Count() { return LockList()->size(); }

}  // namespace Platform
