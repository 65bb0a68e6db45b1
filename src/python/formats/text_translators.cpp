/*
 * Binds the LP and MPS translators from one pair of templates, parameterized by a reader or a
 * writer function. `to_ov` turns its file argument into text, parses it with the reader and shares
 * the new model. The text is either the str itself or the content of the file it names. `from_ov`
 * runs the writer on the model under its read lock. It then either returns the text, or writes it
 * to the given path and returns None.
 */
#include "python/formats/text_translators.hpp"

#include <optional>
#include <string>
#include <utility>

#include "formats/lp/lp_reader.hpp"
#include "formats/lp/lp_writer.hpp"
#include "formats/mps/mps_reader.hpp"
#include "formats/mps/mps_writer.hpp"
#include "python/model/py_model.hpp"

namespace ov::py {
namespace {

using ModelReader = Result<core::Model> (*)(std::string_view);
using ModelWriter = Result<std::string> (*)(const core::Model&);

template <FixedString Kind, ModelReader Read>
Result<ModelHandles> to_ov(TextSource<Kind> file) {
  // `source` owns any file content, and text() builds its view on each call. So the view passed to
  // Read stays valid while `source` lives.
  OV_ASSIGN(const SourceText source, source_text(file));
  OV_ASSIGN(core::Model model, Read(source.text()));
  return share_model(std::move(model));
}

// The text, or None once it stands in the file.
template <ModelWriter Write>
Result<std::optional<std::string>> from_ov(ModelArgument model, std::optional<FsPath> filepath) {
  // The writer runs under the model's read lock. A writer error returns here, before any file is
  // opened.
  OV_ASSIGN(std::string text, model.handles.model.read(Write));
  if (!filepath) return std::optional<std::string>(std::move(text));
  // `text` is a local string, so it stays unchanged while write_text_file gives up the interpreter
  // lock.
  OV_TRY(write_text_file(filepath->path, text));
  return std::optional<std::string>();
}

using Lp = Members<PyLpTranslator>;
using Mps = Members<PyMpsTranslator>;

const Items<PyLpTranslator> kLpItems{
    Lp::static_method<"to_ov(file)", &to_ov<"PyLpTranslatorToOvInput", &formats::read_lp>>(
        "Translate an LP string or LP file into a OrvoModel model.\n\n"
        "String inputs are interpreted as paths first when they resolve to an\n"
        "existing file. This keeps the Python API compact but means callers should\n"
        "pass explicit file-like objects when a model string could also name a path."),
    Lp::static_method<"from_ov(model, filepath=None)", &from_ov<&formats::write_lp>>(
        "Serialize a OrvoModel model back to LP text or write it to a file."),
};

const Items<PyMpsTranslator> kMpsItems{
    Mps::static_method<"to_ov(file)", &to_ov<"PyMpsTranslatorToOvInput", &formats::read_mps>>(
        "Translate an MPS string or file into a OrvoModel model."),
    Mps::static_method<"from_ov(model, filepath=None)", &from_ov<&formats::write_mps>>(
        "Serialize a OrvoModel model back to MPS text or write it to a file."),
};

}  // namespace
}  // namespace ov::py
