#!/usr/bin/env python3
"""Checks every file git tracks against the repository's declared layout: .editorconfig's rules (UTF-8, LF line
ends, a final newline, no trailing blanks, spaces for indenting, the C++ line length) and, for C++ sources,
that clang-format with .clang-format leaves the file as it is. Prints one line per fault and exits 1 on any.

    tools/check_file_health.py [--root DIR] [--clang-format PROGRAM]
"""
import argparse
import concurrent.futures
import fnmatch
import os
import subprocess
import sys

CPP = ('.h', '.cpp', '.hpp', '.cc', '.cxx', '.hxx')
# Files kept as their producers wrote them: data for tests, not text of ours.
DATA_DIRS = ('tests/members/data/', 'tests/sales/data/', 'tests/platform/data/', 'src/core/data/',
             'tests/sms/fuzz/corpus/')
# Kept with CRLF line ends on purpose (the program writes the file the same way).
CRLF_OK = ('txt/note.txt',)


def tracked_files(root):
    out = subprocess.run(['git', '-C', root, 'ls-files', '-z'], check=True, capture_output=True).stdout
    return [p for p in out.decode('utf-8').split('\0') if p]


def is_binary(data):
    return b'\0' in data[:8192]


def max_line_length(path):
    return 150 if path.endswith(CPP) else None


def check_text(path, data, faults):
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError as e:
        faults.append(f'{path}: not UTF-8 ({e.reason} at byte {e.start})')
        return
    if not text:
        return
    crlf_ok = path in CRLF_OK
    if '\r\n' in text and not crlf_ok:
        faults.append(f'{path}: CRLF line ends (the rules ask for LF)')
    if not text.endswith('\n'):
        faults.append(f'{path}: no newline at the end')
    trim = not path.endswith('.md')
    tabs = not (os.path.basename(path) == 'Makefile' or path.endswith('.mk') or path.endswith('.tsv'))
    limit = max_line_length(path)
    for number, line in enumerate(text.split('\n'), 1):
        line = line.rstrip('\r') if crlf_ok else line
        if trim and line != line.rstrip(' \t'):
            faults.append(f'{path}:{number}: trailing white space')
        if tabs and '\t' in line[:len(line) - len(line.lstrip(' \t'))]:
            faults.append(f'{path}:{number}: a tab in the indent (the rules ask for spaces)')
        if limit and len(line) > limit:
            faults.append(f'{path}:{number}: {len(line)} columns (at most {limit})')


def format_fault(root, path, program):
    # clang-format prints the file as it would write it; a difference is a fault, named by its first line.
    with open(os.path.join(root, path), 'rb') as f:
        before = f.read()
    after = subprocess.run([program, '--style=file', '--assume-filename=' + path], input=before, cwd=root,
                           check=True, capture_output=True).stdout
    if after == before:
        return None
    old, new = before.split(b'\n'), after.split(b'\n')
    first = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
    return f'{path}:{first + 1}: not as .clang-format lays it out (run {program} -i {path})'


def check_format(root, paths, program, faults):
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        faults.extend(f for f in pool.map(lambda p: format_fault(root, p, program), paths) if f)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument('--clang-format', default='clang-format-14')
    args = parser.parse_args()
    faults = []
    cpp = []
    for path in tracked_files(args.root):
        full = os.path.join(args.root, path)
        if os.path.islink(full) or not os.path.isfile(full) or path.startswith(DATA_DIRS):
            continue
        with open(full, 'rb') as f:
            data = f.read()
        if is_binary(data):
            continue
        check_text(path, data, faults)
        if path.endswith(CPP):
            cpp.append(path)
    check_format(args.root, cpp, args.clang_format, faults)
    for fault in faults:
        print(fault)
    print(f'file health: {len(faults)} faults in {len(cpp)} C++ files and the other tracked text files')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
