#include "gate/WakeList.h"

#include <algorithm>
#include <array>

#include "platform/Futex.h"

namespace uObservation {

void TWakeList::WakeAfterUnlocking(std::unique_lock<std::mutex>& lock) noexcept {
    // Taken on the stack, so the list keeps its buffer for the next ones.
    std::array<std::atomic<std::uint32_t>*, kRoom> taken;
    const std::size_t count = std::min(FWords.size(), kRoom);
    std::copy_n(FWords.begin(), count, taken.begin());
    for (std::size_t i = kRoom; i < FWords.size(); ++i) Platform::Futex::WakeAll(*FWords[i]);
    FWords.clear();
    lock.unlock();
    // A woken thread may have left and freed its word already: a wake only
    // hashes the address (platform/Futex.h).
    for (std::size_t i = 0; i < count; ++i) Platform::Futex::WakeAll(*taken[i]);
}

}  // namespace uObservation
