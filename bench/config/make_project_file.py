#!/usr/bin/env python3
"""Writes a project file of about SIZE megabytes in the layout the program writes (CR LF before each
start tag, typed values, attributes, multi-language texts, lists, multi-line and non-ASCII text),
like a large catalogue's Etk.blk: the usual VIEWER/USER/DATABASE sections, then many sections of
groups of keys, some of them variants.

Usage: bench/config/make_project_file.py OUT [SIZE_MB]   (default 50)
"""
import sys

out_path = sys.argv[1]
target = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 50 * 1024 * 1024

HEAD = """<?xml version="1.0" encoding="UTF-8"?>\r
<BRENLOW Version="1.1" ProgVersion="3.2.0" changed="2026-12-01" LatestVersion="3.2.0">\r
<VIEWER>\r
<ProgName BLSP="ML" GUID="5B0C2E7A41D94F3C8E61A2B7D09F4C15">\r
<DE>sGroßer Ersatzteilkatalog</DE>\r
<EN>sLarge Parts Catalogue</EN>\r
<FR>sGrand catalogue de pièces</FR></ProgName>\r
<LANGUAGES>lsDE|sEN|sFR</LANGUAGES>\r
<MaxHeapSize>i512</MaxHeapSize>\r
<OpenExtLinksStandard>bTrue</OpenExtLinksStandard>\r
<Optic>\r
<Design>sFlat</Design></Optic>\r
<Logos>\r
<Start>slogos\\start.png</Start></Logos></VIEWER>\r
<USER>\r
<ViewerSprache>sDE</ViewerSprache>\r
<DataBaseSprache>sDE</DataBaseSprache>\r
<DokuSprache>sDE</DokuSprache></USER>\r
<DATABASE>\r
<LANGUAGES>lsDE|sEN|sFR</LANGUAGES>\r
<LANGUAGESFALLBACK>lsEN</LANGUAGESFALLBACK></DATABASE>"""


def key(section, group, n):
    kind = n % 6
    name = f"Key{n}"
    if kind == 0:
        return (f"\r\n<{name}>sC:\\Katalog\\Daten\\{section}\\Bild{n}.png; Baugruppe mit Umlauten äöü ß "
                f"&amp; &lt;Sonderzeichen&gt;</{name}>")
    if kind == 1:
        return f"\r\n<{name}>i{n * 7919 % 100000}</{name}>"
    if kind == 2:
        return (f"\r\n<{name} BLSP=\"ML\" GUID=\"{n:032X}\">\r\n<DE>sBauteil {n} Beschreibung</DE>"
                f"\r\n<EN>sPart {n} description</EN>\r\n<FR>sPièce {n} description</FR></{name}>")
    if kind == 3:
        return f"\r\n<{name}>lsDE|sEN|sFR|sa#007Cb|s{group} {n}|sZH 中文</{name}>"
    if kind == 4:
        return (f"\r\n<{name}>sErste Zeile {n}&#x0D;&#x0A;Zweite Zeile mit &quot;Zitat&quot;"
                f"&#x0D;&#x0A;Dritte Zeile Ελληνικά</{name}>")
    return f"\r\n<{name} Valid=\"true\" Count=\"{n}\">bTrue</{name}>"


def section(name, n, attributes=""):
    parts = [f"\r\n<{name}{attributes}>"]
    for group in range(40):
        parts.append(f"\r\n<Group{group}>")
        for _ in range(25):
            parts.append(key(name, group, n))
            n += 1
        parts.append(f"\r\n</Group{group}>")
    parts.append(f"\r\n</{name}>")
    return "".join(parts).encode("utf-8"), n


# Nine tenths main sections, then variant A's copies of the first sections.
with open(out_path, "wb") as out:
    out.write(HEAD.encode("utf-8"))
    written = len(HEAD.encode("utf-8"))
    sections = n = 0
    while written < target * 9 // 10:
        text, n = section(f"Section{sections}", n)
        out.write(text)
        written += len(text)
        sections += 1
    out.write(b"\r\n<Variants>\r\n<A>")
    variant = 0
    while written < target:
        text, n = section(f"Section{variant}", n, ' Valid="true"')
        out.write(text)
        written += len(text)
        variant += 1
    out.write(b"\r\n</A>\r\n</Variants>\r\n</BRENLOW>")
print(f"{out_path}: {written} bytes, {n} keys, {sections} sections, {variant} in variant A")
