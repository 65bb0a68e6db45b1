#include "passes/if_else/default_name.hpp"

#include <string_view>

#include "util/chacha.hpp"

namespace ov::passes {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
static_assert(kAlphabet.size() == 62);

}  // namespace

std::string if_else_default_name() {
  std::string name = "if-else-";
  for (int i = 0; i < 10; ++i) {
    // The top 6 bits index the alphabet; 62 and 63 are drawn again, so every
    // character is equally likely.
    std::uint32_t index = 0;
    do {
      std::uint32_t word = 0;
      util::thread_random_bytes(&word, sizeof word);
      index = word >> 26;
    } while (index >= kAlphabet.size());
    name += kAlphabet[index];
  }
  return name;
}

}  // namespace ov::passes
