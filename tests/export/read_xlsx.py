#!/usr/bin/python3
"""Prints what openpyxl reads from an .xlsx file, as JSON: the sheet names, and for the first sheet
every cell that is there (value as openpyxl types it, bold, border sides), the column widths and the
last row and column. Texts are decoded as spreadsheet programs decode them: the file format writes
some characters as "_xHHHH_", which openpyxl leaves as they stand. Pictures are read from the package's drawing parts directly (openpyxl drops
them without Pillow): where each is anchored, its size and a hash of its bytes."""

import hashlib
import json
import posixpath
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils.escape import unescape

NS = {
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "pr": "http://schemas.openxmlformats.org/package/2006/relationships",
    "xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
    "s": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
}


def side(border_side):
    if border_side is None or border_side.style is None:
        return None
    color = border_side.color.rgb if border_side.color is not None else None
    return {"style": border_side.style, "color": color}


def cell_json(cell):
    border = cell.border
    return {
        "column": cell.column,
        "value": unescape(cell.value) if isinstance(cell.value, str) else cell.value,
        "bold": bool(cell.font.b),
        "border": {
            "left": side(border.left),
            "right": side(border.right),
            "top": side(border.top),
            "bottom": side(border.bottom),
        },
    }


def rels_of(archive, part):
    folder, name = posixpath.split(part)
    rels_path = posixpath.join(folder, "_rels", name + ".rels")
    if rels_path not in archive.namelist():
        return {}
    root = ET.fromstring(archive.read(rels_path))
    return {
        rel.get("Id"): posixpath.normpath(posixpath.join(folder, rel.get("Target")))
        for rel in root.findall("pr:Relationship", NS)
    }


def first_sheet_part(archive):
    workbook = ET.fromstring(archive.read("xl/workbook.xml"))
    first = workbook.find("s:sheets/s:sheet", NS)
    return rels_of(archive, "xl/workbook.xml")[first.get("{%s}id" % NS["r"])]


def pictures(archive):
    sheet = first_sheet_part(archive)
    sheet_rels = rels_of(archive, sheet)
    drawing_ref = ET.fromstring(archive.read(sheet)).find("s:drawing", NS)
    if drawing_ref is None:
        return []
    drawing = sheet_rels[drawing_ref.get("{%s}id" % NS["r"])]
    drawing_rels = rels_of(archive, drawing)
    found = []
    for anchor in ET.fromstring(archive.read(drawing)):
        start = anchor.find("xdr:from", NS)
        pic = anchor.find("xdr:pic", NS)
        if start is None or pic is None:
            continue
        ext = pic.find("xdr:spPr/a:xfrm/a:ext", NS)
        blip = pic.find("xdr:blipFill/a:blip", NS)
        media = drawing_rels[blip.get("{%s}embed" % NS["r"])]
        found.append({
            "column": int(start.findtext("xdr:col", namespaces=NS)),
            "row": int(start.findtext("xdr:row", namespaces=NS)),
            "column_offset": int(start.findtext("xdr:colOff", namespaces=NS)),
            "row_offset": int(start.findtext("xdr:rowOff", namespaces=NS)),
            "width": int(ext.get("cx")),
            "height": int(ext.get("cy")),
            "sha256": hashlib.sha256(archive.read(media)).hexdigest(),
        })
    return found


def main(path):
    workbook = openpyxl.load_workbook(path)
    sheet = workbook.worksheets[0]
    rows = {}
    for (row, _), cell in sorted(sheet._cells.items()):
        rows.setdefault(str(row), []).append(cell_json(cell))
    widths = {
        letter: dimension.width
        for letter, dimension in sheet.column_dimensions.items()
        if dimension.customWidth
    }
    with zipfile.ZipFile(path) as archive:
        found = pictures(archive)
    json.dump({
        "sheets": workbook.sheetnames,
        "max_row": sheet.max_row,
        "max_column": sheet.max_column,
        "rows": rows,
        "widths": widths,
        "pictures": found,
    }, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
