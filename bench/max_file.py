#!/usr/bin/env python3
"""Writes the largest tape the file limits accept: 2,000,000 lines (the last one
without a line break) of about 90 bytes, blocks of 2 to 9 calculation lines with
long comments, each closed by a separator and followed by a text line.

    python3 bench/max_file.py OUT.smvl
"""
import random
import sys

LINES = 2_000_000
WORDS = "groceries water power rent fuel travel books tools garden repairs insurance phone".split()


def main() -> None:
    rng = random.Random(7)
    out = []
    while len(out) < LINES:
        for j in range(rng.randint(2, 9)):
            op = "+" if j == 0 else rng.choice("++++-*/")
            body = f" {op} {rng.randint(1, 99999)}.{rng.randint(0, 99):02d} "
            body += " ".join(rng.choice(WORDS) for _ in range(20))
            out.append(body[:99])
        out.append(" " + "-" * 15 + " ")
        out.append("Subtotal note " + "x" * 85)
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out[:LINES]))


if __name__ == "__main__":
    main()
