// The nine control slots that envelopes write and later steps read as
// modulation: slot 0 is a constant 1.0, slots 1 to 8 start at 0.0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <bit>
#include <span>

#include "synth/heap_array.h"

namespace qz5m::synth {

inline constexpr int slotCount = 9;
inline constexpr int32_t slotCapacity = 524288;

// Reads one slot by index. Indices outside the slot's storage read its fill:
// 1.0 for slot 0 (and for slot numbers that name no slot, so a bad record
// runs unmodulated), 0.0 for slots 1 to 8 (what no envelope has written).
struct SlotReader {
    const float* data;
    int64_t limit;
    float fill;

    float at(int64_t index) const
    {
        return static_cast<uint64_t>(index) < static_cast<uint64_t>(limit) ? data[index] : fill;
    }
};

// Slot values stay constant over long runs (slot 0 always), so steps keep
// what they derive from the last value and recompute only when it changes.
// Compared by bits: -0.0 and 0.0 can lead to different infinities.
class SlotValueWatch {
public:
    bool changed(float value)
    {
        const auto bits = std::bit_cast<uint32_t>(value);
        if (seen_ && bits == bits_) {
            return false;
        }
        seen_ = true;
        bits_ = bits;
        return true;
    }

private:
    bool seen_ = false;
    uint32_t bits_ = 0;
};

// Slot 0 has no storage: it reads 1.0 everywhere. An envelope slot gets
// zero-filled storage when an envelope first writes it, only as long as the
// sound it is written for (growing if a later, longer sound needs more, up
// to the capacity); elements it does not hold read 0.0. Each program thus
// pays only for what it writes, with exactly the values a full, cleared
// bank would hold.
class SlotBank {
public:
    SlotReader reader(int slot) const;

    // Storage of an envelope slot (1 to 8) for a sound of this length: at
    // least min(length, slotCapacity) elements, earlier writes kept. Empty
    // optional when the slot number is not one of them or memory runs out.
    std::optional<std::span<float>> writableSlot(int slot, int32_t length);

    // Back to a fresh bank: every envelope slot unwritten.
    void release();

private:
    std::array<HeapArray<float>, slotCount> storage_;  // [0] stays empty
};

}  // namespace qz5m::synth
