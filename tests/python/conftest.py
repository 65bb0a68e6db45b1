import os
import sys

# The test-only extension lives in the C++ test build, never in the install.
_testing_dir = os.environ.get("OV_TESTING_DIR")
if _testing_dir:
    sys.path.append(_testing_dir)
