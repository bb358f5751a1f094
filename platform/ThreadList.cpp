/*
 * Each call locks the list just for its own single operation.
 */
#include "platform/ThreadList.h"

namespace Platform {

void TThreadList::Add(TObject* item) { LockList()->push_back(item); }

std::size_t TThreadList::Count() { return LockList()->size(); }

}  // namespace Platform
