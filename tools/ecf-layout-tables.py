#!/usr/bin/env python3
"""Writes the ECF layouts 0010, 0011 and 0012 of the validator's layout reference from the
field tables of the tax authority's ECF manuals of layouts 11 and 12.

    tools/ecf-layout-tables.py [--json src/sped/validate/sped-layouts.json] [--check]

The manuals' tables are kept in tools/ecf-manual/leiaute-11.json and leiaute-12.json: per
register, its fields as the manual's table gives them ([name, type, size, decimals, valid
values, required]) and, for the blocks this system writes, the manual's rules. They were
transcribed from the public per-register tables of the manuals (repository
marciorodrigz00-cyber/ecf-ecd-descomplicada, content/leiautes/{11,12}/registros/*.json),
each register's field count checked against the table's own numbering; divergencias.json
beside them lists the contradictions the manuals hold.

Layout 0010 (calendar year 2023) is written from the manual of layout 11, whose field lists
are those of layout 10 except for register 0021, whose new list of incentive regimes came
with layout 11: 0010's 0021 keeps the list the reference already holds for 0010.

What is written, aligned with "fields" (field 0 is REG):
  "type": "NS" for the manual's signed numbers (a value that carries its own sign, in a
          register without a debit/credit indicator for it); "N" for its other numbers
          ("N", dates "D") and for the three value fields the manual types "C" although
          they carry decimals (L100, P100 and U100 VAL_CTA_REF_FIN: the manual's own slip,
          see divergencias.json); else "C".
  "dec":  the stated decimals, 0 for "-".
  "size": the stated size (digits for numbers, the decimal comma not counted), 14 for a
          CPF-or-CNPJ field, 0 where the manual sets no limit.
  "req":  1 where the manual marks the field required ("Sim"), except where the manual's
          own rule empties it in a common case (NOT_REQUIRED below).
The file is rewritten in the form it is kept in (keys sorted, one item per line); --check
only says whether it already holds what the manuals give (status 1 when not).
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# A required mark that the manual's own rules contradict: 0020.IND_QTE_SCP is "Sim" in the
# table, but REGRA_SCP_NAO_PREENCHER_QTD has it empty unless the company is an SCP's
# ostensible partner (TIP_ECF 1).
NOT_REQUIRED = {("0020", "IND_QTE_SCP")}
NUMERIC_TEXT = {("L100", "VAL_CTA_REF_FIN"), ("P100", "VAL_CTA_REF_FIN"), ("U100", "VAL_CTA_REF_FIN")}


def number(text):
    text = text.strip()
    return int(text) if re.fullmatch(r"\d+", text) else None


def entry(reg, fields, source):
    out = {"fields": [], "type": [], "dec": [], "size": [], "req": [], "src": source}
    for name, kind, size, dec, _values, required in fields:
        decimals = number(dec) or 0
        numeric = kind in ("N", "NS", "D") or (reg, name) in NUMERIC_TEXT
        if "CPF" in size and "CNPJ" in size:
            length = 14
        else:
            length = number(size) or 0
        out["fields"].append(name)
        out["type"].append(kind if kind == "NS" else "N" if numeric else "C")
        out["dec"].append(decimals)
        out["size"].append(length)
        out["req"].append(1 if required.strip() == "Sim" and (reg, name) not in NOT_REQUIRED else 0)
    return out


def layout(manual):
    data = json.load(open(os.path.join(HERE, "ecf-manual", manual), encoding="utf-8"))
    source = "manual-L" + data["layout"].lstrip("0")
    return {r["reg"]: entry(r["reg"], r["fields"], source) for r in data["registers"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--json", default=os.path.join(HERE, "..", "src", "sped", "validate", "sped-layouts.json"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    reference = json.load(open(args.json, encoding="utf-8"))
    ecf = reference["ecf"]

    wanted = {}
    wanted["0012"] = layout("leiaute-12.json")
    eleven = layout("leiaute-11.json")
    wanted["0011"] = eleven
    ten = json.loads(json.dumps(eleven))
    ten["0021"] = ecf["0010"]["0021"]
    wanted["0010"] = ten

    changed = [v for v in wanted if ecf.get(v) != wanted[v]]
    if args.check:
        if changed:
            print("not up to date: " + ", ".join(changed))
            return 1
        print("up to date")
        return 0
    ecf.update(wanted)
    note = "ECF 0010-0012: from the ECF manuals of layouts 11 and 12 (tools/ecf-layout-tables.py); 0010's 0021 from the earlier reference"
    notes = [n for n in reference.get("notes", []) if not n.startswith("ECF 0010-0012:")]
    reference["notes"] = sorted(notes + [note])  # as tools/ecd-field-sizes.py keeps them
    with open(args.json, "w", encoding="utf-8") as f:
        f.write(json.dumps(reference, indent=0, sort_keys=True, ensure_ascii=False))
    print("written: " + ", ".join(sorted(wanted)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
