#include "core/term/linear.hpp"

#include <algorithm>

namespace ov::core {

void Neighborhood::add_all(std::span<const OneVarTerm> terms) {
  // Few terms against a long array: a binary search each. Otherwise one merge
  // pass over both, which gives the same sums as adding term by term.
  if (terms.size() * 16 < stored_bound()) {
    add_to_each(terms, [](double c) { return is_zero(c); });
    return;
  }
  std::vector<OneVarTerm>& own = storage();
  if (own.empty() || terms.empty() || own.back().idx < terms.front().idx) {
    for (const OneVarTerm& t : terms) {
      if (!is_zero(t.bias)) own.push_back(t);
    }
    return;
  }
  std::vector<OneVarTerm> merged;
  merged.reserve(own.size() + terms.size());
  auto a = own.begin();
  auto b = terms.begin();
  while (a != own.end() || b != terms.end()) {
    if (b == terms.end() || (a != own.end() && a->idx < b->idx)) {
      merged.push_back(*a++);
    } else if (a == own.end() || b->idx < a->idx) {
      if (!is_zero(b->bias)) merged.push_back(*b);
      ++b;
    } else {
      OneVarTerm t = *a++;
      if (!is_zero(b->bias)) t.bias = b->bias + t.bias;
      merged.push_back(t);
      ++b;
    }
  }
  own = std::move(merged);
}

void Neighborhood::scale(double x) {
  if (is_zero(x)) {
    clear();
    return;
  }
  for (OneVarTerm& t : values_mut()) {
    if (!is_zero(t.bias)) t.bias *= x;
  }
}

void Neighborhood::negate_nonzero() {
  if (size() == 1) {  // without moving an entry kept in place into an array
    OneVarTerm& t = values_mut().front();
    if (is_zero(t.bias)) {
      clear();
    } else {
      t.bias = -t.bias;
    }
    return;
  }
  auto& own = storage();
  std::erase_if(own, [](const OneVarTerm& t) { return is_zero(t.bias); });
  for (OneVarTerm& t : own) t.bias = -t.bias;
}

bool Neighborhood::has_nonzero() const {
  return std::ranges::any_of(entries(), [](const OneVarTerm& t) { return !is_zero(t.bias); });
}

}  // namespace ov::core
