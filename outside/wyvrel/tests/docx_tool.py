#!/usr/bin/python3
"""Makes and reads DOCX files for Wyvrel's tests with python-docx, an
independent reader and writer of the format.

  docx_tool.py make LAYOUT.json OUT.docx     a document from a JSON layout
  docx_tool.py read DRAFT.docx             a draft's marker and table rows, as JSON
  docx_tool.py fill DRAFT.docx MAP.json OUT.docx
                                           writes MAP[source] into each row's 译文 cell
  docx_tool.py text FILE.docx              body paragraphs with their runs, as JSON
  docx_tool.py hostile KIND OUT.docx       bomb | entity | nodoc | notzip | truncated

A layout is {"body": [item, ...]}; an item is a paragraph (a text, or a list
of runs, or {"runs": [...], "align": "center"}) or
{"table": [[cell text, ...], ...]}. A run is a text or an
object: {"text": t, "bold": true}, {"tab": true}, {"deleted": t},
{"field": code, "result": t}.
"""
import json
import sys
import zipfile

import docx
from docx.oxml import OxmlElement
from docx.oxml.ns import qn


def add_run(paragraph, run):
    if isinstance(run, str):
        paragraph.add_run(run)
    elif "tab" in run:
        paragraph.add_run().add_tab()
    elif "deleted" in run:
        d = OxmlElement("w:del")
        d.set(qn("w:id"), "1")
        d.set(qn("w:author"), "test")
        r = OxmlElement("w:r")
        t = OxmlElement("w:delText")
        t.text = run["deleted"]
        r.append(t)
        d.append(r)
        paragraph._p.append(d)
    elif "field" in run:
        for kind, text in (("begin", None), ("code", run["field"]), ("separate", None),
                           ("result", run["result"]), ("end", None)):
            r = OxmlElement("w:r")
            if kind == "code":
                t = OxmlElement("w:instrText")
                t.text = text
                r.append(t)
            elif kind == "result":
                t = OxmlElement("w:t")
                t.text = text
                r.append(t)
            else:
                c = OxmlElement("w:fldChar")
                c.set(qn("w:fldCharType"), kind)
                r.append(c)
            paragraph._p.append(r)
    else:
        r = paragraph.add_run(run["text"])
        r.bold = run.get("bold")


def make(layout_path, out):
    layout = json.load(open(layout_path, encoding="utf-8"))
    d = docx.Document()
    for item in layout["body"]:
        if isinstance(item, dict) and "table" in item:
            rows = item["table"]
            table = d.add_table(rows=len(rows), cols=len(rows[0]))
            for i, row in enumerate(rows):
                for j, text in enumerate(row):
                    table.cell(i, j).text = text
        else:
            p = d.add_paragraph()
            if isinstance(item, dict):
                p.alignment = {"center": 1, "right": 2}[item["align"]]
                item = item["runs"]
            for run in [item] if isinstance(item, str) else item:
                add_run(p, run)
    d.save(out)


def draft_rows(d):
    table = d.tables[0]
    rows = []
    for row in table.rows:
        rows.append(["\n".join(p.text for p in cell.paragraphs) for cell in row.cells])
    return rows


def read(path):
    d = docx.Document(path)
    print(json.dumps({"marker": d.paragraphs[0].text, "rows": draft_rows(d)}, ensure_ascii=False))


def fill(path, map_path, out):
    mapping = json.load(open(map_path, encoding="utf-8"))
    d = docx.Document(path)
    for row in d.tables[0].rows[1:]:
        source = row.cells[1].text
        if source in mapping:
            row.cells[2].paragraphs[0].text = mapping[source]
    d.save(out)


def run_font(run):
    fonts = run._r.rPr.rFonts if run._r.rPr is not None else None
    return None if fonts is None else fonts.get(qn("w:eastAsia"))


def text(path):
    d = docx.Document(path)
    body = d.element.body
    out = []
    for p in body.iter(qn("w:p")):
        para = docx.text.paragraph.Paragraph(p, d)
        runs = [{"text": r.text, "font": run_font(r), "bold": bool(r.bold)} for r in para.runs]
        style = p.pPr.find(qn("w:jc")).get(qn("w:val")) if p.pPr is not None and p.pPr.find(qn("w:jc")) is not None else None
        out.append({"text": para.text, "runs": runs, "jc": style})
    print(json.dumps(out, ensure_ascii=False))


W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def hostile(kind, out):
    if kind == "notzip":
        open(out, "wb").write(b"This is no zip archive at all.\n" * 10)
        return
    if kind == "truncated":
        d = docx.Document()
        d.add_paragraph("A sentence that is cut off.")
        d.save(out)
        data = open(out, "rb").read()
        open(out, "wb").write(data[: len(data) // 2])
        return
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        if kind == "bomb":
            # 300 MB of blanks inside a paragraph: a few hundred kilobytes packed.
            with z.open("word/document.xml", "w", force_zip64=True) as f:
                f.write(("<w:document %s><w:body><w:p><w:r><w:t>" % W).encode())
                chunk = b" " * (1 << 20)
                for _ in range(300):
                    f.write(chunk)
                f.write(b"</w:t></w:r></w:p></w:body></w:document>")
        elif kind == "entity":
            z.writestr("word/document.xml",
                       '<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa">'
                       '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'
                       '<w:document %s><w:body><w:p><w:r><w:t>&b; Entity.</w:t></w:r></w:p>'
                       '</w:body></w:document>' % W)
        elif kind == "nodoc":
            z.writestr("word/other.xml", "<x/>")


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    {"make": make, "read": read, "fill": fill, "text": text, "hostile": hostile}[cmd](*args)


if __name__ == "__main__":
    main()
