#!/usr/bin/env python3
"""A test rig's measurement with the krv module: set a D/A level, take a block, check it with
numpy, keep it as a sigrok session and plot it with matplotlib (when it is installed).

Usage: krv_capture.py [--port N | --device TTY] [--volts V] [--out BASENAME]

Wire D/A output 0 to A/D input 0 (krvsim --signal0 dac0 does it for the simulator).
"""
import argparse
import sys

import numpy as np

import krv


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, help="the adapter's port COMn: (default: the first)")
    parser.add_argument("--device", help="the adapter's tty, opened directly")
    parser.add_argument("--volts", type=float, default=1.2, help="the D/A level to check")
    parser.add_argument("--out", default="run", help="writes BASENAME.sr and BASENAME.png")
    args = parser.parse_args()

    try:
        with krv.open(port=args.port, device=args.device) as a:
            print(f"{a.model} on COM{a.port}: ({a.device}), {a.identification!r}")
            a.da(channel=0, volts=args.volts)
            c = a.capture(samples=4096, period="51us", channel=0)
    except krv.Error as error:
        sys.exit(f"krv_capture.py: {error}")

    mean, spread = float(np.mean(c.volts)), float(np.ptp(c.volts))
    print(f"{len(c)} samples every {c.period_text} from {c.start:%H:%M:%S}: "
          f"mean {mean:.4f} V, spread {spread:.4f} V")
    c.save(args.out + ".sr")
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        c.plot(args.out + ".png")  # krv's own plot, without matplotlib
    else:
        figure, axes = plt.subplots(figsize=(8, 4))
        axes.plot(c.t * 1e3, c.volts, linewidth=0.8)
        axes.axhline(args.volts, color="grey", linestyle="--", label=f"D/A {args.volts} V")
        axes.set(xlabel="ms after the start", ylabel="V",
                 title=f"{c.model} channel {c.channel}, {c.start:%Y-%m-%d %H:%M:%S} UTC")
        axes.legend()
        figure.savefig(args.out + ".png", dpi=100)
    print(f"wrote {args.out}.sr and {args.out}.png")
    return 0 if abs(mean - args.volts) < 0.01 else 1


if __name__ == "__main__":
    sys.exit(main())
