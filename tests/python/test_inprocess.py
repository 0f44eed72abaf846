"""The module against the simulated adapter inside this process (the test build's
krv._krv.insim), on a virtual clock: every command the module sends, and runs of minutes
without the minutes."""

import pytest

import krv

if not hasattr(krv._krv, "insim"):
    pytest.skip("only the module of the test build (python-insim) has the simulator",
                allow_module_level=True)
insim = krv._krv.insim

CONNECT = ["RS", "QU", "RM1"]


@pytest.fixture
def sim(krv_root):
    simulator = insim.Simulator("KRV-MX10", 5)
    yield simulator
    simulator.close()


def test_a_capture_is_the_block_run_of_the_sampling_page(sim):
    sim.set_signal(1, "sine:freq=0.01,amp=1,offset=1.2")
    with krv.open(port=5) as a:
        c = a.capture(samples=2048, period="510ms", channel=1)  # 17 minutes, virtually
    assert sim.commands() == CONNECT + ["AD0", "SC5", "SK2", "SU1", "ML1", "TS0", "TG", "BB1",
                                        "HL"]
    assert sim.now_ms >= 2048 * 510
    # The link's conversion, in its order: code x (1/65535) x 2.45.
    assert list(c.volts) == [code * (1 / 65535) * 2.45 for code in sim.memory(1)[:2048]]
    assert c.t[-1] == pytest.approx(2047 * 0.51)


@pytest.mark.parametrize("trigger, number, command", [
    ("ext-rising", 1, "TE"), ("cp-minus", 4, "TE"), (None, 0, "TG"), ("gpio-falling", 6, "TE")])
def test_the_trigger_chooses_the_start_command(sim, trigger, number, command):
    sim.trigger_after(100)
    with krv.open(port=5) as a:
        a.capture(samples=1024, period="1.02us", trigger=trigger)
    sent = sim.commands()
    assert sent[sent.index(f"TS{number}") + 1] == command
    assert ("GB0" in sent) == (trigger or "").startswith("gpio")


def test_a_trigger_that_never_comes_times_out_after_a_minute_and_stops(sim):
    sim.trigger_after(None)
    with krv.open(port=5) as a:
        with pytest.raises(krv.TimeoutError, match="no completion within 60 s"):
            a.capture(samples=1024, period="1.02us", trigger="ext-falling")
        assert sim.commands()[-1] == "HL"
    assert 60_000 <= sim.now_ms < 62_000


def test_the_da_command_carries_the_code_raw(sim):
    with krv.open(port=5) as a:
        assert a.da(channel=1, volts=2.43) == 4095
        assert a.da(channel=0, volts=0) == 0
    assert sim.commands()[3:] == ["DB1 \x0f\xff", "DB0 \x00\x00"]


def test_a_silent_adapter_is_a_timeout_after_the_read_time_out(sim):
    sim.add_fault("silent:CB2")
    with krv.open(port=5) as a:
        before = sim.now_ms
        with pytest.raises(krv.TimeoutError) as raised:
            a.read()
    assert raised.value.command == "CB2"
    assert 1000 <= sim.now_ms - before < 1100


def test_a_hang_up_is_a_line_closed_error(sim):
    with krv.open(port=5) as a:
        sim.hang_up()
        with pytest.raises(krv.LineClosedError) as raised:
            a.gpio["D"].read()
    assert raised.value.command == "QP3"


def test_a_ao10_sends_nothing_for_an_a_d_call(krv_root):
    simulator = insim.Simulator("KRV-AO10", 3)
    try:
        with krv.open() as a:
            assert a.port == 3
            for call in (a.read, a.capture):
                with pytest.raises(krv.RefusedError):
                    call()
        assert simulator.commands() == CONNECT
    finally:
        simulator.close()
