#!/usr/bin/env python3
"""Writes a data file of COUNT bookmark-like records with plistlib.

    make-plist-fixture.py COUNT OUT [--seed N]

The same seed gives the same file, so the codec and store benchmarks can
compare their figures on one input. Records hold what Vesk stores: type,
path, title (40-80 characters, some of them not ASCII), counter, date, ID,
and for some kinds a program.
"""
import argparse
import datetime
import plistlib
import random

KINDS = ["website", "website", "website", "file", "folder", "app", "mail", "vCard", "iTunes"]
PROGRAMS = {"website": ["Safari", "Google Chrome"], "iTunes": ["iTunes"], "mail": ["Mail"]}
WORDS = ["release", "notes", "budget", "meeting", "draft", "holiday", "photos", "invoice",
         "Zürich", "café", "naïve", "Ærø", "Łódź", "東京", "résumé", "straße", "Ελλάδα", "report",
         "project", "archive", "summer", "quarterly", "review", "a&b", "<tag>", "Q3"]
HOSTS = ["example.com", "news.example.org", "wiki.example.net", "shop.example.co.uk"]


def title(rng):
    target = rng.randint(40, 80)
    words = []
    while len(" ".join(words)) < target:
        words.append(rng.choice(WORDS))
    return " ".join(words)[:target].rstrip() or "untitled"


def path(rng, kind):
    if kind == "website":
        segments = "/".join(rng.choice(WORDS).lower() for _ in range(rng.randint(1, 4)))
        return "https://%s/%s?id=%d" % (rng.choice(HOSTS), segments, rng.randint(1, 10**6))
    if kind == "mail":
        return "<%08x.%d@mail.example.com>" % (rng.getrandbits(32), rng.randint(1, 9999))
    if kind == "vCard":
        return "%08X-%04X-%04X:ABPerson" % (rng.getrandbits(32), rng.getrandbits(16),
                                            rng.getrandbits(16))
    base = "/home/user/" + "/".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
    return base + ("/" if kind in ("folder", "app") else ".pdf")


def records(count, seed):
    rng = random.Random(seed)
    start = datetime.datetime(2009, 1, 1)
    for i in range(count):
        kind = rng.choice(KINDS)
        r = {
            "type": kind,
            "path": path(rng, kind),
            "title": title(rng),
            "counter": rng.choice([0, 0, 0, 1, 2, 3, rng.randint(4, 500)]),
            "date": start + datetime.timedelta(seconds=rng.randint(0, 15 * 365 * 86400)),
            "ID": i + 1,
        }
        if kind in PROGRAMS:
            r["program"] = rng.choice(PROGRAMS[kind])
        yield r


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("count", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    with open(args.out, "wb") as f:
        plistlib.dump(list(records(args.count, args.seed)), f, sort_keys=False)


if __name__ == "__main__":
    main()
