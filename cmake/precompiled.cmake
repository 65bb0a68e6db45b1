# Precompiled headers: the standard library headers that nearly every object
# reads through the core's headers, and the ordered-map library. Only headers
# from outside the project go in, so an edit of our own headers never rebuilds
# a precompiled one; every file still includes what it uses.
#
# ccache serves objects built against a precompiled header only with the
# sloppiness scripts/dev.sh sets (CCACHE_SLOPPINESS); without it the build
# still works, with fewer cache hits.
set(OV_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring>
  <functional> <limits> <memory> <mutex> <optional> <shared_mutex> <span>
  <string> <string_view> <utility> <variant> <vector>
  <tsl/ordered_map.h> <tsl/ordered_set.h>)

# ov_precompile(TARGET [header...]): TARGET's objects start from the shared
# list plus the headers given. The core, the module's code and the C++ tests
# each get their own: a precompiled header is only read under the flags it was
# built with, and theirs differ (hidden visibility, position-independent
# executable code).
function(ov_precompile target)
  if(OV_PCH)
    target_precompile_headers(${target} PRIVATE ${OV_PCH_HEADERS} ${ARGN})
  endif()
endfunction()
