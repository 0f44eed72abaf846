"""Every call's result against krvctl's on the same adapter and signal."""

import numpy as np
import pytest

import krv
from conftest import same_block

# Whole cycles in every millisecond: the simulator starts runs on whole milliseconds of its
# clock, so every run of the same settings takes the same samples, the Python module's and
# krvctl's alike, but for the rounding of a sample that lies on a converter step.
SINE = "sine:freq=1000,amp=1.1,offset=1.2"
TRIANGLE = "triangle:freq=2000,amp=1,offset=1.3"


def csv_columns(path):
    rows = [line.split(",") for line in open(path) if line[0].isdigit()]
    return [r[1] for r in rows], [r[2].strip() for r in rows]


def volts_text(v):
    return f"{v:.3f}v"


def test_read_gives_both_channels_as_krvctl_read(start_sim, krvctl):
    start_sim(5, "--signal0", "const:0.75", "--signal1", "const:2.2")
    with krv.open() as a:
        both = a.read_all()
        one = a.read(channel=1)
    assert isinstance(both[0], float)
    assert krvctl("read").stdout == f"ch0 {volts_text(both[0])}\nch1 {volts_text(both[1])}\n"
    assert one == both[1]


@pytest.mark.parametrize("samples, period, channel, krvctl_period", [
    (1024, "51us", 0, ["--period", "51", "--unit", "us"]),
    (2048, 1.02e-6, 1, ["--period", "1.02", "--unit", "us"]),
    (1024, "1.02 ms", 0, ["--period", "1.02", "--unit", "ms"]),
    (16384, 20.4e-6, 1, ["--period", "20.4", "--unit", "us"]),
    (4096, 5.1e-6, 0, ["--period", "5.1", "--unit", "us"]),
])
def test_capture_is_the_block_krvctl_captures(start_sim, krvctl, tmp_path, samples, period,
                                              channel, krvctl_period):
    start_sim(5, "--signal0", SINE, "--signal1", TRIANGLE)
    with krv.open() as a:
        c = a.capture(samples=samples, period=period, channel=channel)
    csv = tmp_path / "krvctl.csv"
    krvctl("capture", "--samples", str(samples), "--channel", str(channel), *krvctl_period,
           "--csv", str(csv))
    times, volts = csv_columns(csv)
    assert c.volts.dtype == np.float64 and c.t.dtype == np.float64
    assert len(c) == len(c.volts) == len(c.t) == samples
    assert same_block(c.volts, volts)
    assert [f"{t:.9f}" for t in c.t] == times
    assert np.ptp(c.volts) > 1.0  # a signal, not a constant that would match anyhow
    assert c.period == pytest.approx(c.t[1])
    assert (c.channel, c.model, c.trigger, c.input) == (channel, "KRV-MX10", "off", "single-ended")


def test_capture_start_is_when_the_run_started(start_sim):
    import datetime
    start_sim(5)
    before = datetime.datetime.now(datetime.timezone.utc)
    with krv.open() as a:
        c = a.capture(samples=1024, period="1.02us")
    after = datetime.datetime.now(datetime.timezone.utc)
    assert c.start.tzinfo is not None
    assert before - datetime.timedelta(milliseconds=1) <= c.start <= after


def test_capture_with_a_trigger_waits_for_its_edge(start_sim):
    sim = start_sim(5, "--trigger-after", "50")
    with krv.open() as a:
        c = a.capture(samples=1024, period="1.02us", trigger="gpio-rising")
        assert a.gpio["B"].mode == "input"  # the GPIO trigger listens on port B
    assert c.trigger == "gpio-rising"
    sim.wait_received("HL")
    sent = sim.received()
    assert sent[sent.index("TS5") + 1] == "TE"


@pytest.mark.parametrize("period", ["51us", "51 us", "51µs", 51e-6, "510us",
                                    "1.02ms", 0.51, "204 ms"])
def test_periods_of_the_table_are_taken(period):
    assert krv._krv.check_period(period)


@pytest.mark.parametrize("period", ["3us", "51", "51 s", "51ms ", "5.10us", 3e-6, 50e-6, 0.0,
                                    -51e-6, "", float("nan")])
def test_other_periods_are_a_value_error_listing_the_table(start_sim, period):
    start_sim(5)
    with krv.open() as a, pytest.raises(ValueError) as raised:
        a.capture(samples=1024, period=period)
    assert all(p in str(raised.value) for p in krv.PERIODS)


@pytest.mark.parametrize("arguments, match", [
    ({"samples": 1000}, "1024, 2048"), ({"channel": 2}, "channel"), ({"trigger": "up"}, "trigger"),
    ({"input": "diff"}, "input"), ({"timeout": 0}, "time-out"), ({"samples": 1024.0}, "whole"),
    ({"period": None}, "period"),
])
def test_capture_refuses_other_settings_before_sending(start_sim, arguments, match):
    sim = start_sim(5)
    with krv.open() as a:
        sim.wait_received("RM1")
        with pytest.raises(ValueError, match=match):
            a.capture(**arguments)
        assert a.read_all()  # the next command after RM1 is the reading's
        sim.wait_received("CB2")
        assert sim.received() == ["RS", "QU", "RM1", "CB2"]


def test_da_sends_the_code_krvctl_sends_and_the_input_sees_it(start_sim, krvctl):
    start_sim(5, "--signal0", "dac1")
    with krv.open() as a:
        code = a.da(channel=1, volts=1.2)
        seen = a.read(channel=0)
    assert krvctl("da", "1", "1.2").stdout == f"DA1 code {code}\n"
    assert code == 2022
    assert seen == pytest.approx(1.2, abs=0.002)
    with krv.open() as a, pytest.raises(ValueError, match="0 to 2.43"):
        a.da(channel=0, volts=2.5)


def test_gpio_levels_and_modes_as_krvctl_gpio(start_sim, krvctl):
    start_sim(5, "--loop", "C=A", "--pin", "D=0", "--porta", "const:1.5")
    with krv.open() as a:
        assert [p.mode for p in a.gpio] == ["input"] * 4
        a.gpio["a"].mode = "push-pull"
        a.gpio["A"].write(1)
        high = a.gpio["C"].read()
        a.gpio["A"].write(0)
        low = a.gpio["C"].read()
        pin = a.gpio["D"].read()
        a.gpio["A"].mode = "adc"
        volts = a.gpio["A"].volts()
        assert a.gpio["A"].mode == "adc"
    assert (high, low, pin) == (1, 0, 0)
    assert krvctl("gpio", "set", "A", "1", "get", "C").stdout == "1\n"
    assert krvctl("gpio", "set", "A", "0", "get", "C").stdout == "0\n"
    assert krvctl("gpio", "get", "D").stdout == f"{pin}\n"
    assert krvctl("gpio", "voltage").stdout == volts_text(volts) + "\n"


@pytest.mark.parametrize("call, match", [
    (lambda a: a.gpio["E"], "A, B, C and D"),
    (lambda a: setattr(a.gpio["B"], "mode", "adc"), "only port A"),
    (lambda a: setattr(a.gpio["B"], "mode", "output"), "mode is one of"),
    (lambda a: a.gpio["B"].write(2), "level"),
])
def test_gpio_refuses_nonsense(start_sim, call, match):
    start_sim(5)
    with krv.open() as a, pytest.raises((ValueError, KeyError), match=match):
        call(a)


def test_to_pandas_indexes_volts_by_time(start_sim):
    pandas = pytest.importorskip("pandas")
    start_sim(5, "--signal0", SINE)
    with krv.open() as a:
        c = a.capture(samples=1024, period="10.2us")
    frame = c.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == ["volts"] and frame.index.name == "time_s"
    assert np.array_equal(frame["volts"].to_numpy(), c.volts)
    assert np.array_equal(frame.index.to_numpy(), c.t)
    assert frame.attrs["period"] == c.period
