#!/usr/bin/python3
"""Writes src/core/data/pinyin_phrases.txt: the phrases whose pinyin initials the program must know.

Source: the phrase dictionary of Debian's pinyin-database package (/usr/share/pinyin-database/main.db, about
800 000 phrases with the initial and final of every syllable). The program compiles the committed output in as a
resource and never needs the package.

The program reads a text by forward longest match over this list and takes every character not covered by a phrase
from ICU's "Han-Latin; Latin-ASCII" transliterator, one character at a time. A character matters only where some
phrase reads it with another initial than ICU does (长, 行, 重, 乐 ... about two hundred); the list keeps every
phrase that holds such a character, whatever its reading, so that a phrase like 快乐 still wins over 乐工 in
快乐工厂 as it would in the whole dictionary. Phrases without such a character read the same through ICU and are
left out. ICU's letters come from `uconv` (Debian's icu-devtools, the same ICU the program links).

Where the dictionary has one phrase with several readings, the most frequent one wins (ties: see choose()). The few
readings the dictionary gets wrong for shop words are mended in tools/pinyin_phrase_fixes.txt.

Usage: tools/gen_pinyin_phrases.py [database] [output]
"""
import pathlib
import sqlite3
import subprocess
import sys
import unicodedata

ROOT = pathlib.Path(__file__).resolve().parent.parent
DB = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path("/usr/share/pinyin-database/main.db")
OUT = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "src" / "core" / "data" / "pinyin_phrases.txt"
SURNAMES = ROOT / "src" / "core" / "data" / "pinyin_surnames.txt"
FIXES = ROOT / "tools" / "pinyin_phrase_fixes.txt"

# Initial ids of the database, in its order (0: a syllable without initial).
INITIALS = ["", "b", "c", "ch", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "q", "r", "s", "sh", "t", "w",
            "x", "y", "z", "zh"]
# Final ids of the syllables without initial: a, ai, an, ang, ao / e, ei, en, eng, er / o, ou.
FINALS_A = {24, 25, 26, 27, 28}
FINALS_E = {29, 30, 31, 32, 33}
FINALS_O = {44, 46}


def letter(initial, final):
    if initial:
        return INITIALS[initial][0]
    if final in FINALS_A:
        return "a"
    if final in FINALS_E:
        return "e"
    if final in FINALS_O:
        return "o"
    return None


def is_han(ch):
    return unicodedata.name(ch, "").startswith("CJK ")


def load_phrases(conn):
    best = {}
    for t in range(1, 16):
        cols = ",".join(f"s{i},y{i}" for i in range(t + 1))
        for row in conn.execute(f"select phrase, freq, {cols} from py_phrase_{t}"):
            phrase, freq = row[0], row[1] or 0
            if len(phrase) != t + 1 or not all(is_han(ch) for ch in phrase):
                continue
            letters = [letter(row[2 + 2 * i], row[3 + 2 * i]) for i in range(t + 1)]
            if None in letters:
                continue
            letters = "".join(letters)
            top = best.get(phrase)
            if top is None or top[0] < freq:
                best[phrase] = (freq, {letters})
            elif top[0] == freq:
                top[1].add(letters)
    return best


def choose(best, singles):
    """One reading per phrase. The dictionary lists some phrases once for every reading of a character, all with the
    same frequency; such a tie goes to the reading whose characters are the more frequent on their own (长 chang,
    万 wan), and a tie that remains leaves the phrase out."""
    chosen = {}
    for phrase, (freq, candidates) in best.items():
        if len(candidates) == 1:
            chosen[phrase] = next(iter(candidates))
            continue
        scored = sorted(((sum(singles.get((ch, x), 0) for ch, x in zip(phrase, l)), l) for l in candidates),
                        reverse=True)
        if scored[0][0] > scored[1][0]:
            chosen[phrase] = scored[0][1]
    return chosen


def load_fixes():
    fixes = {}
    for line in FIXES.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        phrase, letters = line.split()
        if len(phrase) != len(letters):
            sys.exit(f"fixes: {line!r} needs one letter per character")
        fixes[phrase] = letters
    return fixes


def single_readings(conn):
    """The initials each character takes on its own, and the highest frequency of each (character, initial)."""
    readings, freqs = {}, {}
    for phrase, freq, s, y in conn.execute("select phrase, freq, s0, y0 from py_phrase_0"):
        l = letter(s, y)
        if l:
            readings.setdefault(phrase, set()).add(l)
            freqs[(phrase, l)] = max(freqs.get((phrase, l), 0), freq or 0)
    return readings, freqs


def icu_letters(chars):
    chars = sorted(chars)
    out = subprocess.run(["uconv", "-x", "Han-Latin; Latin-ASCII"], input="\n".join(chars) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")
    result = {}
    for ch, text in zip(chars, out):
        first = next((c for c in text.lower() if "a" <= c <= "z"), None)
        result[ch] = first
    return result


def read(text, kept, longest, icu):
    """The program's reading: forward longest match, ICU for the rest."""
    out = []
    i = 0
    while i < len(text):
        for n in range(min(longest.get(text[i], 0), len(text) - i), 1, -1):
            letters = kept.get(text[i:i + n])
            if letters:
                out.append(letters)
                i += n
                break
        else:
            out.append(icu.get(text[i]) or "")
            i += 1
    return "".join(out)


def check_surnames(readings, icu):
    for line in SURNAMES.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, *syllables = line.split()
        if len(name) != len(syllables):
            sys.exit(f"surname list: {line!r} needs one syllable per character")
        for ch, syl in zip(name, syllables):
            if syl[0] not in readings.get(ch, set()) | {icu.get(ch)}:
                # Some surname readings are used for the surname alone; worth a look, not an error.
                print(f"note: surname reading {ch} {syl} is not in the dictionary", file=sys.stderr)


def main():
    conn = sqlite3.connect(f"file:{DB}?mode=ro", uri=True)
    readings, singles = single_readings(conn)
    phrases = choose(load_phrases(conn), singles)
    phrases.update(load_fixes())
    icu = icu_letters({ch for p in phrases for ch in p} | set(readings))
    check_surnames(readings, icu)

    sensitive = {ch for p, l in phrases.items() for ch, x in zip(p, l) if icu.get(ch) != x}
    kept = {p: l for p, l in phrases.items() if any(ch in sensitive for ch in p)}
    longest = {}
    for p in kept:
        longest[p[0]] = max(longest.get(p[0], 0), len(p))

    # Proof of the claim above: every dictionary phrase reads as the dictionary says.
    wrong = [p for p, l in phrases.items() if read(p, kept, longest, icu) != l]
    if wrong:
        sys.exit(f"{len(wrong)} phrases read wrong, e.g. {wrong[:5]}")

    lines = ["# Generated by tools/gen_pinyin_phrases.py from the pinyin-database phrase dictionary; do not edit.",
             "# phrase<TAB>initials, for the phrases that hold a character read with several initials."]
    lines += [f"{p}\t{kept[p]}" for p in sorted(kept)]
    OUT.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(phrases)} phrases read, {len(sensitive)} characters matter, {len(kept)} phrases kept; wrote {OUT}")


if __name__ == "__main__":
    main()
