#!/usr/bin/python3
"""Prints the cells of a report file, a row per line, cells joined by '|':
xlrd for .xls and .xlsx (Debian 12's xlrd 1.2 reads both), Python's own
html.parser for .htm and .html.

  report_peer.py FILE
"""
import html.parser
import sys

import xlrd


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def rows_of(path):
    if path.lower().endswith((".htm", ".html")):
        parser = Cells()
        with open(path, encoding="utf-8") as f:
            parser.feed(f.read())
        return parser.rows
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            if sheet.cell_type(r, c) != xlrd.XL_CELL_TEXT:
                sys.exit("cell %d,%d is no text" % (r, c))
    return [sheet.row_values(r) for r in range(sheet.nrows)]


sys.stdout.reconfigure(encoding="utf-8")
for row in rows_of(sys.argv[1]):
    print("|".join(row))
