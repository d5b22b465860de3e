#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, and names the file and the include.

Rules libraries, lowest first: platform < core < members < sales < records; sms stands on core alone.
Every ui/ folder is above every rules library; src/core/ui stands on core and platform only (it is the ground
floor the other windows use). src/app is above everything and nothing includes it.
"""
import pathlib
import re
import sys

RULES_BELOW = {
    "platform": {"platform"},
    "core": {"platform", "core"},
    "members": {"platform", "core", "members"},
    "sales": {"platform", "core", "members", "sales"},
    "records": {"platform", "core", "members", "sales", "records"},
    "sms": {"platform", "core", "sms"},
}
UI_OF_SUBSYSTEMS = {"members/ui", "sales/ui", "records/ui", "sms/ui"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer(path):
    """The layer of a path relative to src/ ("sales/ui/xs_xs_frm.h" -> "sales/ui"), or None."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "app":
        return "app"
    if parts[0] in RULES_BELOW:
        return parts[0] + "/ui" if parts[1] == "ui" else parts[0]
    return None


def allowed(own, target):
    if own == "app":
        return True
    if target == "app":
        return False
    if own == "core/ui":
        return target in {"platform", "core", "core/ui"}
    if own in UI_OF_SUBSYSTEMS:
        return True  # the windows form one layer above all rules
    return target in RULES_BELOW[own]


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in {".h", ".cpp"}:
            continue
        own = layer(file.relative_to(src).as_posix())
        if own is None:
            continue
        text = file.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = layer(match.group(1))
            if target is not None and not allowed(own, target):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{file.as_posix()}:{line}: {own} includes \"{match.group(1)}\" ({target} is above it)")
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} include(s) reach a layer above their file's own")
        return 1
    print("layering: every include stays within its file's layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
