/*
 * Owns the storage behind the control slots. reader hands out a bounds-checked view whose fill
 * covers every unwritten index, writableSlot allocates or grows an envelope slot when it is
 * written, and release frees everything so the next program starts unwritten.
 */
#include "synth/slot_bank.h"

#include <algorithm>
#include <utility>

#include "synth/synth_program.h"

namespace qz5m::synth {

SlotReader SlotBank::reader(int slot) const
{
    // Slot 0 and numbers outside the bank get no data and limit 0, so every read returns the fill
    // 1.0.
    if (slot <= 0 || slot >= slotCount) {
        return SlotReader{nullptr, 0, 1.0f};
    }
    const HeapArray<float>& storage = storage_[static_cast<std::size_t>(slot)];
    return SlotReader{storage.data(), static_cast<int64_t>(storage.size()), 0.0f};
}

std::optional<std::span<float>> SlotBank::writableSlot(int slot, int32_t length)
{
    if (slot < firstEnvelopeSlot || slot > lastEnvelopeSlot) {
        return std::nullopt;
    }
    HeapArray<float>& storage = storage_[static_cast<std::size_t>(slot)];
    // A length of 600000 is clamped to 524288, and a negative one to 0; storage only grows, never
    // shrinks.
    const auto wanted = static_cast<std::size_t>(std::clamp(length, 0, slotCapacity));
    if (storage.size() < wanted) {
        HeapArray<float> grown = HeapArray<float>::zeroed(wanted);
        // Here wanted exceeds the current size, so it is at least 1 and an empty result can only
        // mean the allocation failed.
        if (grown.empty()) {
            return std::nullopt;
        }
        std::copy(storage.begin(), storage.end(), grown.begin());
        storage = std::move(grown);
    }
    return std::span<float>(storage.data(), storage.size());
}

void SlotBank::release()
{
    for (HeapArray<float>& storage : storage_) {
        storage.reset();
    }
}

}  // namespace qz5m::synth
