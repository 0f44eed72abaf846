"""The examples run as their readers run them, against the simulator."""

import os
import subprocess
import sys

import pytest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def run(script, folder, *args):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, script), *args], cwd=folder,
                          capture_output=True, text=True, timeout=60)


def test_the_capture_example_checks_the_level_and_writes_its_files(start_sim, tmp_path):
    start_sim(5, "--signal0", "dac0")
    done = run("krv_capture.py", tmp_path, "--volts", "1.5")
    assert done.returncode == 0, done.stderr
    assert "mean 1.49" in done.stdout or "mean 1.50" in done.stdout
    assert (tmp_path / "run.sr").stat().st_size > 0
    assert (tmp_path / "run.png").read_bytes()[:4] == b"\x89PNG"


def test_the_capture_example_says_why_without_an_adapter(krv_root, tmp_path):
    done = run("krv_capture.py", tmp_path)
    assert done.returncode == 1 and done.stderr.startswith("krv_capture.py: ")


def test_the_walkthrough_runs_whole(start_sim, tmp_path):
    pytest.importorskip("matplotlib")
    start_sim(5, "--signal0", "dac0", "--signal1", "sine:freq=1000,amp=1,offset=1.2")
    done = run("krv_walkthrough.py", tmp_path)
    assert done.returncode == 0, done.stderr
    assert "port C is in mode input, not an output" in done.stdout
    for name in ("walkthrough.png", "walkthrough.sr", "walkthrough.csv"):
        assert (tmp_path / name).stat().st_size > 0
