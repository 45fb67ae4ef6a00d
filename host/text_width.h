// How many columns text takes on a terminal, by the Unicode East Asian Width:
// wide and fullwidth characters two, combining marks none, the rest one
// ("№", "✓" and half-width katakana are narrow).
#pragma once

#include <cstddef>
#include <string_view>

namespace hr::host {

// utf8 is well-formed UTF-8 without control characters.
size_t DisplayWidth(std::string_view utf8);

// The bytes of utf8's longest start that takes at most columns, with the
// combining marks that follow it.
size_t PrefixForWidth(std::string_view utf8, size_t columns);

}  // namespace hr::host
