#!/usr/bin/env python3
"""The krv module's two speed goals, measured as a benchmark (not a test):

  capture_ratio  krv.open() + capture(samples=16384) over `krvctl capture --samples 16384` of
                 the same block, both against krvsim paced like the real line (--wire real),
                 alternated in the same run; the median of each. Goal: at most 1.01.
  import_ms      `import krv` in a fresh interpreter with numpy already imported (numpy's own
                 import aside); the median. Goal: at most 30 ms.

Usage: krv_python_bench.py BUILD_DIR [ROUNDS]   (run with the Python the module is built for)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def median_import_ms(env, rounds):
    code = ("import time, numpy; t = time.perf_counter(); import krv; "
            "print((time.perf_counter() - t) * 1e3)")
    return statistics.median(
        float(subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                             text=True, check=True).stdout) for _ in range(rounds))


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    sys.path.insert(0, os.path.join(build, "python"))
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    with tempfile.TemporaryDirectory() as root:
        os.environ["KRV_ROOT"] = env["KRV_ROOT"] = root
        log = open(os.path.join(root, "krvsim.log"), "w+")
        sim = subprocess.Popen([os.path.join(build, "bin", "krvsim"), "--wire", "real",
                                "--port", "5"], stdout=log, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + 20
            while "serving COM5:" not in open(log.name).read():
                if time.monotonic() > deadline or sim.poll() is not None:
                    sys.exit("krvsim did not start: " + open(log.name).read())
                time.sleep(0.01)
            import krv
            csv = os.path.join(root, "capture.csv")
            module, program = [], []
            for _ in range(rounds):
                start = time.perf_counter()
                subprocess.run([os.path.join(build, "bin", "krvctl"), "capture", "--samples",
                                "16384", "--csv", csv], env=env, check=True,
                               capture_output=True)
                program.append(time.perf_counter() - start)
                start = time.perf_counter()
                with krv.open() as a:
                    samples = len(a.capture(samples=16384))
                module.append(time.perf_counter() - start)
                assert samples == 16384
        finally:
            sim.terminate()
            sim.wait()
    ratio = statistics.median(module) / statistics.median(program)
    import_ms = median_import_ms(env, 3 * rounds)
    print(f"krv capture(16384)       median {statistics.median(module):.4f} s "
          f"(min {min(module):.4f}, max {max(module):.4f})")
    print(f"krvctl capture 16384     median {statistics.median(program):.4f} s "
          f"(min {min(program):.4f}, max {max(program):.4f})")
    print(f"capture_ratio            {ratio:.4f}   (goal <= 1.01)")
    print(f"import_ms                {import_ms:.1f}   (goal <= 30)")
    return 0 if ratio <= 1.01 and import_ms <= 30 else 1


if __name__ == "__main__":
    sys.exit(main())
