"""The layers hold: no front end (tools/, gst/, python/) includes a header
under src/ or is compiled with src/ on its include path, and none compiles
another front end's sources. They reach the core only through include/, the
file library and the host kit.

Usage: check_layers.py SOURCE_DIR BUILD_DIR (a build with compile_commands.json)."""

import json
import os
import re
import shlex
import sys

FRONT_ENDS = ("tools", "gst", "python")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)


def under(path, root):
    return os.path.commonpath([os.path.realpath(path), os.path.realpath(root)]) == os.path.realpath(root)


def included_paths(source, folder):
    """Each quoted include of a front end's file that names a path into src/."""
    faults = []
    for dirpath, _, names in os.walk(os.path.join(source, folder)):
        for name in names:
            if not name.endswith((".c", ".cc", ".cpp", ".h", ".hpp")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for include in INCLUDE.findall(text.read()):
                    target = os.path.normpath(os.path.join(dirpath, include))
                    if include.startswith("src/") or under(target, os.path.join(source, "src")):
                        faults.append(f"{os.path.relpath(path, source)} includes {include}")
    return faults


def include_dirs(command):
    words = shlex.split(command)
    dirs = []
    for i, word in enumerate(words):
        for flag in ("-I", "-isystem", "-iquote"):
            if word == flag and i + 1 < len(words):
                dirs.append(words[i + 1])
            elif word.startswith(flag) and len(word) > len(flag):
                dirs.append(word[len(flag):])
    return dirs


def compiled_faults(source, build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as listing:
        entries = json.load(listing)
    faults = []
    core = os.path.join(source, "src")
    for entry in entries:
        file = os.path.relpath(os.path.realpath(entry["file"]), os.path.realpath(source))
        output = entry.get("output", "")
        folder = file.split(os.sep)[0]
        built_in = os.path.normpath(output).split(os.sep)[0] if output else ""
        command = entry.get("command") or " ".join(map(shlex.quote, entry["arguments"]))
        if folder in FRONT_ENDS:
            for directory in include_dirs(command):
                if under(os.path.join(entry["directory"], directory), core):
                    faults.append(f"{file} is compiled with {directory} on its include path")
        if folder in FRONT_ENDS and built_in in FRONT_ENDS and built_in != folder:
            faults.append(f"{file} is compiled into a target of {built_in}/")
    return faults, len(entries)


def main():
    source, build = sys.argv[1], sys.argv[2]
    faults = [fault for folder in FRONT_ENDS for fault in included_paths(source, folder)]
    compiled, count = compiled_faults(source, build)
    faults += compiled
    if count == 0:
        faults.append("compile_commands.json lists no files")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
