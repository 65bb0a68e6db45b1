// The enum classes PyVtype, PySense, PyCtype, PyValueSource and
// PyTranslationTarget. Numbers are the variants' positions in the core
// enumerations, so conversions go by number.
#pragma once

#include <cstdint>

#include "core/environment.hpp"
#include "core/model.hpp"
#include "core/solution.hpp"
#include "python/utilities/enum_class.hpp"

namespace ov::py {

// The names of the translation targets. No core operation takes or returns
// one, so the enumeration lives with its only user, the Python class.
enum class TranslationTarget : std::uint8_t { Qubo = 0, Lp = 1, Mps = 2, Bqm = 3, Cqm = 4, OptMapper = 5, SparseObservable = 6 };

// Conversion goes by number, so each entry's position in variants must match the order of
// core::Vtype; reordering entries would map Python variants to the wrong core values.
struct PyVtype : EnumClass<PyVtype, core::Vtype, 5> {
  static constexpr ClassInfo info{.name = "PyVtype",
                                  .doc = "Python-facing wrapper for [`Vtype`].",
                                  .registered = true};
  // Every capsule string below is "builtins.capsule." followed by this kind and the variant's name
  // in snake case, so a renamed kind must be changed in each entry too.
  static constexpr const char* capsule_kind = "vtype";
  // Each entry gives the variant's name, that name qualified by the class name, and the capsule
  // string built from capsule_kind. For example, "InvertedBinary" becomes "inverted_binary".
  static constexpr std::array<EnumVariant, 5> variants{{
      {"Binary", "PyVtype.Binary", "builtins.capsule.vtype.binary"},
      {"InvertedBinary", "PyVtype.InvertedBinary", "builtins.capsule.vtype.inverted_binary"},
      {"Spin", "PyVtype.Spin", "builtins.capsule.vtype.spin"},
      {"Integer", "PyVtype.Integer", "builtins.capsule.vtype.integer"},
      {"Real", "PyVtype.Real", "builtins.capsule.vtype.real"},
  }};
};

// The two variants follow core::Sense by position, Min first and Max second.
struct PySense : EnumClass<PySense, core::Sense, 2> {
  static constexpr ClassInfo info{.name = "PySense",
                                  .doc = "Python-facing wrapper for [`Sense`].",
                                  .registered = true};
  static constexpr const char* capsule_kind = "sense";
  static constexpr std::array<EnumVariant, 2> variants{{
      {"Min", "PySense.Min", "builtins.capsule.sense.min"},
      {"Max", "PySense.Max", "builtins.capsule.sense.max"},
  }};
};

// The count comes from core::kCtypeCount, while the variants array below is sized 5 by hand. A
// constraint type added to the core needs an entry added here as well, placed at its position.
struct PyCtype : EnumClass<PyCtype, core::Ctype, core::kCtypeCount> {
  static constexpr ClassInfo info{.name = "PyCtype",
                                  .doc = "Python-facing wrapper for [`Ctype`].",
                                  .registered = true};
  static constexpr const char* capsule_kind = "ctype";
  // The order Unconstrained, Equality, Inequality, LessEqual, GreaterEqual must follow
  // core::Ctype, since each variant converts to the core value with its index.
  static constexpr std::array<EnumVariant, 5> variants{{
      {"Unconstrained", "PyCtype.Unconstrained", "builtins.capsule.ctype.unconstrained"},
      {"Equality", "PyCtype.Equality", "builtins.capsule.ctype.equality"},
      {"Inequality", "PyCtype.Inequality", "builtins.capsule.ctype.inequality"},
      {"LessEqual", "PyCtype.LessEqual", "builtins.capsule.ctype.less_equal"},
      {"GreaterEqual", "PyCtype.GreaterEqual", "builtins.capsule.ctype.greater_equal"},
  }};
};

// Raw and Obj follow core::ValueSource by position.
struct PyValueSource : EnumClass<PyValueSource, core::ValueSource, 2> {
  static constexpr ClassInfo info{.name = "PyValueSource",
                                  .doc = "Python-facing wrapper for [`ValueSource`].",
                                  .registered = true};
  static constexpr const char* capsule_kind = "value_source";
  static constexpr std::array<EnumVariant, 2> variants{{
      {"Raw", "PyValueSource.Raw", "builtins.capsule.value_source.raw"},
      {"Obj", "PyValueSource.Obj", "builtins.capsule.value_source.obj"},
  }};
};

// Wraps the TranslationTarget declared above, whose explicit numbers 0 to 6 are exactly the
// positions of the seven variants below.
struct PyTranslationTarget : EnumClass<PyTranslationTarget, TranslationTarget, 7> {
  static constexpr ClassInfo info{.name = "PyTranslationTarget",
                                  .doc = "Python-facing wrapper for [`TranslationTarget`].",
                                  .registered = true};
  static constexpr const char* capsule_kind = "translation_target";
  // Capsule names put an underscore before each inner capital, as with OptMapper becoming
  // opt_mapper and SparseObservable becoming sparse_observable.
  static constexpr std::array<EnumVariant, 7> variants{{
      {"Qubo", "PyTranslationTarget.Qubo", "builtins.capsule.translation_target.qubo"},
      {"Lp", "PyTranslationTarget.Lp", "builtins.capsule.translation_target.lp"},
      {"Mps", "PyTranslationTarget.Mps", "builtins.capsule.translation_target.mps"},
      {"Bqm", "PyTranslationTarget.Bqm", "builtins.capsule.translation_target.bqm"},
      {"Cqm", "PyTranslationTarget.Cqm", "builtins.capsule.translation_target.cqm"},
      {"OptMapper", "PyTranslationTarget.OptMapper", "builtins.capsule.translation_target.opt_mapper"},
      {"SparseObservable", "PyTranslationTarget.SparseObservable",
       "builtins.capsule.translation_target.sparse_observable"},
  }};
};

// Enum values as arguments (extract_vtype, extract_sense, ...) and results.
#define OV_PY_ENUM_CONVERSIONS(Cls)                                                  \
  template <>                                                                        \
  struct FromPy<Cls::enum_type> {                                                    \
    static PyResult<Cls::enum_type> convert(PyObject* obj) { return Cls::extract(obj); } \
  };                                                                                 \
  template <>                                                                        \
  struct ToPy<Cls::enum_type> {                                                      \
    static PyObject* convert(Cls::enum_type value) {                                 \
      auto obj = Cls::instance(value);                                               \
      if (!obj) {                                                                    \
        std::move(obj).error().restore();                                            \
        return nullptr;                                                              \
      }                                                                              \
      return obj->release();                                                         \
    }                                                                                \
  };
// Each use specializes FromPy and ToPy for the class's enum_type, so bound functions can take and
// return core enum values directly. On failure, ToPy restores the error as the pending Python
// exception and returns null. On success, it hands its reference to the caller.
OV_PY_ENUM_CONVERSIONS(PyVtype)
OV_PY_ENUM_CONVERSIONS(PySense)
OV_PY_ENUM_CONVERSIONS(PyCtype)
OV_PY_ENUM_CONVERSIONS(PyValueSource)
OV_PY_ENUM_CONVERSIONS(PyTranslationTarget)
#undef OV_PY_ENUM_CONVERSIONS

}  // namespace ov::py
