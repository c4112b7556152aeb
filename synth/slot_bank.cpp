#include "synth/slot_bank.h"

#include "synth/synth_program.h"

namespace qz5m::synth {

SlotReader SlotBank::reader(int slot) const
{
    if (slot <= 0 || slot >= slotCount) {
        return SlotReader{nullptr, 0, 1.0f};
    }
    const HeapArray<float>& storage = storage_[static_cast<std::size_t>(slot)];
    return SlotReader{storage.data(), static_cast<int64_t>(storage.size()), 0.0f};
}

std::span<float> SlotBank::writableSlot(int slot)
{
    if (slot < firstEnvelopeSlot || slot > lastEnvelopeSlot) {
        return {};
    }
    HeapArray<float>& storage = storage_[static_cast<std::size_t>(slot)];
    if (storage.empty()) {
        storage = HeapArray<float>::zeroed(slotCapacity);
    }
    return {storage.data(), storage.size()};
}

void SlotBank::release()
{
    for (HeapArray<float>& storage : storage_) {
        storage.reset();
    }
}

}  // namespace qz5m::synth
