#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal and types one answer into it once it has asked: for
programs that read a passphrase from their terminal only (age) or from a console that Wine makes
of a terminal.

As a module:  on_terminal(command, folder, answer, prompt=b":", bound=120) -> (exit code, shown)
As a program: terminal_answer.py [--prompt TEXT] ANSWER COMMAND [ARGUMENTS...]
              exits with the command's status; what the terminal showed goes to standard error
              when the command fails.
The answer is typed, with Enter, once the prompt has shown and the terminal's echo is off (the
program has taken the terminal over for the passphrase); a command still running after bound
seconds is killed.
"""
import os
import pty
import select
import sys
import termios
import time


def echoing(terminal):
    return termios.tcgetattr(terminal)[3] & termios.ECHO != 0


def on_terminal(command, folder, answer, prompt=b":", bound=120):
    """Runs command in folder on a pseudo-terminal, typing answer and Enter once prompt has shown."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execvp(command[0], command)
    deadline = time.monotonic() + bound
    shown = b""
    typed = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], 0.2)
        if ready:
            try:
                piece = os.read(terminal, 4096)
            except OSError:
                break
            if not piece:
                break
            shown += piece
        # Typed once the prompt shows and the terminal's own echo is off: Wine's console takes
        # the terminal over (raw, no echo) a moment after the program starts, age when it asks.
        if not typed and prompt in shown and not echoing(terminal):
            os.write(terminal, answer + b"\r")
            typed = True
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    return os.waitstatus_to_exitcode(status), shown


def main(arguments):
    prompt = b":"
    if arguments[:1] == ["--prompt"]:
        prompt, arguments = arguments[1].encode(), arguments[2:]
    if len(arguments) < 2:
        sys.stderr.write(__doc__)
        return 2
    code, shown = on_terminal(arguments[1:], os.getcwd(), arguments[0].encode(), prompt)
    if code != 0:
        sys.stderr.write(f"{arguments[1]}: exit {code}, terminal {shown!r}\n")
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
