/*
 * Applies the product rules against an environment whose read lock the caller holds: each index is
 * resolved to its vtype and counterpart, and an index naming no variable ends in fault.
 * pair_product fetches v's facts only when the pair might be twins, then hands over to the inline
 * rule of the header. list_product appends v, tallies the distinct factors and their counts in a
 * FactorTable, and rebuilds the factor list by vtype; from_list then picks the term's kind by the
 * list's length. The varref functions take the read lock of v's environment themselves.
 */
#include "core/product.hpp"

#include <array>
#include <span>
#include <string>

#include "fault/fault.hpp"

namespace ov::core {
namespace {

bool is_binary_kind(Vtype t) { return t == Vtype::Binary || t == Vtype::InvertedBinary; }

// The factor table of the list rule: distinct factors in order of first
// occurrence with their counts. Products rarely have more than a handful of
// distinct factors, so they stay in an inline array searched linearly; a long
// list moves to a vector with a hash index, keeping each lookup O(1).
class FactorTable {
 public:
  struct Factor {
    std::uint32_t idx;
    Vtype vtype;
    std::uint64_t count;
  };

  // A returned pointer stays valid only until the next add, which may reallocate spilled_;
  // list_product uses it before adding.
  Factor* find(std::uint32_t idx) {
    if (index_) {
      const std::uint32_t* pos = index_->find_ptr(idx);
      return pos ? &spilled_[*pos] : nullptr;
    }
    for (std::size_t i = 0; i < size_; ++i) {
      if (inline_[i].idx == idx) return &inline_[i];
    }
    return nullptr;
  }
  void add(std::uint32_t idx, Vtype vtype) {
    if (!index_ && size_ < kInline) {
      inline_[size_++] = {idx, vtype, 1};
      return;
    }
    // Reached at the seventeenth distinct factor, when all sixteen inline slots are filled, so
    // copying the whole array keeps exactly the factors seen, in order, and each gets its position
    // in the index.
    if (!index_) {
      index_.emplace();
      spilled_.assign(inline_.begin(), inline_.end());
      for (std::size_t i = 0; i < spilled_.size(); ++i) {
        index_->emplace(spilled_[i].idx, static_cast<std::uint32_t>(i));
      }
    }
    index_->emplace(idx, static_cast<std::uint32_t>(spilled_.size()));
    spilled_.push_back({idx, vtype, 1});
  }
  std::span<const Factor> factors() const {
    if (index_) return spilled_;
    return {inline_.data(), size_};
  }

 private:
  static constexpr std::size_t kInline = 16;
  std::array<Factor, kInline> inline_;
  std::size_t size_ = 0;
  std::vector<Factor> spilled_;
  std::optional<util::IndexMap<std::uint32_t, std::uint32_t>> index_;
};

ProductTerm from_list(IndexList list, double k) {
  switch (list.size()) {
    case 0: return ProductTerm::constant(k);
    case 1: return ProductTerm::linear(list[0], k);
    case 2: return ProductTerm::quadratic(list[0], list[1], k);
    default: return ProductTerm::higher_order(std::move(list), k);
  }
}

}  // namespace

const Variable& existing_variable(const Environment& env, std::uint32_t idx) {
  const Variable* v = env.find(idx);
  if (!v) fault("expression refers to a variable that does not exist: " + std::to_string(idx));
  return *v;
}

VarFacts var_facts(const Environment& env, std::uint32_t idx) {
  const Variable& v = existing_variable(env, idx);
  return {v.vtype, v.counterpart};
}

ProductTerm pair_product(const Environment& env, std::uint32_t v, std::uint32_t w, double k) {
  const VarFacts wf = var_facts(env, w);
  // In both cases the rule reads only w's facts: v == w or a non-binary w never consults v's
  // counterpart, so v is not looked up. For example, binary v = w = 3 gives linear(3, k).
  if (w == v || !is_binary_kind(wf.vtype)) return pair_product(v, wf, w, wf, k);
  return pair_product(v, var_facts(env, v), w, wf, k);
}

ProductTerm list_product(const Environment& env, std::uint32_t v, IndexList factors, double k) {
  factors.push_back(v);
  FactorTable table;
  for (std::uint32_t f : factors) {
    const VarFacts facts = var_facts(env, f);
    // A factor whose counterpart is already in the table makes the product an exact 0 and ends the
    // walk early.
    if (facts.counterpart && table.find(*facts.counterpart)) return ProductTerm::constant(0.0);
    if (FactorTable::Factor* seen = table.find(f)) {
      ++seen->count;
    } else {
      table.add(f, facts.vtype);
    }
  }
  // The factor list is rebuilt in place: the result never has more entries.
  factors.clear();
  for (const auto& f : table.factors()) {
    // Binary kinds stand once whatever their count; a Spin pair is 1, so counts 3 and 2 leave one
    // copy and none; Integer and Real keep every repeat.
    switch (f.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary: factors.push_back(f.idx); break;
      case Vtype::Spin:
        if (f.count % 2 == 1) factors.push_back(f.idx);
        break;
      case Vtype::Integer:
      case Vtype::Real:
        for (std::uint64_t i = 0; i < f.count; ++i) factors.push_back(f.idx);
        break;
    }
  }
  return from_list(std::move(factors), k);
}

namespace varref {

ProductTerm mul_index(const VarRef& v, std::uint32_t other, double k) {
  return v.env().read(
      [&](const Environment& env) { return pair_product(env, v.index(), other, k); });
}

ProductTerm mul_indices(const VarRef& v, IndexList factors, double k) {
  return v.env().read([&](const Environment& env) {
    return list_product(env, v.index(), std::move(factors), k);
  });
}

}  // namespace varref
}  // namespace ov::core
