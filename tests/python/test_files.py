"""Saved captures read back with the tools their users read them with."""

import subprocess

import numpy as np
import pytest

import krv

SINE = "sine:freq=1000,amp=1.1,offset=1.2"


@pytest.fixture
def capture(start_sim):
    start_sim(5, "--signal1", SINE)
    with krv.open() as a:
        return a.capture(samples=2048, period="20.4us", channel=1)


def test_a_session_file_reads_back_in_sigrok_cli(capture, tmp_path):
    path = tmp_path / "run one.sr"
    capture.save(path)
    shown = subprocess.run(["sigrok-cli", "-i", str(path), "-O", "csv"], capture_output=True,
                           text=True, check=True).stdout.splitlines()
    assert "; Channels (1/1): CH1" in shown
    assert "; Samplerate: 49.02 kHz" in shown  # 1 / 20.4 us, to the nearest hertz
    values = [line for line in shown if line[:1].isdigit()]
    # sigrok keeps single precision and prints six significant digits.
    assert values == [f"{np.float32(v):g}" for v in capture.volts]


def test_a_csv_reads_back_in_numpy_with_its_header(capture, tmp_path):
    path = tmp_path / "run.csv"
    capture.save(str(path))
    header = [line for line in open(path) if line.startswith("# ")]
    assert "# period: 20.4 us (0.00002040 s)\n" in header and "# channel: 1\n" in header
    assert "# adapter: VELMOR DEVICES KRV-MX10 V1.02\n" in header
    assert any(line.startswith("# program: python3-krv ") for line in header)
    rows = [line for line in open(path) if not line.startswith("#")]
    assert rows[0] == "index,time_s,volts\n"
    table = np.loadtxt(rows[1:], delimiter=",")
    assert np.array_equal(table[:, 0], np.arange(2048))
    assert np.array_equal(table[:, 1], capture.t)  # both exact to the nanosecond
    assert np.allclose(table[:, 2], capture.volts, rtol=0, atol=5e-7)


def test_a_wav_reads_back_in_sox(capture, tmp_path):
    path = tmp_path / "run.wav"
    capture.save(path)
    info = subprocess.run(["soxi", str(path)], capture_output=True, text=True, check=True).stdout
    assert "Sample Rate    : 49020" in info and "2048 samples" in info


# An SVG is 800 x 500 points, which ImageMagick shows at 96 dpi.
@pytest.mark.parametrize("name, size", [("run.png", "800x500"), ("run.svg", "1067x667")])
def test_a_plot_is_a_picture_of_the_capture(capture, tmp_path, name, size):
    path = tmp_path / name
    capture.plot(path)
    shown = subprocess.run(["identify", "-format", "%wx%h", str(path)], capture_output=True,
                           text=True, check=True).stdout
    assert shown == size


def test_an_unknown_extension_names_the_known_ones(capture, tmp_path):
    with pytest.raises(ValueError, match=r"\.sr.*|.*\.csv") as raised:
        capture.save(tmp_path / "run.xyz")
    assert ".sr" in str(raised.value) and ".csv" in str(raised.value)
    with pytest.raises(ValueError, match="png or .svg"):
        capture.plot(tmp_path / "run.jpg")
    assert not list(tmp_path.glob("run.*"))


def test_a_file_that_cannot_be_written_is_an_os_error(capture, tmp_path):
    (tmp_path / "a folder.csv").mkdir()
    for name in ("no folder/run.sr", "no folder/run.csv", "no folder/run.png", "a folder.csv"):
        with pytest.raises(OSError):
            capture.save(tmp_path / name)
    assert (tmp_path / "a folder.csv").is_dir()
