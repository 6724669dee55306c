#!/usr/bin/python3
"""Reads the files that write_report_tool writes with readers of other makers
and compares every cell with the table the tool was given.

  readback_test.py xls | xls_large | libreoffice | xlsx | html | tab_text

xls:        xlrd reads the workbook; the container and the records are walked
            as well: every string that CONTINUE splits is split between
            characters, each part after a fresh option byte, no header is
            split, EXTSST points at its strings, the sheet's offset is right.
xls_large:  a workbook whose allocation table needs extension sectors.
libreoffice the same workbook as xls, converted to CSV by LibreOffice.
xlsx:       openpyxl and xlrd 1.2 (Debian 12's, which still reads .xlsx).
html:       Python's html.parser.
tab_text:   Python's csv reader, tab-separated.
"""
import csv
import html.parser
import io
import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

import openpyxl
import xlrd
import xlrd.compdoc

TOOL = os.environ["TS_WRITE_REPORT_TOOL"]
MAX_RECORD_DATA = 8224


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


# --- the tables ---------------------------------------------------------

def cjk(rng, n):
    return "".join(chr(rng.randint(0x4E00, 0x9FA5)) for _ in range(n))


def astral(rng, n):
    """Characters beyond the BMP: emoji and CJK extension B, two units each."""
    return "".join(chr(rng.choice((rng.randint(0x1F600, 0x1F64F),
                                   rng.randint(0x20000, 0x2A6D6)))) for _ in range(n))


def ascii_text(rng, n):
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789 .,-_()\"'"
    return "".join(rng.choice(alphabet) for _ in range(n))


def cell(rng, earlier):
    kind = rng.randrange(10)
    if kind == 0:
        return ascii_text(rng, rng.randint(1, 80))
    if kind == 1:
        return ascii_text(rng, rng.randint(0, 20)) + rng.choice("éüßñÅ¿×") + ascii_text(rng, 5)
    if kind == 2:
        return cjk(rng, rng.randint(1, 40))
    if kind == 3:
        return ascii_text(rng, rng.randint(1, 15)) + cjk(rng, rng.randint(1, 15)) + ".docx"
    if kind == 4:
        return cjk(rng, rng.randint(0, 6)) + astral(rng, rng.randint(1, 20))
    if kind == 5:
        return rng.choice(["", "-", "%.2f %%" % (rng.random() * 100), str(rng.randint(0, 10**6))])
    if kind == 6 and earlier:
        return rng.choice(earlier)
    if kind == 7:
        return rng.choice(["a\tb", "two\nlines", "cr\r\nlf", "<b>&amp;</b>", "x > y & 'z'", "合计：",
                           "a_x0041_b", "_x000D_"]) + cjk(rng, 2)
    return ascii_text(rng, rng.randint(1, 12)) + cjk(rng, rng.randint(1, 25))


def big_table():
    """20 400 cells with CJK, Latin-1, ASCII and pairs of surrogates all
    along, so that CONTINUE boundaries fall on every kind of string; two
    cells of 30 000 units each (one mixed, one of surrogate pairs) cross
    several records on their own."""
    rng = random.Random(28107)
    rows, earlier = [["稿件名称", "总字数", "重复字数", "重复率", "术语条数", "语料条数"]], []
    for r in range(3400):
        row = [cell(rng, earlier) for _ in range(6)]
        earlier.extend(row[:2])
        if r == 1200:
            row[1] = ascii_text(rng, 10000) + cjk(rng, 20000)
        if r == 2300:
            row[4] = astral(rng, 15000)
        if r % 500 == 7:
            row = row[:rng.randint(0, 5)]  # ragged and empty rows
        rows.append(row)
    return rows


def large_table():
    """Enough records for more than 109 allocation table sectors."""
    return [["%05d-%d %s" % (r, c, "x" * 14) for c in range(4)] for r in range(65536)]


# --- writing and normalising --------------------------------------------

def write(table, path):
    with tempfile.NamedTemporaryFile("w", suffix=".json", encoding="utf-8", delete=False) as f:
        json.dump(table, f, ensure_ascii=False)
    try:
        done = subprocess.run([TOOL, f.name, path], capture_output=True, text=True, timeout=300)
    finally:
        os.unlink(f.name)
    check(done.returncode == 0, "the tool failed: " + done.stderr)


def rectangular(rows):
    """Rows padded to one width, trailing empty rows dropped: the shape a
    sheet reader gives back."""
    rows = [["" if v is None else v for v in row] for row in rows]
    width = max((len(r) for r in rows), default=0)
    rows = [r + [""] * (width - len(r)) for r in rows]
    while rows and not any(rows[-1]):
        rows.pop()
    return rows


def same(name, got, want):
    check(len(got) == len(want), "%s: %d rows, want %d" % (name, len(got), len(want)))
    for r, (g, w) in enumerate(zip(got, want)):
        if g != w:
            for c in range(max(len(g), len(w))):
                gv = g[c] if c < len(g) else "<none>"
                wv = w[c] if c < len(w) else "<none>"
                if gv != wv:
                    fail("%s: row %d, column %d: %r (%d units), want %r (%d units)" % (
                        name, r + 1, c + 1, gv[:60], len(gv), wv[:60], len(wv)))
            fail("%s: row %d differs" % (name, r + 1))


# --- the binary workbook, walked ----------------------------------------

class Records:
    def __init__(self, stream):
        self.stream = stream

    def at(self, offset):
        kind, size = struct.unpack_from("<HH", self.stream, offset)
        check(size <= MAX_RECORD_DATA, "record 0x%04X at %d: %d bytes" % (kind, offset, size))
        return kind, self.stream[offset + 4:offset + 4 + size], offset + 4 + size

    def substream(self, offset):
        """(offset, type, data) of every record from a BOF to its EOF."""
        out = []
        while True:
            kind, data, after = self.at(offset)
            out.append((offset, kind, data))
            if kind == 0x000A:
                return out, after
            offset = after


def container(path):
    raw = open(path, "rb").read()
    check(len(raw) % 512 == 0, "file of %d bytes, not whole sectors" % len(raw))
    major, shift, cutoff, difat_count = (struct.unpack_from("<H", raw, 0x1A)[0],
                                         struct.unpack_from("<H", raw, 0x1E)[0],
                                         struct.unpack_from("<I", raw, 0x38)[0],
                                         struct.unpack_from("<I", raw, 0x48)[0])
    check((major, shift, cutoff) == (3, 9, 4096), "header %r" % ((major, shift, cutoff),))
    log = io.StringIO()
    doc = xlrd.compdoc.CompDoc(raw, logfile=log)
    stream = doc.get_named_stream("Workbook")
    check(stream is not None, "no Workbook stream")
    check("WARNING" not in log.getvalue(), "xlrd: " + log.getvalue())
    check(len(stream) >= 4096, "a stream of %d bytes belongs in the mini stream" % len(stream))
    return stream, difat_count


def read_sst(records, first):
    """The strings of the SST at index `first` of `records`, the kinds of
    boundary met, the (stream offset, record offset) of every string, and the
    index of the record after the last CONTINUE."""
    offset, kind, data = records[first]
    check(kind == 0x00FC, "no SST")
    total, unique = struct.unpack_from("<II", data, 0)
    ri, pos, strings, starts, kinds = first, 8, [], [], set()

    def next_record():
        nonlocal ri, offset, data, pos
        ri += 1
        offset, kind, data = records[ri]
        check(kind == 0x003C, "record 0x%04X inside the SST" % kind)
        pos = 0

    while len(strings) < unique:
        if pos == len(data):
            if len(data) < MAX_RECORD_DATA:
                kinds.add("header opens a record after a short one")
            next_record()
        check(pos + 3 <= len(data), "string %d: header split" % len(strings))
        units, option = struct.unpack_from("<HB", data, pos)
        check(option in (0, 1), "string %d: option byte 0x%02X" % (len(strings), option))
        starts.append((offset + 4 + pos, 4 + pos))
        pos += 3
        parts, got = [], 0
        while True:
            width = 2 if option else 1
            n = min((len(data) - pos) // width, units - got)
            try:
                parts.append(data[pos:pos + n * width].decode("utf-16-le" if option else "latin-1"))
            except UnicodeDecodeError as e:
                fail("string %d: a part that is not whole characters: %s" % (len(strings), e))
            pos += n * width
            got += n
            if got == units:
                break
            check(pos == len(data), "string %d: a record ends inside a character" % len(strings))
            short = len(data) < MAX_RECORD_DATA
            next_record()
            option = data[0]
            check(option in (0, 1), "string %d: CONTINUE option 0x%02X" % (len(strings), option))
            pos = 1
            if option:
                kinds.add("wide split")
                first_unit = struct.unpack_from("<H", data, 1)[0]
                if short and 0xD800 <= first_unit <= 0xDBFF:
                    kinds.add("surrogate pair kept whole")
            else:
                kinds.add("one-byte split")
        strings.append("".join(parts))
    check(pos == len(data), "bytes after the last string")
    return total, strings, starts, kinds, ri + 1


def check_extsst(records, at, strings, starts):
    offset, kind, data = records[at]
    check(kind == 0x00FF, "no EXTSST after the SST")
    bucket = struct.unpack_from("<H", data, 0)[0]
    check(bucket >= 8, "EXTSST bucket of %d" % bucket)
    entries = [struct.unpack_from("<IHH", data, 2 + 8 * i) for i in range((len(data) - 2) // 8)]
    check(len(entries) == (len(strings) + bucket - 1) // bucket,
          "EXTSST: %d entries for %d strings" % (len(entries), len(strings)))
    for i, (ib, cb, _) in enumerate(entries):
        check((ib, cb) == starts[i * bucket],
              "EXTSST %d: %r, the string is at %r" % (i, (ib, cb), starts[i * bucket]))


def walk(stream, table):
    """Checks the records against the table; returns the boundary kinds."""
    recs = Records(stream)
    globals_, end = recs.substream(0)
    kinds = [k for _, k, _ in globals_]
    bof = struct.unpack_from("<HH", globals_[0][2])
    check(kinds[0] == 0x0809 and bof == (0x0600, 0x0005), "globals BOF %r" % (bof,))
    codepage = [d for _, k, d in globals_ if k == 0x0042]
    check(codepage == [struct.pack("<H", 1200)], "CODEPAGE %r" % codepage)
    for needed in (0x003D, 0x0031, 0x0293, 0x0085, 0x00FF):
        check(needed in kinds, "no record 0x%04X in the globals" % needed)
    xfs = [struct.unpack_from("<H", d, 4)[0] for _, k, d in globals_ if k == 0x00E0]
    check(len(xfs) >= 16, "%d XFs" % len(xfs))
    total, strings, starts, boundaries, after = read_sst(globals_, kinds.index(0x00FC))
    check_extsst(globals_, after, strings, starts)

    sheet_at = struct.unpack_from("<I", [d for _, k, d in globals_ if k == 0x0085][0])[0]
    sheet_name = [d for _, k, d in globals_ if k == 0x0085][0][8:]
    check(sheet_name == b"Sheet1", "sheet named %r" % sheet_name)
    check(sheet_at == end, "BOUNDSHEET says %d, the sheet starts at %d" % (sheet_at, end))
    sheet, end = recs.substream(sheet_at)
    check(sheet[0][1] == 0x0809 and struct.unpack_from("<H", sheet[0][2], 2)[0] == 0x0010,
          "no worksheet BOF at the sheet's offset")
    check(not any(stream[end:]), "something but zeros after the sheet's EOF")

    cells = [struct.unpack("<HHHI", d) for _, k, d in sheet if k == 0x00FD]
    check(len(cells) == total, "SST counts %d cells, the sheet has %d" % (total, len(cells)))
    want = [(r, c, v) for r, row in enumerate(table) for c, v in enumerate(row)]
    check(len(cells) == len(want), "%d LABELSST, want %d" % (len(cells), len(want)))
    for (r, c, xf, s), (wr, wc, wv) in zip(cells, want):
        check((r, c) == (wr, wc), "cell %r, want %r" % ((r, c), (wr, wc)))
        check(xf < len(xfs) and not xfs[xf] & 0x0004, "cell (%d, %d): XF %d is no cell XF" % (r, c, xf))
        check(strings[s] == wv, "cell (%d, %d): %r, want %r" % (r, c, strings[s][:40], wv[:40]))
    check(len(set(strings)) == len(strings), "a text kept twice in the SST")
    dims = [struct.unpack_from("<IIHH", d) for _, k, d in sheet if k == 0x0200]
    used = [r for r, row in enumerate(table) if row]
    want_dims = (used[0], used[-1] + 1, 0, max(len(r) for r in table)) if used else (0, 0, 0, 0)
    check(dims == [want_dims], "DIMENSIONS %r, want %r" % (dims, want_dims))
    return boundaries


def read_xlrd(path):
    log = io.StringIO()
    book = xlrd.open_workbook(path, logfile=log)
    check(book.sheet_names() == ["Sheet1"], "sheets %r" % book.sheet_names())
    sheet = book.sheet_by_index(0)
    rows = [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            check(sheet.cell_type(r, c) in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_EMPTY),
                  "cell (%d, %d) is not text" % (r, c))
    return rows, log.getvalue()


def test_xls(folder):
    table = big_table()
    path = os.path.join(folder, "报告.xls")
    write(table, path)
    stream, _ = container(path)
    boundaries = walk(stream, table)
    wanted = {"one-byte split", "wide split", "surrogate pair kept whole",
              "header opens a record after a short one"}
    check(wanted <= boundaries, "the table meets only %r of the boundaries" % sorted(boundaries))
    rows, log = read_xlrd(path)
    check("WARNING" not in log, "xlrd: " + log)
    same("xlrd", rectangular(rows), rectangular(table))

    for small in ([], [["稿件名称"]], [[""], [], ["x"]]):
        path = os.path.join(folder, "small.xls")
        write(small, path)
        stream, _ = container(path)
        walk(stream, small)
        same("xlrd, small", rectangular(read_xlrd(path)[0]), rectangular(small))


def test_xls_large(folder):
    table = large_table()
    path = os.path.join(folder, "large.xls")
    write(table, path)
    stream, difat = container(path)
    check(difat > 0, "no extension sectors: the table is too small for this test")
    walk(stream, table)
    same("xlrd", rectangular(read_xlrd(path)[0]), table)


def test_libreoffice(folder):
    table = big_table()
    path = os.path.join(folder, "报告.xls")
    write(table, path)
    profile = tempfile.mkdtemp(prefix="lo_profile_", dir=folder)
    done = subprocess.run(
        ["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
         "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", folder, path],
        capture_output=True, text=True, timeout=300)
    out = os.path.join(folder, "报告.csv")
    check(done.returncode == 0 and os.path.exists(out),
          "LibreOffice: %d %s %s" % (done.returncode, done.stdout, done.stderr))
    with open(out, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    # Calc keeps a line break in a cell as a paragraph break: CR LF comes
    # back as LF. xlrd reads the CR LF that the file holds.
    want = [[v.replace("\r\n", "\n") for v in row] for row in table]
    same("LibreOffice", rectangular(rows), rectangular(want))


def test_xlsx(folder):
    table = big_table()
    path = os.path.join(folder, "报告.xlsx")
    write(table, path)
    book = openpyxl.load_workbook(path, read_only=True)
    check(book.sheetnames == ["Sheet1"], "sheets %r" % book.sheetnames)
    rows = [list(r) for r in book["Sheet1"].iter_rows(values_only=True)]
    for row in rows:
        check(all(v is None or isinstance(v, str) for v in row), "a cell that is not text")
    # The format keeps a control character as an escape ("_x000D_" for CR),
    # which Excel and xlrd read back and openpyxl 3.0 leaves as it stands.
    control = re.compile("[\x00-\x08\x0b-\x1f]")
    shown = [[control.sub(lambda m: "_x%04X_" % ord(m.group()), v) for v in row] for row in table]
    same("openpyxl", rectangular(rows), rectangular(shown))
    same("xlrd", rectangular(read_xlrd(path)[0]), rectangular(table))


class TableParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.charset, self.in_body = [], None, None, False

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.in_body = True
        elif tag == "meta":
            self.charset = dict(attrs).get("charset")
        elif tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = []

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append("".join(self.cell))
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
        elif self.in_body:
            check(not data.strip(), "text outside the cells: %r" % data[:40])


def test_html(folder):
    table = big_table()
    path = os.path.join(folder, "报告.html")
    write(table, path)
    parser = TableParser()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    check(parser.charset == "utf-8", "charset %r" % parser.charset)
    same("html.parser", parser.rows, table)


def test_tab_text(folder):
    table = big_table()
    path = os.path.join(folder, "报告.txt")
    write(table, path)
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter="\t"))
    same("csv", rows, [r if r != [""] else [] for r in table])


def main():
    tests = {"xls": test_xls, "xls_large": test_xls_large, "libreoffice": test_libreoffice,
             "xlsx": test_xlsx, "html": test_html, "tab_text": test_tab_text}
    if len(sys.argv) != 2 or sys.argv[1] not in tests:
        fail("usage: readback_test.py " + " | ".join(tests))
    with tempfile.TemporaryDirectory(prefix="report_readback_") as folder:
        tests[sys.argv[1]](folder)
    print("ok")


if __name__ == "__main__":
    main()
