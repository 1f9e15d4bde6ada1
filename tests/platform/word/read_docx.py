#!/usr/bin/python3
"""Prints what python-docx reads from a .docx file, as JSON: the blocks of the body in order
(paragraphs with their text and alignment, tables with their rows, heading flags, grid and borders)
and the inline pictures with their stored parts."""

import hashlib
import json
import sys

import docx
from docx.oxml.ns import qn
from docx.table import Table, _Cell
from docx.text.paragraph import Paragraph


def table_block(element, document):
    table = Table(element, document)
    rows = []
    # Row.cells maps the whole table's grid at every call; the cells of each row directly are enough.
    for tr in element.tr_lst:
        tr_pr = tr.trPr
        rows.append({
            "header": tr_pr is not None and tr_pr.find(qn("w:tblHeader")) is not None,
            "cells": [_Cell(tc, table).text for tc in tr.tc_lst],
        })
    borders = {}
    tbl_borders = element.tblPr.find(qn("w:tblBorders"))
    if tbl_borders is not None:
        for edge in tbl_borders:
            borders[edge.tag.split("}")[1]] = {
                name: edge.get(qn("w:" + name)) for name in ("val", "sz", "space", "color")
            }
    return {"table": rows, "grid": len(table.columns), "borders": borders}


def main(path):
    document = docx.Document(path)
    body = []
    for element in document.element.body.iterchildren():
        if element.tag == qn("w:p"):
            paragraph = Paragraph(element, document)
            alignment = paragraph.alignment
            body.append({"paragraph": paragraph.text, "alignment": None if alignment is None else int(alignment)})
        elif element.tag == qn("w:tbl"):
            body.append(table_block(element, document))
    pictures = []
    for shape in document.inline_shapes:
        blip = shape._inline.graphic.graphicData.pic.blipFill.blip
        part = document.part.related_parts[blip.embed]
        pictures.append({
            "width": shape.width,
            "height": shape.height,
            "part": str(part.partname),
            "content_type": part.content_type,
            "sha256": hashlib.sha256(part.blob).hexdigest(),
        })
    json.dump({"body": body, "pictures": pictures}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
