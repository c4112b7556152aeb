// What the C++ library of Debian 12's Emscripten lacks of C++20 and the
// engine uses, given to every source of the WebAssembly build (-include):
// std::bit_cast, from the compiler's own builtin, the same operation.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast) && defined(__cplusplus)
#include <bit>
#include <type_traits>

namespace std {

template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
