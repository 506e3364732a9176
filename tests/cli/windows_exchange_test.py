#!/usr/bin/env python3
"""Vaults pass between the Linux and the Windows vorlix-vault: a classic and a strong vault sealed
on Linux open under Wine, those sealed under Wine open on Linux, and a strong vault sealed under
Wine opens with the system's age, and the Windows tool asks for a passphrase on the console that
Wine makes of a terminal (echo off, Backspace, UTF-8). Skipped (exit 77) without a Windows build or Wine.

Usage: windows_exchange_test.py LINUX_TOOL WINDOWS_BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from terminal_answer import on_terminal  # noqa: E402

SKIP = 77
BOUND = 120  # seconds any one run may take

DOCUMENT = b"NUL\0 SUB\x1a CR\r LF\n CRLF\r\n FF\xff \xc3\xa4 end"
PASSPHRASE = "pass phrase \u00e9"


def run(command, folder, document=b""):
    done = subprocess.run(command, cwd=folder, input=document, capture_output=True,
                          timeout=BOUND)
    return done.returncode, done.stdout, done.stderr


def main():
    linux_tool, windows_build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    windows_tool = os.path.join(windows_build, "bin", "vorlix-vault.exe")
    wine_run = os.path.join(windows_build, "wine-run")
    if not os.path.exists(windows_tool) or not os.path.exists(wine_run):
        print(f"skipped: no Windows build in {windows_build} (make windows builds one)")
        return SKIP
    if shutil.which("wine") is None:
        print("skipped: Wine is not installed")
        return SKIP
    tools = {"linux": [linux_tool], "wine": [wine_run, windows_tool]}
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "p"), "w", encoding="utf-8") as file:
            file.write(PASSPHRASE + "\n")
        formats = {"classic": ["--format", "classic"],
                   "strong": ["--format", "age", "--work-factor", "10"]}
        for sealer, opener in (("linux", "wine"), ("wine", "linux")):
            for name, options in formats.items():
                vault = f"{sealer}-{name}.vault"
                code, _, err = run(tools[sealer] + ["seal", "--passphrase-file", "p"] + options +
                                   [vault], folder, DOCUMENT)
                if code != 0:
                    failures.append(f"{name} seal on {sealer}: exit {code}: {err!r}")
                    continue
                code, out, err = run(tools[opener] + ["open", "--passphrase-file", "p", vault],
                                     folder)
                if code != 0 or out != DOCUMENT:
                    failures.append(f"{name} vault of {sealer} opened on {opener}: exit {code}, "
                                    f"{out!r}, {err!r}")
        age = shutil.which("age")
        if age is None:
            print("note: age is not installed; the Wine vault is not tried with it")
        elif os.path.exists(os.path.join(folder, "wine-strong.vault")):
            code, shown = on_terminal([age, "-d", "-o", "opened.bin", "wine-strong.vault"],
                                      folder, PASSPHRASE.encode())
            opened = os.path.join(folder, "opened.bin")
            if code != 0 or not os.path.exists(opened) or open(opened, "rb").read() != DOCUMENT:
                failures.append(f"age -d of the Wine vault: exit {code}, terminal {shown!r}")
        # The passphrase typed on the console, with a mistyped letter taken back by Backspace
        # (the terminal's DEL); the right one shows the document, a wrong one exits 2, and
        # neither is echoed.
        code, _, err = run([linux_tool, "seal", "--passphrase-file", "p", "text.vault"], folder,
                           b"a document for the console")
        typed_cases = (
            ("right", PASSPHRASE[:3].encode() + b"X\x7f" + PASSPHRASE[3:].encode(), 0),
            ("wrong", b"not " + PASSPHRASE.encode(), 2),
        )
        for name, typed, expected in typed_cases:
            code, shown = on_terminal(tools["wine"] + ["open", "text.vault"], folder, typed,
                                      b"Passphrase:")
            document_shown = b"a document for the console" in shown
            if code != expected or document_shown != (expected == 0) or typed in shown:
                failures.append(f"{name} passphrase on the console: exit {code}, "
                                f"terminal {shown!r}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
