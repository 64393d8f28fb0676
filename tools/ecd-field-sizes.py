#!/usr/bin/env python3
"""Adds the field sizes and required marks of the ECD layout 9.00 to the validator's
layout reference, from the field tables of the tax authority's ECD manual of layout 9
(its public text converted to Markdown).

    tools/ecd-field-sizes.py MANUAL.md [--json src/sped/validate/sped-layouts.json] [--check]

For every register of ECD 9.00 in the reference, the manual's table of that register
must list the same fields in the same order (a few names the manual misspells are
mapped below); the script then writes, aligned with "fields":
  "size": the longest value the field may hold, 0 where the layout sets no limit.
          Text ("C"): the stated size, 255 where the table says "-" (the manual's general
          rule for text). Numbers ("N"): the stated size, counted in digits (the decimal
          comma not included), 0 for "-".
  "req":  1 where the table marks the field required ("Sim"); a mark with a note
          ("Sim (*)", a field to fill only in some cases) is not required.
Registers whose fields another register declares (I550/I555) get no sizes. The file is
rewritten in the form it is kept in (keys sorted, one item per line). --check only
says whether the file already holds what the manual gives (status 1 when not).
"""
import argparse
import json
import re
import sys

VERSION = "9.00"
# Names the manual's tables spell otherwise than the layout (register, manual's name).
MANUAL_SPELLING = {("9990", "QTD_LIN_9"): "QTD_LIN", ("J150", "VL_CTA_INI_"): "VL_CTA_INI"}
TEXT_DEFAULT = 255


def clean(name):
    return re.sub(r"[\\\s*]", "", name)


def tables(manual):
    """{register: [row dict]} for the first field table after each register heading."""
    lines = open(manual, encoding="utf-8").read().split("\n")
    found = {}
    current = None
    i = 0
    while i < len(lines):
        heading = re.match(r"^#####\s+Registro\s+([0-9A-Z]{4})\b", lines[i])
        if heading:
            current = heading.group(1)
        elif current and current not in found and lines[i].startswith("|") and "**Campo**" in lines[i] \
                and "Tamanho" in lines[i]:
            header = [clean(c) for c in lines[i].strip().strip("|").split("|")]
            rows = []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                # Numbered rows; a table without numbers (0035) names its fields all the same.
                if len(cells) >= len(header) and (cells[0].isdigit() or (not cells[0] and cells[1])):
                    rows.append(dict(zip(header, cells)))
                i += 1
            found[current] = rows
            continue
        i += 1
    return found


def size_of(reg, field, kind, text):
    text = text.strip()
    if kind == "C":
        if text in ("-", "(*)"):
            return TEXT_DEFAULT
        if "megabytes" in text:
            return 0  # the document of J800/J801, checked as a document
        numbers = [int(n) for n in re.findall(r"\d+", text)]
        if not numbers:
            sys.exit(f"{reg} {field}: size '{text}' not understood")
        return max(numbers)  # "CPF (11) CNPJ (14)"
    if kind == "N":
        if text in ("-", ""):
            return 0
        if not text.isdigit():
            sys.exit(f"{reg} {field}: size '{text}' not understood")
        return int(text)
    sys.exit(f"{reg} {field}: type '{kind}' not understood")


def required(mark):
    return 1 if mark.strip() in ("Sim", "Sm") else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("manual")
    parser.add_argument("--json", default="src/sped/validate/sped-layouts.json")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    original = open(args.json, encoding="utf-8").read()
    reference = json.loads(original)
    manual = tables(args.manual)
    layout = reference["ecd"][VERSION]
    covered = []
    for reg in sorted(layout):
        entry = layout[reg]
        entry.pop("size", None)
        entry.pop("req", None)
        if entry.get("variable"):
            continue
        rows = manual.get(reg)
        if rows is None:
            sys.exit(f"{reg}: no field table in the manual")
        names = [MANUAL_SPELLING.get((reg, clean(r["Campo"])), clean(r["Campo"])) for r in rows]
        if names != entry["fields"]:
            sys.exit(f"{reg}: the manual lists {names}, the reference {entry['fields']}")
        entry["size"] = [size_of(reg, n, r["Tipo"].strip(), r["Tamanho"]) for n, r in zip(names, rows)]
        entry["req"] = [required(r["Obrigatório"]) for r in rows]
        covered.append(reg)
    note = (f"ECD {VERSION} size/req: from the field tables of the ECD layout 9 manual "
            f"(tools/ecd-field-sizes.py), {len(covered)} registers")
    # Sorted, so that the tools that write notes agree whichever ran last.
    reference["notes"] = sorted([n for n in reference["notes"] if not n.startswith(f"ECD {VERSION} size/req:")] + [note])
    text = json.dumps(reference, indent=0, sort_keys=True, ensure_ascii=False)
    if args.check:
        same = text == original
        print("up to date" if same else "differs from the manual")
        return 0 if same else 1
    with open(args.json, "w", encoding="utf-8") as out:
        out.write(text)
    print(f"{len(covered)} registers of ECD {VERSION} with sizes and required marks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
