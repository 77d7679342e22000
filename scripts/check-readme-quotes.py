#!/usr/bin/env python3
"""Checks that README's code blocks are the files they quote.

Every fenced block of code (cpp, c, cmake, glsl, xml) must follow a line
`<!-- quoted from PATH -->` and hold exactly the file PATH (relative to the tree),
indented like its fence. A block marked so in any other language is checked too.
Command lines (sh without a marker) and program output (no language) are not files
and are left alone. Exits 1 and names each block that differs.

With --update, rewrites every marked block from its file instead.
"""
import re
import sys
from pathlib import Path

CODE_LANGUAGES = {"cpp", "c", "cmake", "glsl", "xml"}
MARKER = re.compile(r"^\s*<!-- quoted from (\S+) -->\s*$")
FENCE = re.compile(r"^(\s*)```(\w*)\s*$")


def blocks(lines):
    """(line number, indent, language, body, marker path or None) of each fenced block."""
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, language = m.group(1), m.group(2)
        start = i
        body = []
        i += 1
        while i < len(lines) and lines[i].rstrip() != indent + "```":
            line = lines[i]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            i += 1
        marker = None
        j = start - 1
        while j >= 0 and not lines[j].strip():
            j -= 1
        if j >= 0:
            mm = MARKER.match(lines[j])
            marker = mm.group(1) if mm else None
        yield start + 1, language, "".join(l + "\n" for l in body), marker
        i += 1


def update(readme, lines):
    """Rewrites each marked block from its file; returns the new text."""
    root = readme.resolve().parent
    out = []
    i = 0
    while i < len(lines):
        out.append(lines[i])
        m = MARKER.match(lines[i])
        if m and i + 1 < len(lines) and FENCE.match(lines[i + 1]):
            indent = FENCE.match(lines[i + 1]).group(1)
            out.append(lines[i + 1])
            i += 2
            while i < len(lines) and lines[i].rstrip() != indent + "```":
                i += 1
            body = (root / m.group(1)).read_text(encoding="utf-8")
            out.extend((indent + l) if l else l for l in body.rstrip("\n").split("\n"))
            out.append(lines[i] if i < len(lines) else indent + "```")
        i += 1
    return "\n".join(out)


def main():
    args = [a for a in sys.argv[1:] if a != "--update"]
    readme = Path(args[0] if args else "README.md")
    root = readme.resolve().parent
    lines = readme.read_text(encoding="utf-8").split("\n")
    if "--update" in sys.argv[1:]:
        readme.write_text(update(readme, lines), encoding="utf-8")
        lines = readme.read_text(encoding="utf-8").split("\n")
    problems = []
    checked = 0
    for number, language, body, marker in blocks(lines):
        if marker is None:
            if language in CODE_LANGUAGES:
                problems.append(f"{readme}:{number}: a {language} block quotes no file")
            continue
        path = root / marker
        if not path.is_file():
            problems.append(f"{readme}:{number}: {marker} does not exist")
            continue
        if path.read_text(encoding="utf-8") != body:
            problems.append(f"{readme}:{number}: the block differs from {marker}")
        checked += 1
    for p in problems:
        print(p)
    print(f"{checked} quoted blocks checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
