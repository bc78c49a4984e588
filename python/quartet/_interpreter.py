"""Which interpreter the compiled extension was built for, so that importing
it on another one says which to use."""

import os
import platform
import sys
import sysconfig


def import_failure(error: ImportError) -> ImportError:
    """`error`, and when this interpreter is not the build's, which one that was."""
    try:
        from ._built_for import EXTENSION_SUFFIX, INTERPRETER, VERSION
    except ImportError:  # the package's sources, not a build of them
        return error
    if (sysconfig.get_config_var("EXT_SUFFIX") == EXTENSION_SUFFIX
            and os.path.realpath(sys.executable) == os.path.realpath(INTERPRETER)):
        return error
    return ImportError(
        f"{error}: quartet was built for Python {VERSION} ({INTERPRETER}), this is Python "
        f"{platform.python_version()} ({sys.executable}); run it with {INTERPRETER}, or build "
        f"quartet for this interpreter (pip install . in its source tree)",
        name=error.name, path=error.path)
