/*
 * Binds the LP and MPS translators as static methods. `to_ov` gets text from a string or file
 * source, parses it and shares the resulting model. `from_ov` serializes a model and either
 * returns the text or writes it to a file. Both are templates over a reader or writer function
 * pointer, so each format supplies only its parser and serializer.
 */
#include "python/translate/text_translators.hpp"

#include <optional>
#include <string>
#include <utility>

#include "python/model/py_model.hpp"
#include "translate/lp/lp_reader.hpp"
#include "translate/lp/lp_writer.hpp"
#include "translate/mps/mps_reader.hpp"
#include "translate/mps/mps_writer.hpp"

namespace ov::py {
namespace {

using ModelReader = Result<core::Model> (*)(std::string_view);
using ModelWriter = Result<std::string> (*)(const core::Model&);

template <FixedString Kind, ModelReader Read>
Result<ModelHandles> to_ov(TextSource<Kind> file) {
  // A failure of source_text or of the parser returns early, so a model is shared only after a
  // successful parse.
  OV_ASSIGN(const SourceText source, source_text(file));
  OV_ASSIGN(core::Model model, Read(source.text));
  return share_model(std::move(model));
}

// The text, or None once it stands in the file.
template <ModelWriter Write>
Result<std::optional<std::string>> from_ov(ModelArgument model, std::optional<FsPath> filepath) {
  // The writer runs through the model handle's read access. A writer failure returns before any
  // file is touched.
  OV_ASSIGN(std::string text, model.handles.model.read(Write));
  if (!filepath) return std::optional<std::string>(std::move(text));
  // A failed write returns its error; after a successful write the Python result is None.
  OV_TRY(write_text_file(filepath->path, text));
  return std::optional<std::string>();
}

using Lp = Members<PyLpTranslator>;
using Mps = Members<PyMpsTranslator>;

const Items<PyLpTranslator> kLpItems{
    Lp::static_method<"to_ov(file)", &to_ov<"PyLpTranslatorToOvInput", &translate::read_lp>>(
        "Translate an LP string or LP file into a OrvoModel model.\n\n"
        "String inputs are interpreted as paths first when they resolve to an\n"
        "existing file. This keeps the Python API compact but means callers should\n"
        "pass explicit file-like objects when a model string could also name a path."),
    Lp::static_method<"from_ov(model, filepath=None)", &from_ov<&translate::write_lp>>(
        "Serialize a OrvoModel model back to LP text or write it to a file."),
};

const Items<PyMpsTranslator> kMpsItems{
    Mps::static_method<"to_ov(file)", &to_ov<"PyMpsTranslatorToOvInput", &translate::read_mps>>(
        "Translate an MPS string or file into a OrvoModel model."),
    Mps::static_method<"from_ov(model, filepath=None)", &from_ov<&translate::write_mps>>(
        "Serialize a OrvoModel model back to MPS text or write it to a file."),
};

}  // namespace
}  // namespace ov::py
