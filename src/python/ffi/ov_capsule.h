/* The capsule exchange of `_ov`: how another native module takes over the
 * module's shared objects and hands them back.
 *
 * Names. Every capsule is named OV_CAPSULE_PREFIX followed by one of the base
 * names below, for example "orvomodel.abi2.builtins.capsule.PyConstraint".
 * The number is the exchange layout version (also `_ov.__capsule_abi__`); a
 * capsule whose name differs in any byte is refused.
 *
 * Holders. The pointer of an object capsule is the address of a holder: a
 * separately allocated block holding exactly one handle (one counted
 * reference) to the shared value, and nothing else. The handle is the core's
 * own C++ handle type of the value (a `std::shared_ptr` underneath), so only a
 * module built from this core's headers with the same C++ standard library
 * can read it. The capsule owns its holder; its destructor reads the name
 * back from the capsule, releases the handle and frees the holder.
 *
 * Contract.
 *  - Take over: copy the handle out of the holder (one more reference); the
 *    capsule keeps its own. Hand back: allocate a new holder with a copied
 *    handle, name it with the full name of its kind, and give it a destructor
 *    that deletes the holder.
 *  - The pointer behind a correctly named capsule is trusted: the name is the
 *    whole contract. Any change of a holder or value layout raises
 *    OV_CAPSULE_ABI; the layouts are pinned by static assertions in the
 *    module's sources, so such a change fails the build until the number is
 *    raised.
 *  - Take and release handles with the interpreter lock held, or on any
 *    thread for the counts alone (they are atomic). A model's metadata map
 *    holds Python objects: when its last handle goes on a thread without the
 *    interpreter lock, their release waits for the module's next call.
 *  - A pass context handed over must not change afterwards: the module reads
 *    it without a lock.
 *  - `PyModelSpecs` travels as a capsule holding a copy of the whole value
 *    (the destructor frees the copy); enum variants and the unbounded marker
 *    travel as plain str objects (the OV_TEXT_ names below), no capsule.
 */
#ifndef OV_CAPSULE_H
#define OV_CAPSULE_H

#define OV_CAPSULE_ABI 2
#define OV_CAPSULE_ABI_TEXT "2"
#define OV_CAPSULE_PREFIX "orvomodel.abi" OV_CAPSULE_ABI_TEXT "."

/* Object capsules: holder of one handle. */
#define OV_CAPSULE_CONSTRAINT "builtins.capsule.PyConstraint"
#define OV_CAPSULE_EXPRESSION "builtins.capsule.PyExprContent.Expr"
#define OV_CAPSULE_OBJECTIVE "builtins.capsule.PyExprContent.Model"  /* handle: the model */
#define OV_CAPSULE_ENVIRONMENT "builtins.capsule.PyEnvironment"
#define OV_CAPSULE_COLLECTION "builtins.capsule.PyConstraintCollectionContent.Cc"
#define OV_CAPSULE_MODEL_CONSTRAINTS "builtins.capsule.PyConstraintCollectionContent.Model" /* the model */
#define OV_CAPSULE_BOUNDS "builtins.capsule.PyBounds"
#define OV_CAPSULE_PASS_CONTEXT "builtins.capsule.PyPassContext"
#define OV_CAPSULE_SOLUTION "builtins.capsule.PySolution"

/* PyModel._to_capsule() gives (metadata capsule, model capsule). */
#define OV_CAPSULE_MODEL "builtins.capsule.PyModel"
#define OV_CAPSULE_MODEL_METADATA "builtins.capsule.PyModelMetadata"
/* PyVariable._to_capsule() gives (index, environment capsule); the
 * environment capsule carries this name, not OV_CAPSULE_ENVIRONMENT. */
#define OV_CAPSULE_VARIABLE_ENVIRONMENT "builtins.capsule.PyVar"
/* A copy of one ModelSpecs value. */
#define OV_CAPSULE_MODEL_SPECS "builtins.capsule.PyModelSpecs"

/* The unbounded marker's text; enum variants are
 * "builtins.capsule.<kind>.<variant in snake case>", e.g.
 * "builtins.capsule.vtype.inverted_binary". */
#define OV_TEXT_UNBOUNDED "builtins.capsule.unbounded"

#endif /* OV_CAPSULE_H */
