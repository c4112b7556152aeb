// The nine control slots that envelopes write and later steps read as
// modulation: slot 0 is a constant 1.0, slots 1 to 8 start at 0.0.
#pragma once

#include <cstdint>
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

class SlotBank {
public:
    // Makes the bank ready for one program; false when memory runs out.
    bool reset();

    SlotReader reader(int slot) const;

    // Storage of an envelope slot (1 to 8) for writing, slotCapacity floats;
    // empty when the slot number is not one of them or memory runs out.
    std::span<float> writableSlot(int slot);

    void release();

private:
    HeapArray<float> storage_;
};

}  // namespace qz5m::synth
