#!/usr/bin/env python3
"""Turns the manual pages of man/ (a small Markdown) into roff.

    md2man.py PAGE.md OUT.1         write the roff page
    md2man.py --check PAGE.md PROG  every option 'PROG --help' names is in PAGE

The Markdown is what the pages use and no more:
  % NAME(SECTION) SOURCE | MANUAL   the title line, first
  # HEADING                         a section
  TERM  then lines  : TEXT          a tagged paragraph (options, exit codes)
  - ITEM                            a bulleted item
  four blanks of indent             a literal block (after a blank line)
  **bold**, *italic*, `code`        inline (code is set bold)
A blank line ends a paragraph; the lines of one paragraph are filled.
"""
import re
import subprocess
import sys


def escape(text):
    return text.replace("\\", "\\e").replace("-", "\\-")


def inline(text):
    out = []
    for part in re.split(r"(`[^`]+`|\*\*[^*]+\*\*|\*[^*\s][^*]*\*)", text):
        if len(part) > 1 and part[0] == part[-1] == "`":
            out.append("\\fB" + escape(part[1:-1]) + "\\fR")
        elif len(part) > 4 and part.startswith("**") and part.endswith("**"):
            out.append("\\fB" + escape(part[2:-2]) + "\\fR")
        elif len(part) > 2 and part[0] == part[-1] == "*":
            out.append("\\fI" + escape(part[1:-1]) + "\\fR")
        else:
            out.append(escape(part))
    line = "".join(out)
    return "\\&" + line if line[:1] in (".", "'") else line


def convert(lines):
    m = re.match(r"%\s*(\S+)\((\d)\)\s*(.*?)\s*\|\s*(.*)$", lines[0].rstrip("\n"))
    if not m:
        raise SystemExit("md2man: the first line must be '% NAME(SECTION) SOURCE | MANUAL'")
    out = ['.TH %s %s "" "%s" "%s"' % (m[1], m[2], m[3], m[4])]
    lines = [l.rstrip("\n") for l in lines[1:]]
    i, blank_before = 0, True
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            blank_before = True
            i += 1
            continue
        if blank_before and line.startswith("    "):
            out += [".PP", ".RS 4", ".nf"]
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                if lines[i].strip() or (i + 1 < len(lines) and lines[i + 1].startswith("    ")):
                    text = escape(lines[i][4:])
                    out.append("\\&" + text if text[:1] in (".", "'") else text)
                i += 1
            out += [".fi", ".RE"]
            continue
        if line.startswith("# "):
            out.append(".SH " + escape(line[2:].strip().upper()))
        elif line.startswith("- "):
            out += [".IP \\(bu 2", inline(line[2:])]
        elif line.startswith(": "):
            out.append(inline(line[2:]))
        elif blank_before or not out[-1:] or out[-1].startswith(".SH"):
            term = i + 1 < len(lines) and lines[i + 1].startswith(": ")
            out += [".TP" if term else ".PP", inline(line)]
        else:
            out.append(inline(line))
        blank_before = False
        i += 1
    return "\n".join(out) + "\n"


def check(source, program):
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    with open(source, encoding="utf-8") as f:
        page = f.read()
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-o)(?![\w-])", help_text))
    missing = sorted(o for o in options if o not in page)
    if missing:
        print("%s: options of '%s --help' missing from the page: %s" % (source, program, " ".join(missing)))
        return 1
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--check":
        return check(argv[2], argv[3])
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        roff = convert(f.readlines())
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(roff)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
