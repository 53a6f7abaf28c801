#!/usr/bin/env python3
"""Writes index.html beside the gallery's pictures (<page>__<language>.png): a row per page, a
column per language, each picture linked to itself at full size."""
import html
import pathlib
import sys


def main(folder: pathlib.Path) -> None:
    shots = {}
    languages = set()
    for png in sorted(folder.glob("*__*.png")):
        page, language = png.stem.rsplit("__", 1)
        shots.setdefault(page, {})[language] = png.name
        languages.add(language)
    columns = sorted(languages)
    rows = ["<tr><th>page</th>" + "".join(f"<th>{html.escape(c)}</th>" for c in columns) + "</tr>"]
    for page in sorted(shots):
        cells = []
        for language in columns:
            name = shots[page].get(language)
            cells.append(f'<td><a href="{name}"><img src="{name}" loading="lazy"></a></td>' if name else "<td></td>")
        rows.append(f"<tr><th>{html.escape(page)}</th>{''.join(cells)}</tr>")
    (folder / "index.html").write_text(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Qyx Klenora gallery</title><style>"
        "body{font-family:sans-serif;background:#222;color:#ddd}table{border-collapse:collapse}"
        "th,td{border:1px solid #444;padding:4px;vertical-align:top}th{position:sticky;left:0;background:#333}"
        "img{width:240px}</style></head><body><h1>Qyx Klenora: every page in every language</h1>\n"
        f"<table>\n{chr(10).join(rows)}\n</table></body></html>\n",
        encoding="utf-8",
    )


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
