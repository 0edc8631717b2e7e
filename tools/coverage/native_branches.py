#!/usr/bin/python3
"""Sums the branches of each native's code that a coverage build's runs reached.

Reads the native rows (NATIVE(number, name, arguments, results, window, handler, ...)) from the
engine's sources, runs gcov on the object files of a build made with gcc's --coverage, and gives
each native the branches of its handler and of the functions of the handler's file that the
handler calls, directly or through each other (a name-based reading of the source: a function of
the same file whose name appears in the body). Branches on exception paths are left out. Prints,
per native, its number, name, branches reached and in all, and with --unreached the source lines
of the branches nothing reached; the last line sums the branches of all the natives' code, each
branch counted once. With --families it prints, in place of the natives, one line per family: its
number, its name, and the branches of its natives' code reached and in all, each counted once.

    tools/coverage/native_branches.py build/coverage [--unreached] [--family 20] [--families]

The build's runs (test programs, titles) add to the counts in the .gcda files beside the objects;
delete those files (find build/coverage -name '*.gcda' -delete) to start counting again.
"""
import argparse
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

# The folders whose sources hold native rows and the code the natives run.
NATIVE_FOLDERS = ["src/natives", "src/net", "src/db", "src/sound", "src/debugger"]
# A literal may be written as adjacent literals over several lines.
LITERAL = r'(?:"[^"]*"\s*)+'
ROW = re.compile(r"NATIVE\(\s*(\d+)\s*,\s*(nullptr|" + LITERAL + r")\s*,\s*" + LITERAL + r",\s*" + LITERAL +
                 r",\s*\w+\s*,\s*([\w:<>&]+)")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
# The families' names as the natives reference gives them (tools/list_natives).
FAMILIES = re.compile(r"\{\s*(\d+),\s*\"(\w+)\"\s*\}")


def native_rows(source_dir):
    rows = []
    for folder in NATIVE_FOLDERS:
        for root, _, files in os.walk(os.path.join(source_dir, folder)):
            for name in files:
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for match in ROW.finditer(text):
                    script_name = match.group(2).strip('"') if match.group(2) != "nullptr" else "-"
                    rows.append((int(match.group(1)), script_name, match.group(3), os.path.abspath(path)))
    return sorted(rows)


def gcov_files(build_dir, source_dir):
    """The gcov JSON record of every native source file compiled into the build: path -> record."""
    records = {}
    objects = []
    for root, _, files in os.walk(build_dir):
        for name in files:
            if name.endswith(".gcno"):
                objects.append(os.path.join(root, name))
    wanted = tuple(os.path.join(source_dir, folder) + os.sep for folder in NATIVE_FOLDERS)
    with tempfile.TemporaryDirectory() as scratch:
        for gcno in objects:
            source = source_of(gcno)
            # A .gcno left by a source that has gone since (a build reused across changes) is no record.
            if source is None or not source.startswith(wanted) or not os.path.exists(source):
                continue
            subprocess.run(["gcov", "--json-format", "--branch-probabilities", "--branch-counts",
                            os.path.abspath(gcno)], cwd=scratch, check=True, capture_output=True)
            for name in os.listdir(scratch):
                with gzip.open(os.path.join(scratch, name), "rt") as f:
                    data = json.load(f)
                os.remove(os.path.join(scratch, name))
                for record in data["files"]:
                    # Paths are as the compiler was given them, relative to the build folder.
                    if os.path.normpath(os.path.join(data["current_working_directory"], record["file"])) == source:
                        records[source] = record
    return records


def source_of(gcno):
    # CMake names an object after its source: <target>.dir/<path under the source dir>.cpp.gcno.
    match = re.search(r"\.dir/(.*\.cpp)\.gcno$", gcno)
    if match is None:
        return None
    return os.path.abspath(os.path.join(ARGS.source_dir, match.group(1)))


def function_name(demangled):
    """The bare name of a function as gcov demangles it: without its return type (which a template
    instance's name carries), scope, template arguments and parameters."""
    text = demangled.replace("(anonymous namespace)", "")
    depth = 0
    end = len(text)
    for at, char in enumerate(text):
        if char == "<":
            depth += 1
        elif char == ">":
            depth -= 1
        elif char == "(" and depth == 0:
            end = at
            break
    head = text[:end].rstrip()
    # The template arguments at the end of the name, balanced.
    if head.endswith(">"):
        depth = 0
        for at in range(len(head) - 1, -1, -1):
            depth += {">": 1, "<": -1}.get(head[at], 0)
            if depth == 0:
                head = head[:at]
                break
    words = head.split("::")[-1].split()
    return words[-1] if words else head


def function_ranges(record, lines_of_file):
    """name -> list of (start, end) line ranges of the file's functions named so (any scope)."""
    ranges = defaultdict(list)
    for function in record["functions"]:
        ranges[function_name(function["demangled_name"])].append((function["start_line"], function["end_line"]))
    return ranges


def branch_sites(record):
    """line -> list of (index, count) of its branches outside exception paths. A template's
    instances give a line once each: a branch of the source is reached when any instance reached
    it."""
    counts = defaultdict(lambda: defaultdict(int))
    for line in record["lines"]:
        branches = [b for b in line["branches"] if not b["throw"]]
        for index, branch in enumerate(branches):
            counts[line["line_number"]][index] += branch["count"]
    return {line: sorted(by_index.items()) for line, by_index in counts.items()}


def closure(roots, ranges, text_lines):
    """The line ranges of the roots and of the file's functions they call, directly or not."""
    seen = set()
    todo = list(roots)
    spans = []
    while todo:
        name = todo.pop()
        if name in seen or name not in ranges:
            continue
        seen.add(name)
        for start, end in ranges[name]:
            spans.append((start, end))
            body = "\n".join(text_lines[start - 1:end])
            for word in set(IDENTIFIER.findall(body)):
                if word in ranges and word not in seen:
                    todo.append(word)
    return spans


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--source-dir", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    parser.add_argument("--unreached", action="store_true", help="list the lines of unreached branches")
    parser.add_argument("--family", type=int, help="only the natives numbered family * 10000 + 1 on")
    parser.add_argument("--families", action="store_true", help="one line per family in place of the natives")
    global ARGS
    ARGS = parser.parse_args()
    source_dir = os.path.abspath(ARGS.source_dir)
    records = gcov_files(os.path.abspath(ARGS.build_dir), source_dir)
    # Each handler is defined in one of the files; find it by name.
    files = {}
    for path, record in records.items():
        with open(path, encoding="utf-8") as f:
            text_lines = f.read().split("\n")
        files[path] = (function_ranges(record, text_lines), branch_sites(record), text_lines)
    counted = set()
    total_reached = 0
    family_sites = defaultdict(dict)
    with open(os.path.join(source_dir, "tools/list_natives/list_natives.cpp"), encoding="utf-8") as f:
        family_names = {int(number): name for number, name in FAMILIES.findall(f.read())}
    for number, name, handler, row_file in native_rows(source_dir):
        if ARGS.family is not None and number // 10000 != ARGS.family:
            continue
        reached = 0
        total = 0
        unreached = []
        # A handler is looked for in the file of its row first, so that a name it shares with
        # functions of other files (onStore<&CPeluPrefs::close>) does not credit those.
        handler_names = IDENTIFIER.findall(handler)
        searched = files.items()
        if row_file in files and any(name in files[row_file][0] for name in handler_names):
            searched = [(row_file, files[row_file])]
        for path, (ranges, sites, text_lines) in searched:
            # A handler may be a template instance (plain<squareRoot>): every name in it is a root.
            roots = [name for name in handler_names if name in ranges]
            if not roots:
                continue
            lines = set()
            for start, end in closure(roots, ranges, text_lines):
                lines.update(range(start, end + 1))
            for line in sorted(lines):
                for index, count in sites.get(line, []):
                    total += 1
                    reached += count > 0
                    if count == 0:
                        unreached.append((path, line, index))
                    key = (path, line, index)
                    family_sites[number // 10000][key] = count > 0
                    if key not in counted:
                        counted.add(key)
                        total_reached += count > 0
        if ARGS.families:
            continue
        print(f"{number}\t{name}\t{handler}\t{reached}/{total}")
        if ARGS.unreached:
            for path, line, index in unreached:
                relative = os.path.relpath(path, source_dir)
                print(f"\t{relative}:{line} branch {index}: {text_lines_of(files, path)[line - 1].strip()}")
    if ARGS.families:
        for family in sorted(family_sites):
            label = family_names.get(family, "-")
            sites = family_sites[family]
            reached = sum(sites.values())
            print(f"{family}\t{label}\t{reached}/{len(sites)}\t{100.0 * reached / max(len(sites), 1):.1f}%")
    print(f"all natives' code\t{total_reached}/{len(counted)}")


def text_lines_of(files, path):
    return files[path][2]


if __name__ == "__main__":
    sys.exit(main())
