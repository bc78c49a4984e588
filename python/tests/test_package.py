"""The package as a whole: its version, its names, the types it states and
what an import on the wrong interpreter says."""

import ast
import glob
import os
import re
import shutil
import subprocess
import sys
import types

import pytest

import quartet
from quartet import _built_for, _quartet

PACKAGE = os.path.dirname(quartet.__file__)


def test_version_is_the_tool_s_and_the_library_s():
    assert re.fullmatch(r"\d+\.\d+\.\d+", quartet.__version__)
    tool = os.environ.get("QUARTET_TOOL")
    if tool:
        printed = subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout
        assert printed.split() == ["quartet", quartet.__version__]


def test_all_names_the_public_api():
    public = {name for name, value in vars(quartet).items()
              if not name.startswith("_") and not isinstance(value, types.ModuleType)
              and getattr(value, "__module__", "quartet").startswith("quartet")}
    assert public == set(quartet.__all__)
    assert "Optional" not in quartet.__all__  # typing's names are not the package's
    for name in quartet.__all__:
        assert getattr(quartet, name).__doc__ or name.isupper(), name
    assert "not a coded file" in quartet.Error.__doc__


def signature_of(doc):
    """(names, with a default) of the parameters in pybind11's first docstring line."""
    inner = re.match(r"\w+\((.*)\) -> ", doc.strip().splitlines()[0]).group(1)
    names = []
    for part in re.split(r", (?![^\[]*\])", inner) if inner else []:
        name = re.match(r"[*\w]+", part).group(0)
        if name != "self":
            names.append((name, "=" in part))
    return names


def stub_signature(function):
    arguments = function.args
    positional = [a.arg for a in arguments.args if a.arg != "self"]
    defaults = [False] * (len(positional) - len(arguments.defaults)) + [True] * len(arguments.defaults)
    names = list(zip(positional, defaults))
    if arguments.kwonlyargs:
        names.append(("*", False))
        names += [(a.arg, d is not None) for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return names


def test_the_stubs_state_the_extension():
    """Every name, method and parameter of the extension, as its stub states them."""
    assert os.path.exists(os.path.join(PACKAGE, "py.typed"))
    with open(os.path.join(PACKAGE, "_quartet.pyi"), encoding="utf-8") as stub_file:
        stub = ast.parse(stub_file.read())
    stated = {}
    for node in stub.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            stated[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            stated[node.target.id] = node
    runtime = {name for name in dir(_quartet) if not name.startswith("_") or name == "__version__"}
    assert runtime == {name for name in stated if not name.startswith("_") or name == "__version__"}
    for name in runtime:
        value = getattr(_quartet, name)
        if isinstance(value, type) and not issubclass(value, Exception):
            members = {n: m for n, m in vars(value).items() if n not in ("__doc__", "__module__")}
            in_stub = {node.name: node for node in stated[name].body if isinstance(node, ast.FunctionDef)}
            assert set(members) == set(in_stub), name
            for member, function in in_stub.items():
                if not isinstance(members[member], property):
                    assert stub_signature(function) == signature_of(members[member].__doc__), f"{name}.{member}"
        elif callable(value) and not isinstance(value, type):
            assert stub_signature(stated[name]) == signature_of(value.__doc__), name


def other_interpreters():
    """Interpreters on this machine other than the one the extension was built
    for, each as it names itself (a launcher may stand in front)."""
    found = {shutil.which(f"python3.{minor}") for minor in range(6, 20)}
    found.update(glob.glob(os.path.join(os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv")),
                                        "versions", "*", "bin", "python3")))
    built = os.path.realpath(_built_for.INTERPRETER)
    named = set()
    for path in filter(None, found):
        # One that can read the package's source at all.
        check = "import sys; assert sys.version_info >= (3, 6); print(sys.executable)"
        run = subprocess.run([path, "-c", check], capture_output=True, text=True)
        if run.returncode == 0 and os.path.realpath(run.stdout.strip()) != built:
            named.add(run.stdout.strip())
    return sorted(named)


def import_in(interpreter, code="import quartet"):
    environment = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    environment["PYTHONPATH"] = os.path.dirname(PACKAGE)
    return subprocess.run([interpreter, "-c", code], capture_output=True, text=True, env=environment)


def test_an_import_on_another_interpreter_says_which_to_use():
    failed = [(path, run) for path, run in ((path, import_in(path)) for path in other_interpreters())
              if run.returncode != 0]
    if not failed:
        pytest.skip("no other interpreter here that fails to import the package")
    for path, run in failed:
        last = run.stderr.strip().splitlines()[-1]
        assert last.startswith("ImportError: "), run.stderr
        assert (f"quartet was built for Python {_built_for.VERSION} ({_built_for.INTERPRETER}), "
                f"this is Python ") in last, path
        assert f"({path}); run it with {_built_for.INTERPRETER}" in last
    # On its own interpreter a failure is told as it is.
    run = import_in(sys.executable, "import sys; sys.modules['numpy'] = None; import quartet")
    assert "numpy" in run.stderr and "built for" not in run.stderr
