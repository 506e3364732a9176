#!/usr/bin/env python3
"""Reads every #include of src/ and tests/ and fails on one that breaks the floor plan.

The folders of src/ are layers: qt (or win32) -> editor -> storage -> format -> crypto, and cli -> storage,
format. A folder includes only from itself and the folders below it, never from one above or beside
it (editor and cli know nothing of each other, nor do the two window layers). Only src/qt, and the tests that drive the Qt editor
(tests/qt, and the probes of tests/hardening and tests/install), include Qt headers. A test area
includes its own files and the shared helpers of tests/support, never another area's helpers.

Usage: check_floor_plan.py SOURCE_DIR
"""

import pathlib
import re
import sys

# What each folder of src/ may include, itself included.
ALLOWED = {
    "crypto": {"crypto"},
    "format": {"format", "crypto"},
    "storage": {"storage", "format", "crypto"},
    "editor": {"editor", "storage", "format", "crypto"},
    "cli": {"cli", "storage", "format", "crypto"},
    "qt": {"qt", "editor", "storage", "format", "crypto"},
    "win32": {"win32", "editor", "storage", "format", "crypto"},
}
# The two formats stand side by side inside src/format: neither includes the other.
FORMAT_PARTS = {"classic", "age"}
TEST_AREAS = {"crypto", "format", "storage", "editor", "cli", "qt", "hardening", "install"}
QT_TEST_AREAS = {"qt", "hardening", "install"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*$|q[a-z]+\.h$)")


def qt_header(name):
    return bool(QT_HEADER.match(name)) and not name.startswith("QT_")


def resolve(file, name, exists):
    """The path, relative to the source folder, that a quoted include of file names."""
    local = file.parent / name
    normal = pathlib.PurePosixPath(*_normalise(local.parts))
    if exists(normal):
        return normal
    for root in ("src", "tests"):
        candidate = pathlib.PurePosixPath(root) / name
        if exists(candidate):
            return candidate
    return None


def _normalise(parts):
    out = []
    for part in parts:
        if part == "..":
            if out:
                out.pop()
        elif part != ".":
            out.append(part)
    return out


def violation(file, bracket, name, exists):
    """What is wrong with file including name (bracket is '<' or '"'), or None."""
    top, area = file.parts[0], file.parts[1] if len(file.parts) > 2 else ""
    if bracket == "<":
        if not qt_header(name):
            return None
        if (top == "src" and area == "qt") or (top == "tests" and area in QT_TEST_AREAS):
            return None
        return f"includes the Qt header <{name}> outside the Qt layer"
    if name.endswith(".moc"):
        return None
    target = resolve(file, name, exists)
    if target is None:
        return f'includes "{name}", which is neither beside it nor under src/ or tests/'
    if top == "src":
        if area not in ALLOWED:
            return f"lies in src/{area}, which is no folder of the floor plan"
        if target.parts[0] != "src":
            return f'includes the test file "{name}"'
        other = target.parts[1]
        if other not in ALLOWED[area]:
            return f'includes "{name}" of src/{other}, which is not below src/{area}'
        if area == "format" and other == "format" and len(file.parts) > 3 and len(target.parts) > 3:
            mine, theirs = file.parts[2], target.parts[2]
            if mine in FORMAT_PARTS and theirs in FORMAT_PARTS and mine != theirs:
                return f'includes "{name}": the {mine} format includes the {theirs} one'
        return None
    if top == "tests" and target.parts[0] == "tests":
        other = target.parts[1] if len(target.parts) > 2 else ""
        if other in (area, "support"):
            return None
        if area == "support":
            return f'includes "{name}" of tests/{other}: shared helpers use no test area\'s files'
        return f'includes "{name}" of tests/{other}, not its own nor tests/support'
    return None


# The rule on known cases, so that a check that lets everything pass cannot go unnoticed.
SELF_CHECKS = [
    ("src/format/age/age_vault.cpp", '"', "format/exceptions.h", True),
    ("src/format/classic/base64.cpp", '"', "crypto/secure_wipe.h", True),
    ("src/format/classic/base64.cpp", '"', "format/age/age_armor.h", False),
    ("src/format/classic/base64.cpp", '"', "storage/vault_file.h", False),
    ("src/storage/vault_file.cpp", '"', "format/vault_format.h", True),
    ("src/editor/main_form.cpp", '"', "cli/outcome.h", False),
    ("src/cli/commands.cpp", '"', "editor/texts.h", False),
    ("src/editor/main_form.cpp", '"', "qt/program.h", False),
    ("src/editor/main_form.cpp", "<", "QString", False),
    ("src/editor/main_form.cpp", "<", "QtCore/QString", False),
    ("src/editor/main_form.cpp", "<", "string", True),
    ("src/qt/program.cpp", "<", "QApplication", True),
    ("src/qt/program.cpp", '"', "editor/main_form.h", True),
    ("src/vault/base64.cpp", '"', "crypto/aes.h", False),
    ("tests/editor/controller_test.cpp", '"', "support/scripted_window.h", True),
    ("tests/editor/controller_test.cpp", '"', "../cli/vault_fixture.h", False),
    ("tests/storage/vault_file_test.cpp", "<", "QFile", False),
    ("tests/qt/document_editor_test.cpp", "<", "QPlainTextEdit", True),
    ("tests/support/vault_folder.h", '"', "../editor/strong_vault.h", False),
    ("tests/editor/controller_test.cpp", '"', "no_such_helper.h", False),
]
SELF_CHECK_FILES = {
    "src/format/exceptions.h", "src/crypto/secure_wipe.h", "src/format/age/age_armor.h",
    "src/storage/vault_file.h", "src/format/vault_format.h", "src/cli/outcome.h",
    "src/editor/texts.h", "src/qt/program.h", "src/editor/main_form.h", "src/crypto/aes.h",
    "tests/support/scripted_window.h", "tests/cli/vault_fixture.h", "tests/editor/strong_vault.h",
}


def self_check():
    failures = []
    for file, bracket, name, allowed in SELF_CHECKS:
        found = violation(pathlib.PurePosixPath(file), bracket, name,
                          lambda path: str(path) in SELF_CHECK_FILES)
        if (found is None) != allowed:
            failures.append(f"{file} including {name}: expected "
                            f"{'allowed' if allowed else 'refused'}, got {found or 'allowed'}")
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    failures = self_check()
    if failures:
        print("the floor plan check judges its own cases wrongly:", *failures, sep="\n  ")
        return 1

    def exists(path):
        return (root / path).is_file()

    read = 0
    for top in ("src", "tests"):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            file = pathlib.PurePosixPath(path.relative_to(root).as_posix())
            read += 1
            for match in INCLUDE.finditer(path.read_text(encoding="utf-8")):
                found = violation(file, match.group(1), match.group(2), exists)
                if found:
                    failures.append(f"{file} {found}")
    if read == 0:
        print(f"no source files under {root}")
        return 1
    for failure in failures:
        print(failure)
    print(f"{read} files read, {len(failures)} includes against the floor plan")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
