// What a PyModel holds: a shared model and its shared metadata map. Kept
// apart from the class so that another native module exchanging these
// handles through capsules needs no more than the core's headers.
#pragma once

#include <string>
#include <utility>

#include "python/bind/ref.hpp"
#include "python/utilities/shared_value.hpp"
#include "util/index_map.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::py {

using SharedModel = Shared<core::Model>;

// str keys to Python objects; the listing order is the map's own. When the
// map goes on a thread that does not hold the interpreter lock (a model
// dropped by another module's worker thread), the release of its values is
// queued for the module's next call instead of touching Python objects.
struct MetadataMap : util::IndexMap<std::string, PyRef> {
  MetadataMap() = default;
  MetadataMap(MetadataMap&&) noexcept = default;
  MetadataMap& operator=(MetadataMap&&) noexcept = default;
  ~MetadataMap();
};
using SharedMetadata = Shared<MetadataMap>;

struct ModelHandles {
  SharedModel model;
  SharedMetadata metadata;

  ModelHandles(SharedModel m, SharedMetadata md) noexcept : model(std::move(m)), metadata(std::move(md)) {}
  ModelHandles(const ModelHandles&) = default;
  ModelHandles(ModelHandles&&) noexcept = default;
  ModelHandles& operator=(const ModelHandles&) = default;
  ModelHandles& operator=(ModelHandles&&) noexcept = default;
  // The model is released before the map, whose values may run Python code.
  ~ModelHandles() { SharedModel gone = std::move(model); }
};

}  // namespace ov::py
