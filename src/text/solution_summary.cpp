/*
 * Writes a one-line, list-style text of a whole solution: each sample as a list of its variable
 * values in the order of s.samples, then the per-sample results, the constraint and bound flags
 * per sample, feasibility, runtime, the exact total count, the variable names and the sense. Lists
 * shorter than the number of samples print None for the entries they lack.
 */
#include "text/solution_summary.hpp"

#include "text/solution_access.hpp"
#include "util/float_text.hpp"
#include "util/plain_text.hpp"

namespace ov::text {

namespace {

// A missing flag prints None, zero prints False and any other value prints True.
void append_flag(std::string& out, std::optional<std::uint8_t> flag) {
  out += !flag ? "None" : *flag ? "True" : "False";
}

// A missing list prints None, while an empty one prints [].
void append_float_list(std::string& out, const std::optional<std::vector<double>>& list) {
  if (!list) {
    out += "None";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i > 0) out += ", ";
    util::append_number_text(out, (*list)[i]);
  }
  out += ']';
}

// One entry per variable, in the iteration order of s.samples, with None where the column gives no
// value for this sample.
void append_sample(std::string& out, const core::Solution& s, std::size_t sample) {
  out += '[';
  bool first = true;
  for (const auto& [name, column] : s.samples) {
    if (!first) out += ", ";
    first = false;
    if (const auto v = column.try_value_at(sample)) {
      v->write_text(out);
    } else {
      out += "None";
    }
  }
  out += ']';
}

}  // namespace

void append_solution_repr(std::string& out, const core::Solution& s) {
  const std::size_t n = s.num_samples();
  out += "Solution(samples=[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    append_sample(out, s, i);
  }
  out += "], obj_values=";
  append_float_list(out, s.obj_values);
  out += ", raw_energies=";
  append_float_list(out, s.raw_energies);
  out += ", counts=[";
  // Counts are printed as stored, one per entry, whatever the number of samples.
  for (std::size_t i = 0; i < s.counts.size(); ++i) {
    if (i > 0) out += ", ";
    util::append_decimal(out, s.counts[i]);
  }
  out += "], constraints=[";
  // With no constraints the list stays empty; otherwise each sample gets a mapping from every
  // constraint name to its flag for that sample.
  if (!s.constraints.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      out += '{';
      bool first = true;
      for (const auto& [name, flags] : s.constraints) {
        if (!first) out += ", ";
        first = false;
        out += name;
        out += ": ";
        append_flag(out, item_at(flags, i));
      }
      out += '}';
    }
  }
  out += "], variable_bounds=[";
  // Flags follow the variables in s.samples order, and a variable with no bounds entry prints
  // None.
  if (!s.variable_bounds.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      out += '[';
      bool first = true;
      for (const auto& [name, column] : s.samples) {
        if (!first) out += ", ";
        first = false;
        const core::FlagList* flags = s.variable_bounds.find_ptr(name);
        append_flag(out, flags ? item_at(*flags, i) : std::nullopt);
      }
      out += ']';
    }
  }
  out += "], feasible=";
  if (!s.feasible) {
    out += "None";
  } else {
    out += '[';
    for (std::size_t i = 0; i < s.feasible->size(); ++i) {
      if (i > 0) out += ", ";
      append_flag(out, (*s.feasible)[i]);
    }
    out += ']';
  }
  out += ", runtime=";
  if (s.timing) {
    util::append_number_text(out, s.timing->total);
  } else {
    out += "None";
  }
  out += ", n_samples=";
  util::append_decimal(out, total_count(s));
  out += ", variable_names=[";
  bool first = true;
  for (const auto& [name, column] : s.samples) {
    if (!first) out += ", ";
    first = false;
    out += name;
  }
  out += "], sense=";
  out += core::sense_text(s.sense);
  out += ')';
}

std::string render_solution_repr(const core::Solution& s) {
  std::string out;
  append_solution_repr(out, s);
  return out;
}

}  // namespace ov::text
