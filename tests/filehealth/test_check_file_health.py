#!/usr/bin/env python3
"""The file-health check fails on each fault it is there to catch: in a throw-away git repository holding the
project's .clang-format and .editorconfig and one sound C++ file, each row of the table breaks one rule in a fresh
copy, and the check must exit 1 and name the file and the fault; the sound copy must pass.

    test_check_file_health.py SOURCE_ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

SOUND = (
    '#include "core/money.h"\n'
    '\n'
    'namespace hy {\n'
    '\n'
    'int twice(int value)\n'
    '{\n'
    '    return value * 2;\n'
    '}\n'
    '\n'
    '} // namespace hy\n'
)

# name, file, its content, what the check must print about it
CASES = [
    ('a line the format would wrap', 'src/wide.cpp',
     SOUND.replace('return value * 2;', 'return value * 2 + ' + ' + '.join(['value'] * 30) + ';'),
     'not as .clang-format lays it out'),
    ('a brace the format puts elsewhere', 'src/brace.cpp', SOUND.replace('int twice(int value)\n{', 'int twice(int value) {'),
     'not as .clang-format lays it out'),
    ('a comment past 150 columns', 'src/comment.cpp', SOUND.replace('namespace hy {\n', 'namespace hy {\n// ' + 'x' * 150 + '\n'),
     'columns (at most 150)'),
    ('trailing blanks', 'scripts/tool.sh', 'echo hello   \n', 'trailing white space'),
    ('a tab in the indent', 'tools/tool.py', 'if True:\n\tprint(1)\n', 'a tab in the indent'),
    ('no final newline', 'docs/note.txt', 'no newline', 'no newline at the end'),
    ('CRLF line ends', 'docs/crlf.txt', 'one\r\ntwo\r\n', 'CRLF line ends'),
    ('not UTF-8', 'docs/latin1.txt', '\xe9t\xe9\n'.encode('latin-1'), 'not UTF-8'),
]


def make_repo(source_root, work):
    subprocess.run(['git', 'init', '-q', work], check=True)
    for name in ('.clang-format', '.editorconfig'):
        shutil.copy(os.path.join(source_root, name), work)
    os.makedirs(os.path.join(work, 'src'))
    with open(os.path.join(work, 'src', 'sound.cpp'), 'w', encoding='utf-8') as f:
        f.write(SOUND)


def run_check(source_root, work):
    check = os.path.join(source_root, 'tools', 'check_file_health.py')
    subprocess.run(['git', '-C', work, 'add', '-A'], check=True)
    return subprocess.run([sys.executable, check, '--root', work], capture_output=True, text=True)


def main():
    source_root = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        sound = os.path.join(tmp, 'sound')
        make_repo(source_root, sound)
        result = run_check(source_root, sound)
        if result.returncode != 0:
            failures.append('the sound tree fails: ' + result.stdout)
        for i, (name, path, content, expected) in enumerate(CASES):
            work = os.path.join(tmp, f'case{i}')
            make_repo(source_root, work)
            full = os.path.join(work, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'wb') as f:
                f.write(content if isinstance(content, bytes) else content.encode('utf-8'))
            result = run_check(source_root, work)
            named = [line for line in result.stdout.splitlines() if line.startswith(path + ':') and expected in line]
            if result.returncode != 1 or not named:
                failures.append(f'{name}: exit {result.returncode}, output:\n{result.stdout}{result.stderr}')
    for failure in failures:
        print('FAIL', failure)
    print(f'{len(CASES) + 1 - len(failures)} passed, {len(failures)} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
