"""Reads a YAML file with PyYAML and compares it with a JSON file of the
values it must hold: yaml_peer.py FILE.yaml FILE.json

Kinds must match exactly (a text is no number, an integer no float) and map
keys must come in the same order. Exits 0 when all match; else prints the
first difference and exits 1.
"""
import json
import sys

import yaml


def same(got, want, path):
    if type(got) is not type(want):
        return f"{path}: {type(got).__name__} {got!r}, expected {type(want).__name__} {want!r}"
    if isinstance(want, dict):
        if list(got) != list(want):
            return f"{path}: keys {list(got)!r}, expected {list(want)!r}"
        for key in want:
            diff = same(got[key], want[key], f"{path}/{key}")
            if diff:
                return diff
        return None
    if isinstance(want, list):
        if len(got) != len(want):
            return f"{path}: {len(got)} items, expected {len(want)}"
        for i, (g, w) in enumerate(zip(got, want)):
            diff = same(g, w, f"{path}[{i}]")
            if diff:
                return diff
        return None
    return None if got == want else f"{path}: {got!r}, expected {want!r}"


with open(sys.argv[1], "rb") as f:
    raw = f.read()
if not raw.startswith(b"\xef\xbb\xbf"):
    print("no UTF-8 byte-order mark")
    sys.exit(1)
got = yaml.safe_load(raw)
with open(sys.argv[2], encoding="utf-8") as f:
    want = json.load(f)
diff = same(got, want, "")
if diff:
    print(diff)
    sys.exit(1)
