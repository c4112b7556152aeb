#include "synth/slot_bank.h"

#include <algorithm>

namespace qz5m::synth {

bool SlotBank::reset()
{
    storage_ = HeapArray<float>::zeroed(static_cast<std::size_t>(slotCount) * slotCapacity);
    if (storage_.empty()) {
        return false;
    }
    std::fill_n(storage_.data(), slotCapacity, 1.0f);
    return true;
}

SlotReader SlotBank::reader(int slot) const
{
    if (slot < 0 || slot >= slotCount || storage_.empty()) {
        return SlotReader{nullptr, 0, 1.0f};
    }
    return SlotReader{storage_.data() + static_cast<std::size_t>(slot) * slotCapacity, slotCapacity,
                      slot == 0 ? 1.0f : 0.0f};
}

std::span<float> SlotBank::writableSlot(int slot)
{
    if (slot < 1 || slot >= slotCount || storage_.empty()) {
        return {};
    }
    return {storage_.data() + static_cast<std::size_t>(slot) * slotCapacity, slotCapacity};
}

void SlotBank::release() { storage_.reset(); }

}  // namespace qz5m::synth
