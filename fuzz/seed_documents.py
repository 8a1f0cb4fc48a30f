#!/usr/bin/env python3
"""Writes the documents the tests hold as raw string literals into a corpus folder, one file each:
seeds for the document fuzzers. Usage: seed_documents.py TESTS_DIR OUT_DIR"""
import hashlib
import pathlib
import re
import sys

RAW = re.compile(r'R"([^(\s]{0,16})\((.*?)\)\1"', re.S)
# Runs of adjacent plain literals ("# Songs\n" "## a\n" ...), as one text.
LITERAL = r'"(?:[^"\\\n]|\\.)*"'
PLAIN = re.compile(rf"(?<![R\w]){LITERAL}(?:\s*{LITERAL})*")
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "r": "\r", "0": "\0"}


def plain_texts(code):
    for run in PLAIN.finditer(code):
        parts = re.findall(LITERAL, run.group(0))
        body = "".join(part[1:-1] for part in parts)
        yield re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


def texts(code):
    for match in RAW.finditer(code):
        yield match.group(2)
    yield from plain_texts(code)


def main():
    tests, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    count = 0
    for source in sorted(tests.rglob("*.cpp")):
        for text in texts(source.read_text(errors="replace")):
            # Documents: a section heading or a directive, not JSON or command output.
            if len(text) < 16 or not re.search(r"^(# |## |@)", text, re.M):
                continue
            name = hashlib.sha1(text.encode()).hexdigest()[:16]
            (out / f"test-{name}.track").write_text(text)
            count += 1
    print(count)


if __name__ == "__main__":
    main()
