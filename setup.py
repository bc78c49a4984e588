"""Builds the package's extension with the project's CMake build, for the
interpreter that runs this (see pyproject.toml for the rest)."""

import os
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
# Where setuptools and CMake build: kept between runs, so that a second build
# only redoes what changed; apart from the project's own build/.
BUILD_DIR = os.path.abspath(os.environ.get("QUARTET_PYTHON_BUILD_DIR", os.path.join(ROOT, "build-python")))


def version():
    """The version, stated once in the public header."""
    with open(os.path.join(ROOT, "include", "quartet.h"), encoding="utf-8") as header:
        text = header.read()
    parts = [re.search(rf"^#define QUARTET_VERSION_{part} (\d+)$", text, re.M).group(1)
             for part in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(parts)


class CMakeBuild(build_ext):
    """The extension and the file naming its interpreter, from CMake's package tree."""

    def build_extension(self, ext):
        build = os.path.join(BUILD_DIR, "cmake-" + sys.implementation.cache_tag)
        configure = ["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DQUARTET_BUILD_PYTHON=ON", "-DQUARTET_BUILD_TESTS=OFF", "-DQUARTET_BUILD_TOOLS=OFF",
                     "-DQUARTET_BUILD_GST=OFF", "-DQUARTET_BUILD_BENCH=OFF", "-DQUARTET_BUILD_FUZZERS=OFF",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        try:
            import pybind11  # the PyPI package, in an isolated build; Debian's is found by CMake too
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except (ImportError, AttributeError):
            pass
        if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = [] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else ["--parallel", str(os.cpu_count() or 2)]
        subprocess.run(["cmake", "--build", build, "--target", "quartet_python_package", *jobs], check=True)
        package = os.path.join(build, "python", "package", "quartet")
        built = os.path.join(package, "_quartet" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)
        shutil.copyfile(os.path.join(package, "_built_for.py"),
                        os.path.join(os.path.dirname(target), "_built_for.py"))


os.makedirs(BUILD_DIR, exist_ok=True)
setup(
    version=version(),
    ext_modules=[Extension("quartet._quartet", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_DIR}, "egg_info": {"egg_base": BUILD_DIR}},
)
