"""The package installed as users install it, offline: `pip install
--no-build-isolation .` into a fresh venv, and a wheel from `python3 -m build
--wheel --no-isolation`, with the real pip and build.

CTest runs this as python.packaging, apart from the rest of the suite. It
takes about 30 s on two cores with a new QUARTET_PYTHON_BUILD_DIR (CMake
builds the extension once) and about 8 s when that directory is kept, as in
the build tree: then most of it is pip and the venvs."""

import json
import os
import subprocess
import sys
import zipfile

import numpy
import pytest

import quartet
from conftest import pcm16

pytestmark = pytest.mark.packaging

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = pcm16(20000, 2)

# Run in the venv: what it imports, and the coded bytes of SAMPLES.
PROBE = """
import importlib.metadata, json, os, sys
import numpy, quartet, quartet._built_for
samples = numpy.load(sys.argv[1])
data = quartet.encode(samples, 44100)
decoded, info = quartet.decode(data)
package = os.path.dirname(quartet.__file__)
metadata = importlib.metadata.metadata("quartet")
print(json.dumps(dict(
    file=quartet.__file__, version=quartet.__version__, built_for=quartet._built_for.INTERPRETER,
    metadata_version=metadata["Version"], license=metadata["License"],
    typed=sorted(name for name in os.listdir(package) if name in ("py.typed", "_quartet.pyi")),
    data=data.hex(), decoded=[len(decoded), info.length])))
"""


@pytest.fixture(scope="module")
def build_dir(tmp_path_factory):
    """Where setup.py keeps its CMake tree: the one CTest names, kept between
    runs, or a new one."""
    return os.environ.get("QUARTET_PYTHON_BUILD_DIR") or str(tmp_path_factory.mktemp("pip-build"))


def environment(build_dir):
    """This environment without what points at the build tree's package or
    preloads a sanitizer, and with no index to reach: offline."""
    kept = {key: value for key, value in os.environ.items()
            if key not in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS", "PYTHONHOME")}
    kept.update(QUARTET_PYTHON_BUILD_DIR=build_dir, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
                PIP_NO_CACHE_DIR="1")
    return kept


def run(command, env, **options):
    done = subprocess.run(command, env=env, capture_output=True, text=True, **options)
    assert done.returncode == 0, f"{command}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def fresh_venv(path, env):
    """A venv of this interpreter that sees its packages (NumPy), not the build tree."""
    run([sys.executable, "-m", "venv", "--system-site-packages", str(path)], env)
    return os.path.join(path, "bin", "python")


def probe(python, cwd, env):
    numpy.save(cwd / "samples.npy", SAMPLES)
    return json.loads(run([python, "-c", PROBE, str(cwd / "samples.npy")], env, cwd=cwd))


def check_installed(found, venv):
    assert found["file"].startswith(str(venv) + os.sep)  # the installed package, not the build tree's
    assert found["version"] == found["metadata_version"] == quartet.__version__
    assert found["license"] == "BSD-3-Clause"
    assert found["typed"] == ["_quartet.pyi", "py.typed"]
    assert found["decoded"] == [len(SAMPLES), len(SAMPLES)]
    assert bytes.fromhex(found["data"]) == quartet.encode(SAMPLES, 44100)  # the same codec as the build tree's


def test_pip_installs_the_source_tree_into_a_venv(tmp_path, build_dir):
    env = environment(build_dir)
    python = fresh_venv(tmp_path / "venv", env)
    run([python, "-m", "pip", "install", "--no-build-isolation", SOURCE], env, cwd=tmp_path)
    found = probe(python, tmp_path, env)
    check_installed(found, tmp_path / "venv")
    assert found["built_for"].startswith(str(tmp_path / "venv"))  # built for the venv's interpreter
    assert "--bitrate" in run([python, "-m", "quartet.batch", "--help"], env, cwd=tmp_path)


def test_build_makes_a_wheel_that_installs(tmp_path, build_dir):
    env = environment(build_dir)
    run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", str(tmp_path / "dist"), SOURCE],
        env, cwd=tmp_path)
    (wheel,) = os.listdir(tmp_path / "dist")
    assert wheel.startswith(f"quartet-{quartet.__version__}-") and wheel.endswith(".whl")
    with zipfile.ZipFile(tmp_path / "dist" / wheel) as archive:
        names = archive.namelist()
        metadata = archive.read(f"quartet-{quartet.__version__}.dist-info/METADATA").decode()
    assert {"quartet/py.typed", "quartet/_quartet.pyi", "quartet/_built_for.py", "quartet/batch.py",
            f"quartet-{quartet.__version__}.dist-info/LICENSE"} <= set(names)
    assert [name for name in names if name.startswith("quartet/_quartet.") and name.endswith(".so")]
    assert "License: BSD-3-Clause" in metadata.splitlines()
    python = fresh_venv(tmp_path / "venv", env)
    run([python, "-m", "pip", "install", str(tmp_path / "dist" / wheel)], env, cwd=tmp_path)
    check_installed(probe(python, tmp_path, env), tmp_path / "venv")
