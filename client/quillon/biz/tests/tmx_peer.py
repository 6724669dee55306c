#!/usr/bin/python3
"""Checks a TMX file as readers of other makers do: xmllint validates it
against the TMX 1.4 DTD, then translate-toolkit reads its units. Prints
one JSON line per unit, [source, target], and exits 1 with xmllint's
words when the file is not valid.

  tmx_peer.py DTD FILE
"""
import json
import subprocess
import sys

from translate.storage import tmx


def main():
    dtd, path = sys.argv[1], sys.argv[2]
    check = subprocess.run(["xmllint", "--noout", "--dtdvalid", dtd, path],
                           capture_output=True, text=True)
    if check.returncode != 0:
        sys.stdout.write("invalid: " + check.stderr)
        return 1
    for unit in tmx.tmxfile.parsefile(path).units:
        print(json.dumps([unit.source, unit.target], ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
