#!/usr/bin/env python3
"""Writes the benchmark site farm: N small sites and one set of big pages.

Sites are paths on one server: /site<N>/ is a home page of about 30 KB with eight links to
pages p1.htm .. p8.htm of about 20 KB each. Site N % 3 == 0 shows an "@" on its home page,
N % 3 == 1 on p3.htm, N % 3 == 2 nowhere. A search of one site therefore asks for 1, 4 or 9
pages, 1,400 for 300 sites.

/big/ holds a home page and nine pages of 300,000 bytes without an "@"; the server maps every
/big<N>/ onto it, so any number of big sites costs one set of files.
"""

import argparse
import os
import random

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
         "exercitation ullamco laboris nisi aliquip ex ea commodo consequat").split()


def filler(rng, size):
    """Paragraphs of plain words, about `size` bytes, with no "@" and no "href="."""
    out = []
    total = 0
    while total < size:
        para = "<p>" + " ".join(rng.choice(WORDS) for _ in range(rng.randint(20, 60))) + ".</p>\n"
        out.append(para)
        total += len(para)
    return "".join(out)


def link(site, page, form):
    # The forms a hand-written page mixes: quoted twice, quoted once, bare, from the root.
    if form == 0:
        return f'<a href="{page}">{page}</a>'
    if form == 1:
        return f"<a class=nav href='{page}' title=x>{page}</a>"
    if form == 2:
        return f"<a href={page}>{page}</a>"
    return f'<a href="/{site}/{page}">{page}</a>'


def page(title, body):
    return ("<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>" + title +
            "</title></head>\n<body>\n" + body + "</body></html>\n")


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def small_site(root, n, rng):
    site = f"site{n}"
    d = os.path.join(root, site)
    os.makedirs(d, exist_ok=True)
    kind = n % 3
    links = [f"p{i}.htm" for i in range(1, 9)]
    parts = []
    for i, target in enumerate(links):
        parts.append(filler(rng, 3500))
        parts.append("<div>" + link(site, target, (n + i) % 4) + "</div>\n")
    if kind == 0:
        parts.append(f"<p>Contact: info@{site}.example</p>\n")
    parts.append(filler(rng, 1500))
    write(os.path.join(d, "index.html"), page(site, "".join(parts)))
    for i, target in enumerate(links, 1):
        body = filler(rng, 10000)
        if kind == 1 and i == 3:
            body += f"<p>Write to <a href=mailto:sales@{site}.example>sales</a></p>\n"
        body += filler(rng, 10000)
        write(os.path.join(d, target), page(f"{site} {target}", body))


def big_site(root, rng, size=300000):
    d = os.path.join(root, "big")
    os.makedirs(d, exist_ok=True)
    links = [f"b{i}.htm" for i in range(1, 10)]
    body = "".join(f'<div><a href="{t}">{t}</a></div>\n' for t in links)
    home = page("big", body + filler(rng, size))
    write(os.path.join(d, "index.html"), home[:size - 8] + "</html>\n")
    for t in links:
        text = page("big " + t, filler(rng, size))
        write(os.path.join(d, t), text[:size - 8] + "</html>\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("root", help="directory to fill (the server's document root)")
    ap.add_argument("-n", "--sites", type=int, default=300)
    args = ap.parse_args()
    rng = random.Random(7)
    for n in range(args.sites):
        small_site(args.root, n, rng)
    big_site(args.root, rng)


if __name__ == "__main__":
    main()
