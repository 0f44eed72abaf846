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


def readme_python_commands():
    with open(os.path.join(EXAMPLES, "..", "README.md"), encoding="utf-8") as readme:
        return [line[4:].rstrip("\n") for line in readme
                if line.startswith("    python3 -c 'import krv")]


def test_the_readmes_python_command_runs_as_it_stands(start_sim, tmp_path):
    start_sim(5)
    commands = readme_python_commands()
    assert len(commands) == 1
    # The Python the module is built for, as the package's python3 is the distribution's.
    path = os.path.dirname(sys.executable) + os.pathsep + os.environ["PATH"]
    done = subprocess.run(commands[0], shell=True, cwd=tmp_path, capture_output=True, text=True,
                          timeout=60, env=dict(os.environ, PATH=path))
    assert done.returncode == 0, done.stderr
    assert done.stdout == "1024 5.1e-05\n"
    rows = subprocess.run(["sigrok-cli", "-i", str(tmp_path / "run.sr"), "-O", "csv"],
                          capture_output=True, text=True, timeout=60, check=True).stdout
    assert len([row for row in rows.splitlines() if row and row[0].isdigit()]) == 1024
