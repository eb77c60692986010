#!/usr/bin/env python3
"""Runs one test applet: assembles it, runs it through `zxshell --console`
and compares standard output, standard error and the exit code with the
expectations written in the source, then checks that zxdis gives back a
source that assembles to the same bytes.

Expectations are comments in the source, on lines of their own or after an
instruction:
  ; expect: TEXT      a line of standard output, in order
  ; stderr: TEXT      a line of standard error (none given: it must be empty)
  ; exit: N           the exit code (default 0)
  ; args: ARGS        more options for zxshell, split at blanks
  ; stdin: TEXT       a line of standard input
  ; script: ACTION    a line of the --script file
  ; asm-error: TEXT   zxasm must refuse the source with a message containing TEXT
  ; signal: NAME SECS the signal is sent after SECS seconds; the shell must end
                      within 1.5 seconds of it
Within TEXT, {DIR} stands for the test's scratch folder.
"""
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time


def main():
    zxshell, zxasm, zxdis, source = sys.argv[1:5]
    name = os.path.splitext(os.path.basename(source))[0]
    expect, stderr_lines, args, stdin, script, asm_error = [], [], [], [], [], None
    exit_code = 0
    send_signal = None
    with open(source, encoding="utf-8") as f:
        for line in f:
            comment = comment_of(line.rstrip("\n"))
            if comment is None:
                continue
            body = comment.lstrip()
            for key in ("expect:", "stderr:", "exit:", "args:", "stdin:", "script:", "asm-error:",
                        "signal:"):
                if body.startswith(key):
                    value = body[len(key):]
                    value = value[1:] if value.startswith(" ") else value
                    if key == "expect:": expect.append(value)
                    elif key == "stderr:": stderr_lines.append(value)
                    elif key == "exit:": exit_code = int(value)
                    elif key == "args:": args += shlex.split(value)
                    elif key == "stdin:": stdin.append(value)
                    elif key == "script:": script.append(value)
                    elif key == "signal:":
                        name, secs = value.split()
                        send_signal = (getattr(signal, "SIG" + name), float(secs))
                    else: asm_error = value
    with tempfile.TemporaryDirectory(prefix="zx-" + name + "-") as tmp:
        sub = lambda s: s.replace("{DIR}", tmp)
        applet = os.path.join(tmp, name + ".app")
        asm = subprocess.run([zxasm, source, "-o", applet], capture_output=True, text=True)
        if asm_error is not None:
            if asm.returncode == 0 or asm_error not in asm.stderr:
                fail(f"zxasm should refuse with '{asm_error}', got exit {asm.returncode}: {asm.stderr}")
            return
        if asm.returncode != 0:
            fail("zxasm failed:\n" + asm.stderr)
        if script:
            path = os.path.join(tmp, "script.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(sub(s) for s in script) + "\n")
            args += ["--script", path]
        command = [zxshell, "--console"] + [sub(a) for a in args] + [applet]
        feed = ("\n".join(stdin) + "\n") if stdin else ""
        problems = []
        if send_signal:
            proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, cwd=tmp)
            time.sleep(send_signal[1])
            sent = time.monotonic()
            proc.send_signal(send_signal[0])
            try:
                out, err = proc.communicate(feed, timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                fail("the shell did not end after the signal")
            if time.monotonic() - sent > 1.5:
                problems.append(f"the shell took {time.monotonic() - sent:.2f} s to end after the signal")
            run = subprocess.CompletedProcess(command, proc.returncode, out, err)
        else:
            run = subprocess.run(command, input=feed, capture_output=True, text=True, timeout=60,
                                 cwd=tmp)
        want_out = "\n".join(sub(e) for e in expect)
        got_out = run.stdout[:-1] if run.stdout.endswith("\n") else run.stdout
        if got_out != want_out:
            problems.append(f"standard output differs\n--- expected\n{want_out}\n--- got\n{got_out}")
        want_err = "\n".join(sub(e) for e in stderr_lines)
        got_err = run.stderr[:-1] if run.stderr.endswith("\n") else run.stderr
        if got_err != want_err:
            problems.append(f"standard error differs\n--- expected\n{want_err}\n--- got\n{got_err}")
        if run.returncode != exit_code:
            problems.append(f"exit code {run.returncode}, expected {exit_code}")
        # zxdis must give back a source that assembles to the same bytes.
        dis = subprocess.run([zxdis, applet], capture_output=True, text=True)
        if dis.returncode != 0:
            problems.append("zxdis failed:\n" + dis.stderr)
        else:
            again_src = os.path.join(tmp, "again.zxs")
            again = os.path.join(tmp, "again.app")
            with open(again_src, "w", encoding="utf-8") as f:
                f.write(dis.stdout)
            re_asm = subprocess.run([zxasm, again_src, "-o", again], capture_output=True, text=True)
            if re_asm.returncode != 0:
                problems.append("zxdis output does not assemble:\n" + re_asm.stderr)
            elif open(again, "rb").read() != open(applet, "rb").read():
                problems.append("zxdis output assembles to other bytes")
        if problems:
            fail("\n".join(problems))


def comment_of(line):
    """The text after the first ';' outside quotes, or None."""
    quote = None
    escaped = False
    for i, c in enumerate(line):
        if quote:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c == ";":
            return line[i + 1:]
    return None


def fail(message):
    print(message)
    sys.exit(1)


if __name__ == "__main__":
    main()
