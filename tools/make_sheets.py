#!/usr/bin/python3
"""Writes the small workbooks the import tests read, and the large ones of the import benchmarks.

  make_sheets.py fixtures                       tests/sales/data/goods.{xls,xlsx}, tests/members/data/members.{xls,xlsx}
  make_sheets.py goods   ROWS OUT.xls OUT.xlsx  benchmark goods sheet
  make_sheets.py members ROWS OUT.xls OUT.xlsx  benchmark member sheet

.xls (BIFF8) through python3-xlwt; .xlsx written here with zipfile: shared strings, one inline string, a date
style and a first sheet that is neither named "Sheet1" nor stored as sheet1.xml. In both the first sheet by
position holds the data and a second sheet holds a decoy.
"""
import datetime
import os
import sys
import zipfile
from xml.sax.saxutils import escape

import xlwt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

GOODS = [
    ["商品名称", "单位", "进价", "会员价", "类型", "条码"],
    ["长城葡萄酒", "瓶", 12.5, 20, "计库存商品", 6901234567890],
    ["洗剪吹", "次", "abc", None, "服务项目", None],
    [None, None, None, None, None, None],
    ["毛巾", "条", 3, 5.25, " 计库存商品 ", "A1"],
]

MEMBERS = [
    ["姓名", "卡号", "积分", "办卡日期", "电话", "余额", "生日"],
    ["张三", 1001, 10, datetime.date(2024, 1, 2), 13800138000, 100.5, datetime.date(1990, 5, 6)],
    ["李四", "A002", "abc", "not a date", None, "abc", "1985/3/4"],
    [None, None, None, None, None, None, None],
    ["王五", "1003", 0, "2023-07-08 09:10:11", "13900000000", -5, None],
]


def write_xls(path, rows):
    book = xlwt.Workbook(encoding="utf-8")
    first = book.add_sheet("数据")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if v is None:
                continue
            if isinstance(v, datetime.date):
                first.write(r, c, v, date_style)
            else:
                first.write(r, c, v)
    book.add_sheet("Sheet1").write(0, 0, "decoy")
    book.save(path)


def col_name(c):
    s = ""
    c += 1
    while c:
        c, rem = divmod(c - 1, 26)
        s = chr(65 + rem) + s
    return s


def write_xlsx(path, rows):
    strings, index = [], {}
    epoch = datetime.date(1899, 12, 30)
    out = []
    for r, row in enumerate(rows):
        cells = []
        for c, v in enumerate(row):
            ref = "%s%d" % (col_name(c), r + 1)
            if v is None:
                continue
            if isinstance(v, datetime.date):
                cells.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, (v - epoch).days))
            elif isinstance(v, (int, float)):
                cells.append('<c r="%s"><v>%r</v></c>' % (ref, v))
            elif r == 1 and c == 0:
                cells.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(v)))
            else:
                if v not in index:
                    index[v] = len(strings)
                    strings.append(v)
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, index[v]))
        out.append('<row r="%d">%s</row>' % (r + 1, "".join(cells)))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    sheet = '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, "".join(out))
    decoy = '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>decoy</t></is></c></row></sheetData></worksheet>' % ns
    sst = '<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>' % (
        ns, len(strings), len(strings), "".join('<si><t xml:space="preserve">%s</t></si>' % escape(s) for s in strings))
    styles = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet %s><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/></numFmts>'
              '<fonts count="1"><font/></fonts><fills count="1"><fill/></fills><borders count="1"><border/></borders>'
              '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>') % ns
    workbook = ('<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><workbookPr/><sheets>'
                '<sheet name="数据" sheetId="2" r:id="rId2"/><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>') % (ns, rel)
    wbrels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
              '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
              '<Relationship Id="rId2" Type="%s/worksheet" Target="worksheets/data.xml"/>'
              '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
              '<Relationship Id="rId4" Type="%s/styles" Target="styles.xml"/></Relationships>') % (rel, rel, rel, rel)
    rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>') % rel
    ct = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
          '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
          '<Override PartName="/xl/worksheets/data.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
          '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
          '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
    fixed = (2024, 1, 1, 0, 0, 0)  # fixed stamps, so the same rows give the same bytes
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in [("[Content_Types].xml", ct), ("_rels/.rels", rels), ("xl/workbook.xml", workbook),
                           ("xl/_rels/workbook.xml.rels", wbrels), ("xl/worksheets/data.xml", sheet),
                           ("xl/worksheets/sheet1.xml", decoy), ("xl/sharedStrings.xml", sst), ("xl/styles.xml", styles)]:
            z.writestr(zipfile.ZipInfo(name, fixed), data.encode("utf-8"), zipfile.ZIP_DEFLATED)


def bench_goods(n):
    rows = [GOODS[0]]
    for i in range(n):
        rows.append(["商品%d号" % i, "个", round(1 + (i % 500) * 0.25, 2), 3 + i % 7, "计库存商品" if i % 3 else "服务项目", "B%07d" % i])
    return rows


def bench_members(n):
    rows = [MEMBERS[0]]
    for i in range(n):
        rows.append(["会员%d" % i, "IMP%07d" % i, i % 100, datetime.date(2023, 1 + i % 12, 1 + i % 28), "139%08d" % i,
                     round((i % 1000) * 0.5, 2), datetime.date(1970 + i % 40, 1 + i % 12, 1 + i % 28)])
    return rows


def main(argv):
    if argv[1:] == ["fixtures"]:
        for rows, base in [(GOODS, "tests/sales/data/goods"), (MEMBERS, "tests/members/data/members")]:
            os.makedirs(os.path.join(ROOT, os.path.dirname(base)), exist_ok=True)
            write_xls(os.path.join(ROOT, base + ".xls"), rows)
            write_xlsx(os.path.join(ROOT, base + ".xlsx"), rows)
        return 0
    if len(argv) == 5 and argv[1] in ("goods", "members"):
        rows = (bench_goods if argv[1] == "goods" else bench_members)(int(argv[2]))
        write_xls(argv[3], rows)
        write_xlsx(argv[4], rows)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
