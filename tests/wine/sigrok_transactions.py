#!/usr/bin/python3
"""The I2C transactions that sigrok's decoder, an independent one, finds in a
value change dump, one a line in the form of the bench shim's chip log:
"S 11W+ 01+ 10+ 05+ P" (a start, the address with the direction and its
acknowledge, each byte with its acknowledge, a stop), so that a trace can be
compared with what the virtual chip decoded.

    sigrok_transactions.py TRACE

A start and stop with no address byte between is no transaction, as the chip
counts them. Exits 1 when sigrok-cli fails or says something not understood.
"""
import subprocess
import sys

ANNOTATIONS = "i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write"


def annotations(trace):
    """sigrok-cli's lines without their decoder's name: "Address write: 11"."""
    decoded = subprocess.run(
        ["sigrok-cli", "-I", "vcd:compress=1000", "-i", trace, "-P", "i2c:scl=scl:sda=sda", "-A", ANNOTATIONS],
        capture_output=True, text=True, check=True)
    return [line.removeprefix("i2c-1: ") for line in decoded.stdout.splitlines() if line]


def transactions(lines):
    """Each transaction's text. An address or byte is taken as not acknowledged
    ("-") until sigrok reads its acknowledge."""
    found = []
    parts = None  # the open transaction's, from its start
    addressed = False

    def end():
        if parts is not None and addressed:
            found.append(" ".join(parts))

    for line in lines:
        kind, _, value = line.partition(": ")
        if kind.startswith("Start"):
            end()
            parts, addressed = ["S"], False
        elif parts is None:
            continue
        elif kind == "Stop":
            parts.append("P")
            end()
            parts = None
        elif kind.startswith("Address "):
            parts.append(value + ("R" if kind == "Address read" else "W") + "-")
            addressed = True
        elif kind.startswith("Data "):
            parts.append(value + "-")
        elif kind == "ACK":
            parts[-1] = parts[-1][:-1] + "+"
        elif kind not in ("NACK", "Write", "Read"):  # Write and Read: the direction bit, said again
            raise ValueError("sigrok said: " + line)
    end()
    return found


def main():
    try:
        for transaction in transactions(annotations(sys.argv[1])):
            print(transaction)
    except (subprocess.CalledProcessError, ValueError) as failure:
        print("sigrok_transactions.py:", failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
