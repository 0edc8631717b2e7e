#!/usr/bin/python3
"""Reads debugger pages (HTML documents separated by NUL bytes) on standard input and prints what
an HTML5 parser (html5lib) finds in each: its title (the first h2), every table with its rows and
the texts of their cells, and the whole text of the body. One line per item:

    page
    title<TAB>text
    table
    row
    cell<TAB>text
    text<TAB>text

Texts escape backslash, tab and line end as \\\\, \\t and \\n. Used by the debugger's page tests as
an independent reader of the pages the engine writes.
"""
import argparse
import sys

import html5lib


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def text_of(element):
    return "".join(element.itertext())


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    data = sys.stdin.buffer.read().decode("utf-8", errors="replace")
    out = []
    for document in data.split("\0"):
        tree = html5lib.parse(document, namespaceHTMLElements=False)
        out.append("page")
        heading = tree.find(".//h2")
        if heading is not None:
            out.append("title\t" + escaped(text_of(heading)))
        for table in tree.iter("table"):
            out.append("table")
            for row in table.iter("tr"):
                out.append("row")
                for cell in row:
                    if cell.tag in ("td", "th"):
                        out.append("cell\t" + escaped(text_of(cell)))
        body = tree.find(".//body")
        out.append("text\t" + escaped(text_of(body) if body is not None else ""))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
