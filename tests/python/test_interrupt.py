"""Ctrl-C during a capture: the run is stopped on the adapter, KeyboardInterrupt is raised, and
the adapter answers the next command. And threads: the GIL is released while a call waits."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import krv
from conftest import DEADLINE, wait_for

# Waits in a capture until SIGINT comes, then shows the next command's answer.
CHILD = """
import krv, sys
a = krv.open(port=5)
print("capturing", flush=True)
try:
    a.capture(samples=int(sys.argv[1]), period=sys.argv[2])
    print("completed", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print("next", a.read_all(), flush=True)
"""


def run_interrupted(sim, samples, period, moment):
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(samples), period],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        wait_for(lambda: moment(sim.received()), "the moment to interrupt")
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=DEADLINE)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    return child.returncode, out, err


def test_ctrl_c_while_the_block_fills_stops_the_run(start_sim):
    sim = start_sim(5)
    # 1024 samples every 510 ms would take nine minutes: only the interrupt ends it.
    code, out, err = run_interrupted(sim, 1024, "510ms", lambda sent: "TG" in sent)
    assert (code, out.splitlines()[:2]) == (0, ["capturing", "interrupted"]), err
    assert out.splitlines()[2].startswith("next (")
    sim.wait_received("CB2")
    sent = sim.received()
    # "HL", then the reading; a signal that came while the answer to "TG" was still on its way
    # leaves that answer for "HL" to take, and a new connection puts the line back in step.
    assert sent[sent.index("TG") + 1:] in (["HL", "CB2"], ["HL", "RS", "QU", "RM1", "CB2"])


def test_ctrl_c_while_the_block_comes_in_drops_the_rest(start_sim):
    sim = start_sim(5, wire="real")  # a 16384-sample block takes 2.8 s on the wire
    code, out, err = run_interrupted(sim, 16384, "1.02us", lambda sent: "BB0" in sent)
    assert (code, out.splitlines()[:2]) == (0, ["capturing", "interrupted"]), err
    assert out.splitlines()[2].startswith("next (")
    sim.wait_received("CB2")
    sent = sim.received()
    # "HL" unanswered, then a new connection: reset (which stops the block), identify, switch,
    # and the reading.
    assert sent[sent.index("BB0") + 1:] == ["HL", "RS", "QU", "RM1", "CB2"]


def test_one_thread_captures_while_another_reads_another_adapter(start_sim):
    start_sim(5, wire="real")
    start_sim(6, "--signal0", "const:0.5", wire="real")
    readings, errors = [], []
    capturing = threading.Event()

    def take_block():
        try:
            with krv.open(port=5) as a:
                capturing.set()
                readings.append(a.capture(samples=16384, period="1.02us"))
        except Exception as e:  # the main thread checks it
            errors.append(e)
        finally:
            capturing.set()

    thread = threading.Thread(target=take_block)
    with krv.open(port=6) as b:
        thread.start()
        capturing.wait(DEADLINE)
        during = 0
        while thread.is_alive() and during < 10000:
            assert b.read() == pytest.approx(0.5, abs=0.001)
            during += 1
        thread.join(DEADLINE)
    assert not thread.is_alive() and not errors
    assert len(readings[0]) == 16384
    # The block took seconds on the wire: the other adapter was read all along.
    assert during >= 20


def test_two_threads_on_one_adapter_take_turns(start_sim):
    start_sim(5, "--signal0", "const:1.25")
    with krv.open() as a:
        results = []

        def work():
            for _ in range(20):
                results.append(a.read())
            results.append(len(a.capture(samples=1024)))

        threads = [threading.Thread(target=work) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(DEADLINE)
        assert not any(t.is_alive() for t in threads)
    assert results.count(1024) == 3
    assert all(r == pytest.approx(1.25, abs=0.001) for r in results if r != 1024)
