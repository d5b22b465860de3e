#!/usr/bin/env python3
"""Fails when a date box of src/ does not take typed dates through the one helper; names the file and line.

Every `new QDateEdit(...)` / `new QDateTimeEdit(...)` assigned to a name must be followed, within the next few
lines, by `acceptWrittenDates(<that name>)`; a class deriving from either calls `acceptWrittenDates(this)`.
"""
import pathlib
import re
import sys

NEW_BOX = re.compile(r"^\s*(?:auto\s*\*\s*)?([\w>.-]+)\s*=\s*new\s+(?:QDateEdit|QDateTimeEdit)\s*\(")
ANY_NEW_BOX = re.compile(r"new\s+(?:QDateEdit|QDateTimeEdit)\s*\(")
DERIVED = re.compile(r"class\s+(\w+)\s*:\s*public\s+(?:QDateEdit|QDateTimeEdit)\b")
LOOKAHEAD = 8


def check(src: pathlib.Path) -> list[str]:
    faults = []
    derived = set()
    for path in sorted(src.rglob("*.h")):
        derived |= set(DERIVED.findall(path.read_text(encoding="utf-8")))
    for path in sorted(src.rglob("*.cpp")):
        if path.name == "datebox.cpp":
            continue
        lines = path.read_text(encoding="utf-8").splitlines()
        for number, line in enumerate(lines, 1):
            match = NEW_BOX.match(line)
            if not match and ANY_NEW_BOX.search(line):
                faults.append(f"{path}:{number}: a date box not assigned to a name the check can follow")
                continue
            if not match:
                continue
            name = re.escape(match.group(1))
            following = "\n".join(lines[number - 1 : number - 1 + LOOKAHEAD])
            if not re.search(r"acceptWrittenDates\(\s*" + name + r"\s*\)", following):
                faults.append(f"{path}:{number}: {match.group(1)} does not call acceptWrittenDates")
        text = "\n".join(lines)
        for cls in derived:
            if re.search(rf"\b{cls}::{cls}\s*\(", text) and "acceptWrittenDates(this)" not in text:
                faults.append(f"{path}: the constructor of {cls} does not call acceptWrittenDates(this)")
    return faults


if __name__ == "__main__":
    found = check(pathlib.Path(sys.argv[1]))
    for fault in found:
        print(fault)
    sys.exit(1 if found else 0)
