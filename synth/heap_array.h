// A zero-filled, move-only heap array that reports allocation failure
// instead of throwing: the synthesizer ends a program quietly when memory
// runs out, and never reads past what it owns.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace qz5m::synth {

template <typename T>
class HeapArray {
    static_assert(std::is_trivially_copyable_v<T>, "calloc-backed storage holds plain values only");
public:
    HeapArray() = default;
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    HeapArray(HeapArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    HeapArray& operator=(HeapArray&& other) noexcept
    {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~HeapArray() { std::free(data_); }

    // calloc: large blocks arrive as fresh zero pages, so untouched parts
    // cost nothing. An empty array is returned when memory runs out; a
    // request for zero elements also yields an empty array.
    static HeapArray zeroed(std::size_t count)
    {
        HeapArray array;
        if (count == 0) {
            return array;
        }
        array.data_ = static_cast<T*>(std::calloc(count, sizeof(T)));
        if (array.data_ != nullptr) {
            array.size_ = count;
        }
        return array;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void reset() { *this = HeapArray(); }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qz5m::synth
