// Sqids short ids (https://sqids.org) with the default configuration: the
// default alphabet, minimum length 0 and the default blocklist. Encoding only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov::util {

// The message of the encoder's only failure: every re-generation of the id
// hit the blocklist (the same text as the reference implementations).
inline constexpr std::string_view kSqidsMaxAttemptsMessage =
    "Reached max attempts to re-generate the ID";

// Appends the id of `numbers` to `out` and returns true; an empty list gives
// the empty id. Returns false, leaving `out` unchanged, on the max-attempts
// failure (see kSqidsMaxAttemptsMessage).
[[nodiscard]] bool sqids_encode_to(std::string& out, std::span<const std::uint64_t> numbers);

// The id of `numbers`, or nullopt on the max-attempts failure, for callers
// that report that failure with kSqidsMaxAttemptsMessage.
std::optional<std::string> try_sqids_encode(std::span<const std::uint64_t> numbers);

// The id of `numbers`. The max-attempts failure, which no input is known to
// reach with the default configuration, is an internal fault carrying
// kSqidsMaxAttemptsMessage.
std::string sqids_encode(std::span<const std::uint64_t> numbers);

// The id of the one-element list [number] (the generated-name suffix);
// failure as for sqids_encode.
std::string sqids_encode_one(std::uint64_t number);

}  // namespace ov::util
