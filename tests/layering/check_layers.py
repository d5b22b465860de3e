#!/usr/bin/env python3
"""Fails when a source file includes, or a CMake target links, a layer above its own; names the file and line.

The layers are those of docs/ARCHITECTURE.md ("Layers"), lowest first:
  rules:   platform < core < members < sales < records, and sms on core (records uses sms too)
  windows: platform/report < core/ui < sms/ui < members/ui < sales/ui < records/ui < app
A window layer stands on its own rules and on everything below it; a rules layer never reaches a window layer,
and platform/report counts as a window layer because its library links Widgets.

Every include form is read: "quoted" (resolved against the including file's folder first, as the compiler
does, then against src/), <angle brackets> and relative paths ("../sales/x.h"), from every C and C++ source
and header (.h, .hpp, .cpp, ...); an include that names no file of the tree (<QString>, a generated .moc) is not
the check's business. Every file of src/ lies in a layer: a folder of no layer would bridge layers unchecked.

Targets are declared in the CMake files of src/ (the project's library functions, add_library/add_executable);
their link lists are read from every CMake file of the project (the root CMakeLists.txt, cmake/, tests/, ...),
with ${variables} set in them expanded and generator expressions ($<BUILD_INTERFACE:hy_sales>) read through. A
rules layer links only Qt modules that draw nothing.
"""
import os
import pathlib
import re
import sys

# What each layer may include and link, itself included.
BELOW = {}
BELOW["platform"] = {"platform"}
BELOW["platform/report"] = BELOW["platform"] | {"platform/report"}
BELOW["core"] = BELOW["platform"] | {"core"}
BELOW["sms"] = BELOW["core"] | {"sms"}
BELOW["members"] = BELOW["core"] | {"members"}
BELOW["sales"] = BELOW["members"] | {"sales"}
BELOW["records"] = BELOW["sales"] | BELOW["sms"] | {"records"}
BELOW["core/ui"] = BELOW["core"] | BELOW["platform/report"] | {"core/ui"}
BELOW["sms/ui"] = BELOW["core/ui"] | BELOW["sms"] | {"sms/ui"}
BELOW["members/ui"] = BELOW["sms/ui"] | BELOW["members"] | {"members/ui"}
BELOW["sales/ui"] = BELOW["members/ui"] | BELOW["sales"] | {"sales/ui"}
BELOW["records/ui"] = BELOW["sales/ui"] | BELOW["records"] | {"records/ui"}
BELOW["app"] = set(BELOW) | {"app"}

RULES = {"platform", "core", "members", "sales", "records", "sms"}
# The Qt modules a rules layer may link; every other one (Gui, Widgets, PrintSupport, Svg, ...) draws or pulls
# in what draws.
RULES_QT_MODULES = {"Core", "Sql", "Network", "Concurrent", "SerialPort", "Xml", "Test"}
QT_MODULE = re.compile(r"^Qt6?::(\w+)$")
SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".c", ".cc", ".cpp", ".cxx"}
# A name in a link argument: a target, or a namespaced one such as Qt6::Svg.
LINK_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.+-]*(?:::[A-Za-z0-9_]+)?")
VARIABLE = re.compile(r"\$\{([A-Za-z0-9_]+)\}")
# Targets whose layer is not the folder of the CMake file that declares them.
TARGET_LAYERS = {"hy_report": "platform/report"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.MULTILINE)
COMMAND = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(([^()]*)\)", re.DOTALL)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"}


def layer(path):
    """The layer of a path relative to src/ ("sales/ui/xs_xs_frm.h" -> "sales/ui"), or None outside them."""
    parts = path.split("/")
    if len(parts) < 2 or parts[0] == "..":
        return None
    if parts[0] == "app":
        return "app"
    if parts[0] == "platform" and parts[1] == "report":
        return "platform/report"
    if parts[0] in RULES:
        return parts[0] + "/ui" if parts[1] == "ui" else parts[0]
    return None


def resolve(src, file, quote, name):
    """The included file relative to src/, as the compiler finds it (src/ is on every include path)."""
    candidates = []
    if quote == '"':
        candidates.append(os.path.normpath(os.path.join(os.path.dirname(file), name)))
    candidates.append(os.path.normpath(os.path.join(src, name)))
    for candidate in candidates:
        if os.path.isfile(candidate):
            relative = os.path.relpath(candidate, src)
            return None if relative.startswith("..") else relative.replace(os.sep, "/")
    return None


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def include_faults(src):
    faults = []
    for file in sorted(pathlib.Path(src).rglob("*")):
        if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
            continue
        own = layer(file.relative_to(src).as_posix())
        if own is None:
            faults.append(f"{file.as_posix()}:1: lies in no layer of docs/ARCHITECTURE.md, so its includes "
                          f"would bridge layers unchecked")
            continue
        text = file.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            quote, name = match.group(1), match.group(2).strip()
            target_path = resolve(str(src), str(file), quote, name)
            target = layer(target_path) if target_path else None
            if target is not None and target not in BELOW[own]:
                shown = f'"{name}"' if quote == '"' else f"<{name}>"
                faults.append(f"{file.as_posix()}:{line_of(text, match.start())}: {own} includes {shown}, "
                              f"which is {target_path} in {target}, a layer above it")
    return faults


def strip_comments(text):
    """CMake text with its # comments blanked (line numbers kept); quoted strings keep their #."""
    out = []
    for line in text.split("\n"):
        quoted = False
        for i, ch in enumerate(line):
            if ch == '"':
                quoted = not quoted
            elif ch == "#" and not quoted:
                line = line[:i]
                break
        out.append(line)
    return "\n".join(out)


def project_cmake_files(src):
    """The CMake files of the project around src/ (src/'s own included), build folders left out."""
    root = pathlib.Path(src).resolve().parent
    files = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build"))
                         and not (pathlib.Path(folder) / d / "CMakeCache.txt").exists())
        files += [pathlib.Path(folder) / n for n in sorted(names) if n == "CMakeLists.txt" or n.endswith(".cmake")]
    return files


def cmake_variables(texts):
    """Every variable set or appended to in the CMake texts: name -> its values (all of them, any scope)."""
    values = {}
    for text in texts:
        for match in COMMAND.finditer(text):
            command, args = match.group(1).lower(), match.group(2).replace(";", " ").replace('"', " ").split()
            if command == "set" and args:
                values.setdefault(args[0], []).extend(a for a in args[1:] if a not in {"CACHE", "PARENT_SCOPE"})
            elif command == "list" and len(args) >= 2 and args[0].upper() in {"APPEND", "PREPEND", "INSERT"}:
                values.setdefault(args[1], []).extend(args[2:])
    return values


def link_names(argument, variables, depth=0):
    """The names a link argument may stand for: variables expanded, generator expressions read through."""
    if depth > 8:
        return []
    names = []
    for match in VARIABLE.finditer(argument):
        for value in variables.get(match.group(1), []):
            names += link_names(value, variables, depth + 1)
    names += LINK_NAME.findall(VARIABLE.sub(" ", argument))
    return names


# Where each target of src/ is declared (filled by cmake_targets).
DECLARED = {}


def cmake_targets(src):
    """Every target declared in src/'s CMake files with its layer, and every link of one of them made anywhere in
    the project: (targets, [(target, link, file, line)])."""
    src = pathlib.Path(src)
    files = project_cmake_files(src)
    texts = {file: strip_comments(file.read_text(encoding="utf-8", errors="replace")) for file in files}
    variables = cmake_variables(texts.values())
    targets = {}
    links = []
    DECLARED.clear()
    for file, text in texts.items():
        inside = file.resolve().is_relative_to(src.resolve())
        folder = file.resolve().parent.relative_to(src.resolve()).as_posix() if inside else None
        folder_layer = layer(folder + "/x") if inside and folder != "." else None
        for match in COMMAND.finditer(text):
            command, args = match.group(1).lower(), match.group(2).split()
            if not args:
                continue
            where = (file.as_posix(), line_of(text, match.start()))
            name = args[0]
            if not inside:
                if command == "target_link_libraries":
                    links += [(name, found, *where) for link in args[1:] if link not in LINK_KEYWORDS
                              for found in link_names(link, variables)]
                continue
            if command in {"huiyuan_rules_library", "huiyuan_ui_library", "add_library", "add_executable",
                           "huiyuan_program_module"}:
                DECLARED.setdefault(name, where)
            if command in {"huiyuan_rules_library", "huiyuan_ui_library"}:
                targets[name] = TARGET_LAYERS.get(name, folder_layer)
                links += [(name, found, *where) for link in args[2:] for found in link_names(link, variables)]
                if command == "huiyuan_ui_library":
                    links.append((name, "Qt6::Widgets", *where))
            elif command in {"add_library", "add_executable"}:
                targets[name] = TARGET_LAYERS.get(name, folder_layer)
            elif command == "huiyuan_program_module" and len(args) >= 5:
                # A module is built from one source; its layer is that source's.
                targets[name] = layer(os.path.normpath(os.path.join(folder, args[2])).replace(os.sep, "/"))
                links += [(name, found, *where) for link in args[5:] for found in link_names(link, variables)]
            elif command == "target_link_libraries":
                links += [(name, found, *where) for link in args[1:] if link not in LINK_KEYWORDS
                          for found in link_names(link, variables)]
    return targets, links


def link_faults(src):
    targets, links = cmake_targets(src)
    faults = [f"{file}:{line}: {name} is declared in no layer of docs/ARCHITECTURE.md, so its links would bridge "
              f"layers unchecked" for name, (file, line) in sorted(DECLARED.items()) if targets.get(name) is None]
    for name, link, file, line in links:
        own = targets.get(name)
        if own is None:
            continue
        module = QT_MODULE.match(link)
        if link in targets and targets[link] is not None and targets[link] not in BELOW[own]:
            faults.append(f"{file}:{line}: {name} ({own}) links {link} ({targets[link]}), a layer above it")
        elif own in RULES and module and module.group(1) not in RULES_QT_MODULES:
            faults.append(f"{file}:{line}: {name} ({own}) links {link}, but a rules layer draws nothing")
    return faults


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = include_faults(src) + link_faults(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} include(s) or link(s) reach a layer above their own")
        return 1
    print("layering: every include and every link stays within its layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
