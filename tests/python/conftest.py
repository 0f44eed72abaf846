"""Fixtures of the krv module's tests: a fresh KRV_ROOT per test, krvsim serving on one end of
a socat pty pair registered as COMn: (as a person wires a simulator without a cable), and
krvctl run on the same adapter for comparison.

CTest passes KRVSIM and KRVCTL (the built programs) and PYTHONPATH (the build tree's
python folder)."""

import os
import subprocess
import time

import pytest

KRVSIM = os.environ.get("KRVSIM", "krvsim")
KRVCTL = os.environ.get("KRVCTL", "krvctl")
DEADLINE = 20.0  # seconds for anything the tests wait on; ten times what it takes


# The converter's step. The simulator takes each block's samples at that block's own start
# time, so a sample lying on a step may round to either side in two runs of the same signal.
VOLTS_STEP = 2.45 / 65535


def same_block(volts, texts):
    """Whether `volts` are the samples krvctl wrote as `texts` (its "%.6f" column): none more
    than one converter step apart, and nearly all the same."""
    if len(volts) != len(texts):
        return False
    apart = [abs(v - float(t)) for v, t in zip(volts, texts)]
    return max(apart) <= VOLTS_STEP * 1.01 and sum(d > 1e-6 for d in apart) <= len(apart) // 100


def wait_for(condition, what, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while not condition():
        if time.monotonic() > end:
            raise AssertionError(f"no {what} within {deadline} s")
        time.sleep(0.01)


class Process:
    """A program the test started, its output collected in a file; ended by its own pid."""

    def __init__(self, args, folder, name, env=None):
        self.log_path = os.path.join(folder, name + ".log")
        self._log = open(self.log_path, "w+b")
        self.process = subprocess.Popen(args, stdout=self._log, stderr=subprocess.STDOUT,
                                        env=env, stdin=subprocess.DEVNULL)

    def text(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()


class Sim:
    """krvsim --tty END1 --register END2 --port PORT: the adapter on END2, attached as
    COMPORT:. `commands()` is what it received (it runs --verbose)."""

    def __init__(self, folder, port, args, wire):
        self.port = port
        self.socat = Process(["socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"], folder,
                             f"socat{port}")
        wait_for(lambda: "starting data transfer loop" in self.socat.text(), "socat pair")
        ends = [line.split("PTY is ")[1].strip()
                for line in self.socat.text().splitlines() if "PTY is " in line]
        self.sim_end, self.device = ends
        self.sim = Process([KRVSIM, "--wire", wire, "--verbose", "--port", str(port),
                            "--tty", self.sim_end, "--register", self.device, *args],
                           folder, f"krvsim{port}")
        wait_for(lambda: "serving COM" in self.sim.text() or self.sim.process.poll() is not None,
                 "krvsim serving")
        assert self.sim.process.poll() is None, self.sim.text()

    def log(self):
        return self.sim.text()

    def received(self):
        """The commands it received, in order, without their CR."""
        return [line.split("<- ")[1].split("\\r")[0]
                for line in self.log().splitlines() if "<- " in line]

    def wait_received(self, command):
        """Waits until its log shows `command`: it logs an exchange after answering it."""
        wait_for(lambda: command in self.received(), f"{command} in the log of krvsim")

    def hang_up(self):
        """Ends socat: both ends close, as when the cable is pulled."""
        self.socat.stop()

    def stop(self):
        self.sim.stop()
        self.socat.stop()


@pytest.fixture
def krv_root(tmp_path, monkeypatch):
    root = tmp_path / "krv root"  # a blank in the path, as a user's folder may have
    root.mkdir()
    monkeypatch.setenv("KRV_ROOT", str(root))
    return root


@pytest.fixture
def start_sim(krv_root, tmp_path):
    """start_sim(port=5, *krvsim_args, wire="fast") -> Sim, stopped when the test ends; wire
    "real" paces the answers as a 115200-baud line would."""
    sims = []

    def start(port=5, *args, wire="fast"):
        sim = Sim(str(tmp_path), port, list(args), wire)
        sims.append(sim)
        return sim

    yield start
    for sim in sims:
        sim.stop()


@pytest.fixture
def krvctl(krv_root):
    """krvctl(*args) -> CompletedProcess, on the same KRV_ROOT."""

    def run(*args, check=True):
        done = subprocess.run([KRVCTL, *args], capture_output=True, text=True, timeout=DEADLINE * 3)
        if check:
            assert done.returncode == 0, f"krvctl {' '.join(args)}: {done.stderr}"
        return done

    return run
