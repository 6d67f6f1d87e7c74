#!/usr/bin/env python3
"""Block totals of a generated tape (bench/tape_gen.cpp) with the standard decimal
module: the outside reference that scripts/bench.sh times beside sumvelle-cli.

Usage: block_totals.py FILE. Prints the number of blocks and the last total.
Computes as the calculator does: 34 digits, half up, + and - binding looser than
* and /, "+ p%" adding p % of the value above rounded to cents, each total rounded
to cents, a result line opening the next block with its total. It knows only the
line shapes the generator writes.
"""
import decimal
import re
import sys

decimal.setcontext(decimal.Context(prec=34, rounding=decimal.ROUND_HALF_UP))
D = decimal.Decimal
CENT = D("0.01")
HUNDRED = D(100)
CALC = re.compile(r"\s*([-+*/])\s*([A-Za-z_]\w*|[0-9.]+)(%?)")
DEFINITION = re.compile(r"\s*([A-Za-z_]\w*)\s*=\s*([0-9.]+)")


def main(path):
    variables = {}
    blocks = 0
    total = last = D(0)
    acc = term = None  # the block so far: acc (sign) term
    sign = "+"
    in_block = after_separator = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            stripped = line.strip()
            if stripped.startswith("--"):
                if in_block:
                    value = term if acc is None else acc + term if sign == "+" else acc - term
                    total = last = value.quantize(CENT)
                    blocks += 1
                in_block, after_separator = False, True
                continue
            m = CALC.match(line)
            if not m:
                d = DEFINITION.match(line)
                if d:
                    variables[d.group(1).lower()] = D(d.group(2))
                in_block = after_separator = False
                continue
            op, operand, percent = m.groups()
            if operand[0].isalpha() or operand[0] == "_":
                value = variables.get(operand.lower(), D("NaN"))
            else:
                value = D(operand)
            if after_separator:
                acc, term, in_block, after_separator = None, total, True, False
            elif not in_block:
                acc, term, in_block = None, -value if op == "-" else value, True
            elif op in "+-":
                acc = term if acc is None else acc + term if sign == "+" else acc - term
                sign = op
                term = (acc * (value / HUNDRED)).quantize(CENT) if percent else value
            else:
                if percent:
                    value = value / HUNDRED
                term = term * value if op == "*" else term / value
    print(f"blocks {blocks}")
    print(f"last total {last}")


if __name__ == "__main__":
    main(sys.argv[1])
