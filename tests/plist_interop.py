#!/usr/bin/env python3
"""plistlib's side of the interoperability test (tests/PlistInteropTest.cpp).

    plist_interop.py canon FILE   print what plistlib reads from FILE
    plist_interop.py write FILE   write the cases below with plistlib, then
                                  print what plistlib reads back from FILE
    plist_interop.py write-binary FILE   the same in the binary form

The printed form names every type and keeps every bit, so the C++ side can
compare values and types exactly: s<utf-8 hex> i<decimal> r<IEEE hex> t f
d<seconds since 1970> b<hex> [a,b] {k:v,...}.
"""
import datetime
import plistlib
import struct
import sys

EPOCH = datetime.datetime(1970, 1, 1)


def canon(v):
    if isinstance(v, str):
        return "s" + v.encode("utf-8").hex()
    if isinstance(v, bool):
        return "t" if v else "f"
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, float):
        return "r" + struct.pack(">d", v).hex()
    if isinstance(v, datetime.datetime):
        return "d%d" % ((v - EPOCH) // datetime.timedelta(seconds=1))
    if isinstance(v, bytes):
        return "b" + v.hex()
    if isinstance(v, list):
        return "[" + ",".join(canon(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ",".join(canon(k) + ":" + canon(x) for k, x in v.items()) + "}"
    raise TypeError(type(v))


def cases():
    strings = ["a<b", "a&b", "]]>", "\"quoted\" 'single'", "caf\u00e9 \u6771\u4eac",
               "\U0001F600 astral", "cr\rhere", "crlf\r\nhere", "lf\nhere", "tab\there", "",
               "  spaces  ", "&amp; literal", "\u20ac\ufffd\ufeff", "\ufeffleading", "\ufeff"]
    integers = [0, -3, 2**31 - 1, -2**31, 2**32 - 1, 2**63 - 1, -2**63, 2**64 - 1]
    dates = [datetime.datetime(1900, 1, 1), datetime.datetime(1970, 1, 1),
             datetime.datetime(2038, 1, 19, 3, 14, 8), datetime.datetime(2100, 12, 31, 23, 59, 59)]
    reals = [0.0, -0.0, 0.1, -2.5, 1e16, 1e-5, 1.7976931348623157e308, 5e-324, float("inf"),
             float("-inf")]
    return {
        "strings": strings,
        "integers": integers,
        "dates": dates,
        "reals": reals,
        "bools": [True, False],
        "data": [b"", b"\x00\x01\xff", bytes(range(256)) * 2],
        "nested": {"a": [[], {}, [{"k": [1, "x", {"deep": [b"z"]}]}]], "\u00e9\U0001F600": {}},
        "keys": {"<&>": 1, "": 2, "cr\r": 3, "\ufeffk": 4},
    }


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode in ("write", "write-binary"):
        fmt = plistlib.FMT_BINARY if mode == "write-binary" else plistlib.FMT_XML
        with open(path, "wb") as f:
            plistlib.dump(cases(), f, fmt=fmt, sort_keys=False)
    with open(path, "rb") as f:
        print(canon(plistlib.load(f)))


if __name__ == "__main__":
    main()
