// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

namespace Solvi
{
/** A value that one thread writes while others read it, such as a product's state that a
    job sets and the user interface shows. Every access is atomic; unlike std::atomic it
    copies and converts like the plain value, so code that reads it stays as it was. */
template <typename Type>
class SharedValue
{
public:
    SharedValue (Type initial = {}) noexcept : value (initial) {}
    SharedValue (const SharedValue& other) noexcept : value (other.get()) {}

    SharedValue& operator= (const SharedValue& other) noexcept
    {
        value.store (other.get());
        return *this;
    }

    SharedValue& operator= (Type newValue) noexcept
    {
        value.store (newValue);
        return *this;
    }

    operator Type() const noexcept { return value.load(); }
    Type get() const noexcept { return value.load(); }

private:
    std::atomic<Type> value;
};
} // namespace Solvi
