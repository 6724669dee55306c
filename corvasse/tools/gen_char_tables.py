#!/usr/bin/python3
"""Generates the character-type and case/bracket tables of the text rules.

Inputs:
  * the general categories of Unicode 8.0 from the npm package unicode-8.0.0
    (General_Category/<Name>/code-points.js);
  * the simple case mappings of a UnicodeData.txt (Debian's unicode-data);
    a mapping is kept only when both ends are assigned in 8.0.

Outputs (both committed; the build never runs this script):
  * corvasse/textrules/char_tables.inc   the three 65536-entry tables;
  * corvasse/tests/data/ucd8_bmp.txt     the 8.0 category of every assigned BMP
                                         unit, as ranges, for the table tests.

Rerun from the repository root:
  mkdir -p /tmp/ucd && (cd /tmp/ucd && npm install unicode-8.0.0)
  /usr/bin/python3 corvasse/tools/gen_char_tables.py \
      /tmp/ucd/node_modules/unicode-8.0.0 /usr/share/unicode/UnicodeData.txt
"""

import gzip
import json
import os
import sys

# Leaf general categories: package folder name -> two-letter code.
CATEGORIES = {
    "Uppercase_Letter": "Lu", "Lowercase_Letter": "Ll", "Titlecase_Letter": "Lt",
    "Modifier_Letter": "Lm", "Other_Letter": "Lo",
    "Nonspacing_Mark": "Mn", "Spacing_Mark": "Mc", "Enclosing_Mark": "Me",
    "Decimal_Number": "Nd", "Letter_Number": "Nl", "Other_Number": "No",
    "Connector_Punctuation": "Pc", "Dash_Punctuation": "Pd", "Open_Punctuation": "Ps",
    "Close_Punctuation": "Pe", "Initial_Punctuation": "Pi", "Final_Punctuation": "Pf",
    "Other_Punctuation": "Po",
    "Math_Symbol": "Sm", "Currency_Symbol": "Sc", "Modifier_Symbol": "Sk",
    "Other_Symbol": "So",
    "Space_Separator": "Zs", "Line_Separator": "Zl", "Paragraph_Separator": "Zp",
    "Control": "Cc", "Format": "Cf", "Surrogate": "Cs", "Private_Use": "Co",
    "Unassigned": "Cn",
}

# Opening member first; each maps to the other in the two folding tables.
SYMBOL_PAIRS = [
    (0x0028, 0x0029), (0x003C, 0x003E), (0x005B, 0x005D), (0x007B, 0x007D),
    (0x00AB, 0x00BB), (0x0F3A, 0x0F3B), (0x0F3C, 0x0F3D), (0x169B, 0x169C),
    (0x2018, 0x2019), (0x201C, 0x201D), (0x2039, 0x203A), (0x203F, 0x2040),
    (0x2045, 0x2046), (0x207D, 0x207E), (0x208D, 0x208E), (0x2329, 0x232A),
    (0x2768, 0x2769), (0x276A, 0x276B), (0x276C, 0x276D), (0x276E, 0x276F),
    (0x2770, 0x2771), (0x2772, 0x2773), (0x2774, 0x2775), (0x27C5, 0x27C6),
    (0x27E6, 0x27E7), (0x27E8, 0x27E9), (0x27EA, 0x27EB), (0x27EC, 0x27ED),
    (0x2983, 0x2984), (0x2985, 0x2986), (0x2987, 0x2988), (0x2989, 0x298A),
    (0x298B, 0x298C), (0x298D, 0x298E), (0x298F, 0x2990), (0x2991, 0x2992),
    (0x2993, 0x2994), (0x2995, 0x2996), (0x2997, 0x2998), (0x29D8, 0x29D9),
    (0x29DA, 0x29DB), (0x29FC, 0x29FD), (0x3008, 0x3009), (0x300A, 0x300B),
    (0x300C, 0x300D), (0x300E, 0x300F), (0x3010, 0x3011), (0x3014, 0x3015),
    (0x3016, 0x3017), (0x3018, 0x3019), (0x301A, 0x301B), (0xA9C1, 0xA9C2),
    (0xFD3E, 0xFD3F), (0xFE17, 0xFE18), (0xFE35, 0xFE36), (0xFE37, 0xFE38),
    (0xFE39, 0xFE3A), (0xFE3B, 0xFE3C), (0xFE3D, 0xFE3E), (0xFE3F, 0xFE40),
    (0xFE41, 0xFE42), (0xFE43, 0xFE44), (0xFE47, 0xFE48), (0xFE59, 0xFE5A),
    (0xFE5B, 0xFE5C), (0xFE5D, 0xFE5E), (0xFF08, 0xFF09), (0xFF3B, 0xFF3D),
    (0xFF5B, 0xFF5D), (0xFF5F, 0xFF60), (0xFF62, 0xFF63),
]

SINGLE_RANGES = [(0x0E00, 0x0E7F), (0x3040, 0x30FF), (0x4E00, 0x9FA5)]
SPACE_CONTROLS = [0x0000, 0x0009, 0x000A, 0x000B, 0x000D]
ASCII_SYMBOLS = (list(range(0x21, 0x30)) + list(range(0x3A, 0x41)) +
                 list(range(0x5B, 0x61)) + [0x7B, 0x7D, 0x7E])

NONE, SINGLE, LETTER, SYMBOL, SPACE, DIGIT = range(6)


def parse_code_points(text, path):
    """Reads a code-points.js module without running it: either a plain
    array literal or a gzipped JSON array given as a byte array."""
    prefix = "module.exports="
    if not text.startswith(prefix):
        sys.exit("unexpected layout of " + path)
    body = text[len(prefix):].rstrip(";")
    if body.startswith("["):
        return json.loads(body)
    packed = "JSON.parse(require('zlib').gunzipSync(Buffer.from("
    if not body.startswith(packed) or not body.endswith(")))"):
        sys.exit("unexpected layout of " + path)
    raw = bytes(json.loads(body[len(packed):-3]))
    return json.loads(gzip.decompress(raw).decode("utf-8"))


def load_categories(pkg):
    cat = [None] * 0x10000
    for folder, code in CATEGORIES.items():
        path = os.path.join(pkg, "General_Category", folder, "code-points.js")
        with open(path, encoding="utf-8") as f:
            text = f.read().strip()
        for cp in parse_code_points(text, path):
            if cp < 0x10000:
                if cat[cp] is not None:
                    sys.exit("U+%04X is in two categories" % cp)
                cat[cp] = code
    missing = [i for i, c in enumerate(cat) if c is None]
    if missing:
        sys.exit("U+%04X has no category" % missing[0])
    return cat


def load_case_mappings(path, cat):
    lower, upper = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            cp = int(fields[0], 16)
            if cp >= 0x10000 or cat[cp] == "Cn":
                continue
            for field, out in ((fields[13], lower), (fields[12], upper)):
                if not field:
                    continue
                to = int(field, 16)
                if to < 0x10000 and cat[to] != "Cn" and to != cp:
                    out[cp] = to
    return lower, upper


def char_types(cat):
    types = [LETTER] * 0x10000
    singles = set()
    for lo, hi in SINGLE_RANGES:
        singles.update(range(lo, hi + 1))
    for cp in range(0x10000):
        if cp == 0xFFFF:
            types[cp] = NONE
        elif cp in singles:
            types[cp] = SINGLE
        elif cp in SPACE_CONTROLS or cat[cp] == "Zs":
            types[cp] = SPACE
        elif cat[cp] == "Nd":
            types[cp] = DIGIT
        elif (cp in ASCII_SYMBOLS if cp < 0x80 else cat[cp].startswith("P")):
            types[cp] = SYMBOL
    return types


def emit_array(out, ctype, name, values, fmt):
    out.write("const %s %s[65536] = {\n" % (ctype, name))
    for row in range(0, 0x10000, 16):
        out.write("    " + ",".join(fmt % v for v in values[row:row + 16]) + ",\n")
    out.write("};\n\n")


def emit_fixture(path, cat):
    with open(path, "w", encoding="ascii") as out:
        out.write("# General category of every assigned BMP code unit in Unicode 8.0,\n")
        out.write("# as inclusive hexadecimal ranges. Generated by gen_char_tables.py.\n")
        start = 0
        for cp in range(1, 0x10001):
            if cp == 0x10000 or cat[cp] != cat[start]:
                if cat[start] != "Cn":
                    out.write("%04X %04X %s\n" % (start, cp - 1, cat[start]))
                start = cp


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_char_tables.py <unicode-8.0.0 package> <UnicodeData.txt>")
    pkg, unicode_data = sys.argv[1], sys.argv[2]
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    cat = load_categories(pkg)
    lower_map, upper_map = load_case_mappings(unicode_data, cat)
    types = char_types(cat)

    lower = list(range(0x10000))
    upper = list(range(0x10000))
    for cp, to in lower_map.items():
        lower[cp] = to
    for cp, to in upper_map.items():
        upper[cp] = to
    for op, cl in SYMBOL_PAIRS:
        if types[op] != SYMBOL or types[cl] != SYMBOL:
            sys.exit("pair U+%04X/U+%04X is not of type symbol" % (op, cl))
        lower[op] = cl
        upper[cl] = op

    counts = [types.count(t) for t in range(6)]
    print("types:", counts)
    print("case mappings: lower %d, upper %d; pairs %d" %
          (len(lower_map), len(upper_map), len(SYMBOL_PAIRS)))
    print("differing entries: lower %d, upper %d" %
          (sum(lower[i] != i for i in range(0x10000)),
           sum(upper[i] != i for i in range(0x10000))))

    inc = os.path.join(root, "corvasse", "textrules", "char_tables.inc")
    with open(inc, "w", encoding="ascii") as out:
        out.write("// Generated by corvasse/tools/gen_char_tables.py from the Unicode 8.0\n")
        out.write("// general categories and simple case mappings. Do not edit.\n\n")
        emit_array(out, "uint16_t", "CharTypeTable", types, "%d")
        emit_array(out, "char16_t", "LowerCloseTable", lower, "0x%04X")
        emit_array(out, "char16_t", "UpperOpenTable", upper, "0x%04X")
    fixture_dir = os.path.join(root, "corvasse", "tests", "data")
    os.makedirs(fixture_dir, exist_ok=True)
    emit_fixture(os.path.join(fixture_dir, "ucd8_bmp.txt"), cat)


if __name__ == "__main__":
    main()
