#!/usr/bin/env python3
"""Checks hrreport's sheet exports with readers of their own: zipfile and the
XML inside for XLSX, html.parser for HTML, the csv module for CSV. Each export
is compared cell by cell with what hrreport load reads of the same sheet.

usage: export_check.py HRREPORT URL TMPDIR WORKDIR REPORT_ID...
       export_check.py --add-hostile DB     (adds the hostile reports 90 and 91)
       export_check.py --png FILE WIDTH HEIGHT
"""
import csv
import html.parser
import io
import json
import os
import re
import sqlite3
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile
import zlib

LOGIN = ["--user", "demo", "--password", "demo"]
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"

# Texts a spreadsheet or a browser would take for more than text.
HOSTILE = [
    "<script>alert(1)</script>",
    "=cmd|' /C calc'!A0",
    "+1+1",
    "-2-2",
    "@SUM(A1:A2)",
    "\t=1",
    "ctrl\x01\x07\x1b\x7fend",
    "_x0041_ stays",
    "two\nlines",
    'say "hi", then <b>&amp;</b>',
    "</td></tr></table><img src=x onerror=alert(1)>",
]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def xml_text(text):
    """Text for the template file: XML escapes, control characters as references."""
    out = []
    for ch in text:
        if ch in "&<>\"":
            out.append({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}[ch])
        elif ord(ch) < 0x20 and ch not in "\t\n":
            out.append("&#%d;" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def hostile_template():
    cells, notes = [], []
    for i, text in enumerate(HOSTILE):
        col, row = i % 3, i // 3
        cells.append('<cell col="%d" row="%d">%s</cell>' % (col, row, xml_text(text)))
        notes.append('<note col="%d" row="%d">%s</note>' % (col, row, xml_text(HOSTILE[-1 - i])))
    cells.append('<cell col="3" row="0" type="number">-1.5E-7</cell>')
    cells.append('<cell col="3" row="1" type="null"/>')
    # Five labels for rows 0 to 4: the last one lies beyond the sheet's four rows.
    fields = "<B>=HYPERLINK(\"http://x\");<i>b</i>;@c;-d;\x01e;</B>"
    return ('<?xml version="1.0" encoding="UTF-8"?><sheet rows="4" cols="4">' + "".join(cells) + "".join(notes) +
            '<user-string index="6">%s</user-string>' % xml_text(fields) +
            '<user-string index="-3">%s</user-string>' % xml_text(HOSTILE[0]) +
            '<user-double index="32767">-2.5</user-double></sheet>')


def add_hostile(db):
    con = sqlite3.connect(db)
    too_long = '<?xml version="1.0" encoding="UTF-8"?><sheet rows="1" cols="1"><cell col="0" row="0">%s</cell></sheet>'
    rows = [(90, "<b>Hostile</b> & 'name'", hostile_template().encode()),
            (91, "Too Long", (too_long % ("x" * 40000)).encode())]
    con.executemany("INSERT OR REPLACE INTO RPT_MANAGER (RPT_ID, RPT_NAME, CLL_FILE, RPT_CLASS, RPT_TYPE) "
                    "VALUES (?, ?, ?, 'Tests', 1)", rows)
    con.commit()


class Template:
    """The template file the module wrote, read on its own: the sheet's extent and types."""

    def __init__(self, path):
        # Only the structure counts here; the texts' character references
        # (control characters XML 1.0 refuses) go.
        with open(path, "rb") as f:
            sheet = ET.fromstring(re.sub(rb"&#[0-9]+;", b"", f.read()))
        self.rows, self.cols = int(sheet.get("rows")), int(sheet.get("cols"))
        self.types = {(int(c.get("col")), int(c.get("row"))): c.get("type", "text") for c in sheet.iter("cell")}
        self.user_strings = sorted(int(u.get("index")) for u in sheet.iter("user-string"))
        self.user_doubles = sorted(int(u.get("index")) for u in sheet.iter("user-double"))


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        fail("%s: exit %d: %s" % (" ".join(args[:4]), done.returncode, done.stderr))
    return done.stdout


class Expected:
    """The sheet as hrreport reads it, value by value (--cell, --note, --user-*)."""

    def __init__(self, hrreport, url, report, template):
        t = template
        self.types = {}
        reads = []
        positions = [(c, r) for r in range(t.rows + 1) for c in range(t.cols + 1)]
        for c, r in positions:
            kind = "text" if c == 0 else t.types.get((c - 1, r), "empty")
            self.types[(c, r)] = kind
            if kind != "null":  # a null cell cannot be read as text
                reads += ["--cell", "%d,%d" % (c, r + 1)]
            reads += ["--note", "%d,%d" % (c, r + 1)]
        for i in t.user_strings:
            reads += ["--user-string", str(i & 0xFFFF)]
        for i in t.user_doubles:
            reads += ["--user-double", str(i & 0xFFFF)]
        values = json.loads(run([hrreport, "load", "--url", url] + LOGIN + ["--report", str(report), "--json"] + reads))
        self.text, self.note, self.user_strings, self.user_doubles = {}, {}, [], []
        for v in values["values"]:
            if v["kind"] == "cell":
                self.text[(v["col"], v["row"] - 1)] = v["value"]
            elif v["kind"] == "note":
                self.note[(v["col"], v["row"] - 1)] = v["value"]
            elif v["kind"] == "user-string":
                self.user_strings.append(v["value"])
            else:
                self.user_doubles.append(v["value"])
        self.user_string_indexes, self.user_double_indexes = t.user_strings, t.user_doubles
        self.cols = t.cols + 1
        # Row Rows carries a side label only; it belongs to the sheet when the label says something.
        self.rows = t.rows + (1 if self.text[(0, t.rows)] else 0)

    def cells(self):
        for r in range(self.rows):
            for c in range(self.cols):
                kind = self.types[(c, r)]
                text = self.text.get((c, r), "")
                if kind in ("null", "empty"):
                    kind, text = "empty", ""
                yield c, r, kind, text, self.note[(c, r)]


# --- XLSX -------------------------------------------------------------------

def unescape_xstring(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def cell_ref(ref):
    m = re.fullmatch(r"([A-Z]+)(\d+)", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return col - 1, int(m.group(2)) - 1


def read_xlsx(path):
    z = zipfile.ZipFile(path)
    if z.testzip() is not None:
        fail("broken member in " + path)
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(MAIN + "si"):
            shared.append(unescape_xstring("".join(t.text or "" for t in si.iter(MAIN + "t"))))
    book = ET.fromstring(z.read("xl/workbook.xml"))
    names = [s.get("name") for s in book.iter(MAIN + "sheet")]
    sheets = []
    for n in range(1, len(names) + 1):
        xml = z.read("xl/worksheets/sheet%d.xml" % n)
        cells = {}
        for c in ET.fromstring(xml).iter(MAIN + "c"):
            if c.find(MAIN + "f") is not None or c.get("t") in ("str", "e"):
                fail("%s: a formula in %s" % (path, c.get("r")))
            v = c.find(MAIN + "v")
            t = c.get("t")
            if t == "s":
                cells[cell_ref(c.get("r"))] = ("text", shared[int(v.text)])
            elif t == "inlineStr":
                cells[cell_ref(c.get("r"))] = ("text", unescape_xstring("".join(x.text or "" for x in c.iter(MAIN + "t"))))
            elif t in (None, "n"):
                cells[cell_ref(c.get("r"))] = ("number", float(v.text))
            else:
                fail("%s: cell %s of type %s" % (path, c.get("r"), t))
        sheets.append(cells)
    comments = {}
    if "xl/comments1.xml" in z.namelist():
        for c in ET.fromstring(z.read("xl/comments1.xml")).iter(MAIN + "comment"):
            comments[cell_ref(c.get("ref"))] = unescape_xstring("".join(t.text or "" for t in c.iter(MAIN + "t")))
    return names, sheets, comments


def check_xlsx(path, e):
    names, sheets, comments = read_xlsx(path)
    if names != ["Report", "User values"]:
        fail("%s: sheets %s" % (path, names))
    want, want_notes = {}, {}
    for c, r, kind, text, note in e.cells():
        if kind == "number":
            want[(c, r)] = ("number", float(text))
        elif text:
            want[(c, r)] = ("text", text)
        if note:
            want_notes[(c, r)] = note
    if sheets[0] != want:
        diff = {k: (sheets[0].get(k), want.get(k)) for k in set(sheets[0]) | set(want) if sheets[0].get(k) != want.get(k)}
        fail("%s: cells differ (got, want): %s" % (path, diff))
    if comments != want_notes:
        fail("%s: notes %s, want %s" % (path, comments, want_notes))
    users = [("text", "kind"), ("text", "index"), ("text", "value")]
    got_users = [sheets[1].get((c, 0)) for c in range(3)]
    if got_users != users:
        fail("%s: user values heading %s" % (path, got_users))
    rows = [[("text", "string"), ("number", float(i))] + ([("text", v)] if v else [None])
            for i, v in zip(e.user_string_indexes, e.user_strings)]
    rows += [[("text", "number"), ("number", float(i)), ("number", float(v))]
             for i, v in zip(e.user_double_indexes, e.user_doubles)]
    got = [[sheets[1].get((c, r)) for c in range(3)] for r in range(1, len(rows) + 1)]
    if got != rows or len(sheets[1]) != 3 * (len(rows) + 1) - sum(1 for row in rows if row[2] is None):
        fail("%s: user values %s, want %s" % (path, got, rows))


# --- HTML -------------------------------------------------------------------

def shown(text):
    """A text as the page shows it: control characters as their symbols."""
    return "".join(chr(0x2421) if ch == "\x7f" else chr(0x2400 + ord(ch)) if ord(ch) < 0x20 and ch not in "\t\n" else ch
                   for ch in text)


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.tags, self.cell = [], [], None
        self.csp = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append(tag)
        for name, value in attrs:
            if name in ("src", "href", "action", "srcset") or name.startswith("on"):
                fail("HTML: attribute %s=%r on <%s>" % (name, value, tag))
        if tag in ("script", "iframe", "object", "embed", "link", "img", "base"):
            fail("HTML: a <%s> element" % tag)
        if tag == "meta" and a.get("http-equiv") == "Content-Security-Policy":
            self.csp = "default-src 'none'" in a.get("content", "")
        if tag == "table":
            self.tables.append([])
        elif tag == "tr":
            self.tables[-1].append([])
        elif tag in ("td", "th"):
            self.cell = {"tag": tag, "text": "", "title": a.get("title"), "class": (a.get("class") or "").split()}
            self.tables[-1][-1].append(self.cell)

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data
        if self.tags and self.tags[-1] == "style" and "url(" in data:
            fail("HTML: the style loads something")


def check_html(path, e):
    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    if not page.csp:
        fail(path + ": no content security policy")
    if len(page.tables) != 2:
        fail("%s: %d tables" % (path, len(page.tables)))
    sheet = page.tables[0][1:]  # under the column numbers
    if len(sheet) != e.rows or any(len(row) != e.cols for row in sheet):
        fail("%s: %d rows, want %d of %d cells" % (path, len(sheet), e.rows, e.cols))
    for c, r, kind, text, note in e.cells():
        cell = sheet[r][c]
        if cell["text"] != shown(text):
            fail("%s: cell %d,%d reads %r, want %r" % (path, c, r, cell["text"], shown(text)))
        if (cell["tag"] == "th") != (c == 0) or (c == 0 and "label" not in cell["class"]):
            fail("%s: cell %d,%d is no side label the way it should be: %s" % (path, c, r, cell))
        if ("number" in cell["class"]) != (kind == "number"):
            fail("%s: cell %d,%d number class %s" % (path, c, r, cell["class"]))
        if (cell["title"] or "") != shown(note) or ("note" in cell["class"]) != bool(note):
            fail("%s: note of %d,%d is %r, want %r" % (path, c, r, cell["title"], note))
    users = [[x["text"] for x in row] for row in page.tables[1][1:]]
    want = [["string", str(i), shown(v)] for i, v in zip(e.user_string_indexes, e.user_strings)]
    want += [["number", str(i), str(v)] for i, v in zip(e.user_double_indexes, e.user_doubles)]
    if users != want:
        fail("%s: user values %s, want %s" % (path, users, want))


# --- CSV --------------------------------------------------------------------

def check_csv(path, e):
    data = open(path, "rb").read()
    # Every record ends in CRLF; a bare LF only inside a quoted field.
    quoted = False
    for i, b in enumerate(data):
        if b == ord('"'):
            quoted = not quoted
        elif b == ord("\n") and not quoted and data[i - 1:i] != b"\r":
            fail(path + ": a record ends without CR")
    if not data.endswith(b"\r\n"):
        fail(path + ": the last record has no CRLF")
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline=""), strict=True))
    want = [[""] * e.cols for _ in range(e.rows)]
    for c, r, kind, text, note in e.cells():
        want[r][c] = "'" + text if kind != "number" and text[:1] in ("=", "+", "-", "@", "\t", "\r") else text
    if rows != want:
        fail("%s: rows %s, want %s" % (path, rows, want))


def check_png(path, width, height):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        fail(path + ": not a PNG")
    w, h = struct.unpack(">II", data[16:24])
    if (w, h) != (width, height):
        fail("%s: %dx%d, want %dx%d" % (path, w, h, width, height))
    # Something drawn: the pixels are not all one colour.
    pixels, at = b"", 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            pixels += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(pixels)
    stride = len(raw) // h
    colours = {raw[y * stride + 1:(y + 1) * stride] for y in range(0, h, 7)}
    if len(colours) < 5 or len(data) < 4000:
        fail("%s: looks blank (%d bytes, %d row kinds)" % (path, len(data), len(colours)))


def main(argv):
    if argv[1] == "--add-hostile":
        add_hostile(argv[2])
        return
    if argv[1] == "--png":
        check_png(argv[2], int(argv[3]), int(argv[4]))
        return
    hrreport, url, tmpdir, work = argv[1:5]
    for report in argv[5:]:
        for f in os.listdir(tmpdir):
            if f.endswith(".cll"):
                os.remove(os.path.join(tmpdir, f))
        files = {}
        for fmt in ("xlsx", "html", "csv"):
            files[fmt] = os.path.join(work, "report%s.%s" % (report, fmt))
            run([hrreport, "load", "--url", url] + LOGIN + ["--report", report, "--export", files[fmt]])
        templates = [f for f in os.listdir(tmpdir) if f.endswith(".cll")]
        if len(templates) != 1:
            fail("report %s: templates %s" % (report, templates))
        e = Expected(hrreport, url, report, Template(os.path.join(tmpdir, templates[0])))
        check_xlsx(files["xlsx"], e)
        check_html(files["html"], e)
        check_csv(files["csv"], e)
        print("report %s: %d rows of %d cells, %d notes, %d user values match in xlsx, html and csv" %
              (report, e.rows, e.cols, sum(1 for n in e.note.values() if n),
               len(e.user_strings) + len(e.user_doubles)))


if __name__ == "__main__":
    main(sys.argv)
