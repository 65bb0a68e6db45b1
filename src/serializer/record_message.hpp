// `SerTransformationRecord`: a transformation record as one message of its
// entries, each a `SerPassEntry` naming its kind by text and carrying either
// its artifact (`SerErasedArtifact`) or its nested record (another
// `SerTransformationRecord`, plain message bytes without an envelope). Blobs
// are stamped version 0, and read the same whatever the envelope's version.
//
// Promises:
//  - Writing is exact-size and cannot fail for a record within the nesting
//    bound; a deeper record (only buildable by hand) is refused with
//    Internal, in the framework's text for a record nesting too deep.
//  - Neither writing nor reading recurses as records nest: both keep a stack
//    of their own, so a record as deep as records go is written and read on
//    any thread's stack. A nested record's message is written before the
//    entry that holds it, and copied into it.
//  - Every reading failure is a Decoding error: the wire decoder's text, "Matching
//    variant not found" for an unknown kind, "id was not serialized",
//    "artifact was not serialized", "record was not serialized", or nesting
//    past the bound in the framework's text ("transformation record nests
//    pipelines and if-else passes deeper than 99 levels"). No partial record
//    is returned.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/record.hpp"
#include "serializer/envelope.hpp"

namespace ov::ser {

// One encoded `SerPassEntry` per entry, appended to `out`.
void encode_pass_entries(const std::vector<pipeline::PassEntry>& entries,
                         std::vector<Bytes>& out);
Bytes encode_transformation_record(const std::vector<Bytes>& entries);
Bytes encode_erased_artifact(const pipeline::ErasedArtifact& artifact);

Result<pipeline::TransformationRecord> decode_transformation_record(ByteView bytes);
Result<pipeline::PassEntry> decode_pass_entry(ByteView bytes);
Result<pipeline::ErasedArtifact> decode_erased_artifact(ByteView bytes);

// The whole blob: the record message, compressed as asked, versioned 0.
Result<Bytes> encode_record_blob(const pipeline::TransformationRecord& record, bool compress,
                                 std::optional<std::int32_t> level);
ReadResult<pipeline::TransformationRecord> decode_record_blob(ByteView blob);

}  // namespace ov::ser
