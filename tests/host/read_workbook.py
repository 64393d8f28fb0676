#!/usr/bin/python3
"""Reads a .xls or .xlsx workbook with xlrd (an independent reader) and prints its first
sheet as JSON: {"sheet": name, "rows": [[{"t": kind, "v": value, "f": number format}]]}.
kind is "text", "number", "date" or "empty"; dates are ISO text. With --compound it only
opens the compound file and prints the size of its Workbook stream."""
import json
import sys

import xlrd
import xlrd.compdoc
import xlrd.sheet


def main():
    if sys.argv[1] == "--compound":
        data = open(sys.argv[2], "rb").read()
        doc = xlrd.compdoc.CompDoc(data, logfile=sys.stderr)
        stream = doc.get_named_stream("Workbook")
        print(json.dumps({"workbook": len(stream), "head": stream[:4].hex()}))
        return
    path = sys.argv[1]
    xfs = {}
    # xlrd keeps a cell's format index only with formatting_info, which it supports for
    # .xls alone: note the index as cells are stored.
    def noting(original):
        def put_cell(self, rowx, colx, ctype, value, xf_index):
            xfs[(rowx, colx)] = xf_index
            return original(self, rowx, colx, ctype, value, xf_index)
        return put_cell

    for name in ("put_cell_ragged", "put_cell_unragged"):
        setattr(xlrd.sheet.Sheet, name, noting(getattr(xlrd.sheet.Sheet, name)))
    xls = path.lower().endswith(".xls")
    book = xlrd.open_workbook(path, formatting_info=xls)
    sheet = book.sheet_by_index(0)
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            xf = cell.xf_index if cell.xf_index is not None else xfs.get((r, c))
            fmt = ""
            if xf is not None and xf < len(book.xf_list):
                f = book.format_map.get(book.xf_list[xf].format_key)
                fmt = f.format_str if f else ""
            if cell.ctype == xlrd.XL_CELL_TEXT:
                row.append({"t": "text", "v": cell.value, "f": fmt})
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append({"t": "number", "v": cell.value, "f": fmt})
            elif cell.ctype == xlrd.XL_CELL_DATE:
                dt = xlrd.xldate_as_datetime(cell.value, book.datemode)
                row.append({"t": "date", "v": dt.isoformat(), "f": fmt})
            else:
                row.append({"t": "empty", "v": None, "f": fmt})
        rows.append(row)
    print(json.dumps({"sheet": sheet.name, "rows": rows}, ensure_ascii=False))


if __name__ == "__main__":
    main()
