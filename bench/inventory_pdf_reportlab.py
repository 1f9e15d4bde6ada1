#!/usr/bin/python3
"""The inventory status report drawn with reportlab's canvas: the peer the program's PDF export is
measured against. Same rows from the same workshop database, same page (US Letter, one unit a point),
same header lines, cell outlines, texts at their baselines and page breaks as the program's export, in
Helvetica, reportlab's built-in font, with compressed page streams.

    /usr/bin/python3 bench/inventory_pdf_reportlab.py WORKSHOP.sqlite OUT.pdf [--runs N] [--warmups N]

The rows are read before timing. Each timed run is the drawing and the saving of one document, measured
by the process's CPU clock (time.process_time: user and system time), and prints one line:

    reportlab-pdf run 1 cpu_ms 402.3 minflt 150 file_KB 830.1
"""

import argparse
import colorsys
import datetime
import os
import resource
import sqlite3
import sys
import time

from reportlab.lib.pagesizes import letter
from reportlab.pdfgen import canvas

MARGIN = 36
ROW_HEIGHT = 22
TABLE_TOP = 130
LAST_DATA_ROW_TOP = 720
WIDTHS = (190, 80, 70, 95, 95)
HEADINGS = ("Material", "SKU", "Unit", "Current Stock", "Low Alert")
TITLE = "Inventory Status Report"

# The export's colours, given there as hue, saturation and value.
NAME_COLOUR = colorsys.hsv_to_rgb(0.58, 0.65, 0.28)
HEADER_COLOUR = colorsys.hsv_to_rgb(0.0, 0.0, 0.25)
TABLE_COLOUR = colorsys.hsv_to_rgb(0.0, 0.0, 0.35)


def read_report(path):
    """The business header and the five texts of every row, as the export gets them from SQLite: a
    number's text is SQLite's own, hence the casts, and an empty value is an empty text."""
    db = sqlite3.connect(path)
    profile = db.execute(
        "SELECT business_name, address, phone, email, web_address FROM business_profile WHERE id = 1"
    ).fetchone() or ("", "", "", "", "")
    name, address, phone, email, web = (v or "" for v in profile)
    contact = " | ".join(
        label + value for label, value in (("Phone: ", phone), ("Email: ", email), ("Web: ", web)) if value
    )
    rows = [tuple(text or "" for text in row) for row in db.execute(
        "SELECT name, sku, unit_type, CAST(current_stock AS TEXT), CAST(low_stock_alert AS TEXT) "
        "FROM materials ORDER BY name"
    )]
    db.close()
    return name, address, contact, rows


class Report:
    def __init__(self, path, header):
        self.c = canvas.Canvas(path, pagesize=letter, pageCompression=1)
        self.page_height = letter[1]
        self.name, self.address, self.contact = header

    def text(self, x, baseline, value):
        self.c.drawString(x, self.page_height - baseline, value)

    def style(self, colour, size):
        self.c.setFont("Helvetica", size)
        self.c.setFillColorRGB(*colour)
        self.c.setStrokeColorRGB(*colour)

    def page_header(self):
        self.style(NAME_COLOUR, 18)
        self.text(MARGIN, 42, self.name)
        self.style(HEADER_COLOUR, 10)
        if self.address:
            self.text(MARGIN, 58, self.address)
        if self.contact:
            self.text(MARGIN, 72, self.contact)
        self.text(MARGIN, 92, TITLE)
        self.text(MARGIN, 106, "Generated " + datetime.datetime.now().strftime("%m/%d/%y %I:%M %p"))

    def table_row(self, y, values):
        self.style(TABLE_COLOUR, 10)
        x = MARGIN
        for width, value in zip(WIDTHS, values):
            self.c.rect(x, self.page_height - y - ROW_HEIGHT, width, ROW_HEIGHT, stroke=1, fill=0)
            self.text(x + 4, y + 15, value)
            x += width
        return y + ROW_HEIGHT

    def draw(self, rows):
        self.page_header()
        y = self.table_row(TABLE_TOP, HEADINGS)
        for row in rows:
            if y > LAST_DATA_ROW_TOP:
                self.c.showPage()
                self.page_header()
                y = self.table_row(TABLE_TOP, HEADINGS)
            y = self.table_row(y, row)
        self.c.save()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("workshop")
    parser.add_argument("output")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--warmups", type=int, default=1)
    args = parser.parse_args()
    name, address, contact, rows = read_report(args.workshop)
    for _ in range(args.warmups):
        Report(args.output, (name, address, contact)).draw(rows)
    for run in range(1, args.runs + 1):
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        start = time.process_time()
        Report(args.output, (name, address, contact)).draw(rows)
        cpu_ms = (time.process_time() - start) * 1000
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
        print(f"reportlab-pdf run {run} cpu_ms {cpu_ms:.1f} minflt {faults} "
              f"file_KB {os.path.getsize(args.output) / 1024:.1f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
