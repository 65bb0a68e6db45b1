// A set of members of a small enumeration held in one byte, bit n for the
// member numbered n.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::util {

template <typename E, int Count, std::string_view (*Name)(E)>
struct EnumFlags {
  static_assert(Count <= 8, "the set is one byte");
  std::uint8_t bits = 0;

  void insert(E e) { bits |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(e)); }
  bool contains(E e) const { return (bits >> static_cast<unsigned>(e)) & 1u; }
  bool empty() const { return bits == 0; }
  bool operator==(const EnumFlags&) const = default;

  // Members in ascending bit order joined by " | "; empty for the empty set.
  std::string text() const {
    std::string out;
    for (int i = 0; i < Count; ++i) {
      if (!((bits >> i) & 1u)) continue;
      if (!out.empty()) out += " | ";
      out += Name(static_cast<E>(i));
    }
    return out;
  }
};

}  // namespace ov::util
