"""The KRV adapters (KRV-MX10, KRV-AI10, KRV-AO10) from Python.

One class per adapter, numpy arrays out, errors as exceptions::

    import krv

    krv.find()                      # the attached adapters: port, model, device
    with krv.open() as a:           # or krv.open(port=5), krv.open(device="/dev/ttyUSB0"),
                                    # krv.open("rfc2217://bench-pi:7000")
        a.model, a.identification   # "KRV-MX10", the adapter's answer to "QU"
        v = a.read(channel=0)       # one reading, in volts
        c = a.capture(samples=4096, period="51us", channel=0, trigger=None)
        c.volts, c.t                # numpy float64 arrays: volts, seconds after the start
        c.period, c.start           # seconds between samples, datetime of the start (UTC)
        c.save("run.sr")            # sigrok session (PulseView, sigrok-cli); .csv, .wav, ...
        c.plot("run.png")           # a picture of the capture (.png or .svg)
        a.da(channel=0, volts=1.2)  # a D/A output level
        a.gpio["A"].mode = "push-pull"
        a.gpio["A"].write(1)
        a.gpio["C"].read()          # the pin level, 0 or 1

Every call goes through the same link to the adapter as krvctl and the application, so a
failure is the one they report: krv.Error and its subclasses carry the English cause as
their message, and the handheld's own message box text as `.box`.

Ctrl-C during a call ends the wait on the line at once, stops a run the call started on the
adapter (so it answers the next command) and raises KeyboardInterrupt. Calls release the GIL
while they wait, so other threads run; one adapter serves one call at a time.
"""

import builtins
import datetime as _datetime
import os as _os

import numpy as _np

from krv import _krv

__all__ = [
    "find", "open", "Adapter", "AdapterInfo", "Capture", "Gpio", "GpioPort",
    "Error", "NoAdapterError", "TimeoutError", "LineClosedError", "ResponseError",
    "SendError", "RefusedError",
    "PERIODS", "SAMPLE_COUNTS", "TRIGGERS",
]

#: The sampling periods the adapter has, as capture() takes them.
PERIODS = ("1.02us", "2.04us", "5.1us", "10.2us", "20.4us", "51us", "102us", "204us", "510us",
           "1.02ms", "2.04ms", "5.1ms", "10.2ms", "20.4ms", "51ms", "102ms", "204ms", "510ms")
#: The block lengths capture() takes.
SAMPLE_COUNTS = (1024, 2048, 4096, 8192, 16384)
#: The trigger sources capture() takes; None is "off".
TRIGGERS = ("off", "ext-rising", "ext-falling", "cp-plus", "cp-minus", "gpio-rising",
            "gpio-falling")


class Error(Exception):
    """A failure on the way to the adapter or of the adapter itself.

    str(error) is the English cause. `box` is the message box text the handheld application
    shows for the same failure ("" when it shows none); `command` the adapter command the
    failure happened at ("TG", "BBn", ...; "" when none).
    """

    def __init__(self, cause, box="", command=""):
        super().__init__(cause)
        self.cause = cause
        self.box = box
        self.command = command


class NoAdapterError(Error):
    """No adapter is attached, or its port does not open."""


class TimeoutError(Error, builtins.TimeoutError):
    """The adapter did not answer in time (a command, a run's completion, a block)."""


class LineClosedError(Error, ConnectionError):
    """The adapter closed the line (unplugged, or its far end went away); open it again."""


class ResponseError(Error):
    """The adapter answered wrongly, or refused a command with a nonzero status."""


class SendError(Error):
    """A command could not be written to the adapter."""


class RefusedError(Error):
    """This adapter or port cannot do it (the KRV-AO10 has no A/D inputs, a port in input
    mode drives no level, ...); nothing was sent."""


_ERRORS = {
    "no-adapter": NoAdapterError,
    "timeout": TimeoutError,
    "line-closed": LineClosedError,
    "response": ResponseError,
    "send-failed": SendError,
    "refused": RefusedError,
    "interrupted": Error,  # on a thread that does not take KeyboardInterrupt
}


def _call(function, *args):
    try:
        return function(*args)
    except _krv.Failure as failure:
        kind, box, cause, command = failure.args
        if kind == "invalid":
            raise ValueError(cause) from None
        raise _ERRORS[kind](cause, box, command) from None


class AdapterInfo(tuple):
    """An attached adapter, as find() lists it: (port, model, device)."""

    __slots__ = ()

    def __new__(cls, port, model, device):
        return super().__new__(cls, (port, model, device))

    port = property(lambda self: self[0], doc="n of its port COMn:")
    model = property(lambda self: self[1], doc='"KRV-MX10", "KRV-AI10" or "KRV-AO10"')
    device = property(lambda self: self[2], doc="the tty behind the port")

    def __repr__(self):
        return f"AdapterInfo(port={self.port}, model={self.model!r}, device={self.device!r})"


def find():
    """The adapters attached to this system and in service, as AdapterInfo(port, model,
    device) in the registry's order (what `krvctl scan` lists as answering ports)."""
    return [AdapterInfo(*entry) for entry in _call(_krv.find)]


def _names_a_device(text):
    if isinstance(text, _os.PathLike):
        return True
    return isinstance(text, str) and ("://" in text or text.startswith("/"))


def open(port=None, device=None):
    """Opens an adapter and identifies it, as the application connects: the port is opened,
    the adapter reset ("RS"), asked for its model ("QU") and switched with "RM1".

    port:   n of the attached port COMn: (see find()).
    device: a tty to open directly, e.g. "/dev/ttyUSB0", or an adapter on another machine:
            "rfc2217://HOST:PORT" (ser2net's telnet(rfc2217) accepter) or "tcp://HOST:PORT"
            (a raw one). krv.open("rfc2217://bench-pi:7000") or krv.open("/dev/ttyUSB0") is
            the same as device=...
    With neither, the first adapter find() lists.

    Returns an Adapter; use it in a `with` block, or call close(). Raises NoAdapterError
    when there is none or its port does not open, TimeoutError when it does not answer.
    """
    if device is None and _names_a_device(port):
        port, device = None, port
    if port is not None and device is not None:
        raise ValueError("give port or device, not both")
    if port is not None and (isinstance(port, bool) or not isinstance(port, int) or port < 1):
        raise ValueError(f"the port is a number from 1 up, not {port!r}")
    if device is not None:
        device = _os.fspath(device)
    return Adapter(_call(_krv.Link, port, device))


class Adapter:
    """One open adapter (see krv.open)."""

    def __init__(self, link):
        self._link = link
        self.gpio = Gpio(self)

    model = property(lambda self: self._link.model, doc='"KRV-MX10", "KRV-AI10" or "KRV-AO10"')
    identification = property(lambda self: self._link.identification,
                              doc='the adapter\'s answer to "QU"')
    port = property(lambda self: self._link.port,
                    doc="n of its port COMn:; 0 for a tty that is not attached")
    device = property(lambda self: self._link.device, doc="the tty opened")
    closed = property(lambda self: self._link.closed, doc="True after close()")

    def read(self, channel=0):
        """One immediate reading of A/D input `channel` (0 or 1), in volts (0 to 2.45)."""
        if channel not in (0, 1):
            raise ValueError("the channel is 0 or 1")
        return self.read_all()[channel]

    def read_all(self):
        """One immediate reading of both A/D inputs, (channel 0, channel 1), in volts."""
        return _call(self._link.read_inputs)

    def capture(self, samples=1024, period="1.02us", channel=0, trigger=None,
                input="single", timeout=None):
        """Takes one block of samples from A/D input `channel` and returns it as a Capture.

        samples: 1024, 2048, 4096, 8192 or 16384.
        period:  the time between samples, one of the adapter's eighteen: "1.02us",
                 "2.04us", "5.1us", ... "510us", "1.02ms", ... "510ms" (a blank before the
                 unit is allowed), or the same length in seconds (51e-6 is "51us"). Any
                 other value is a ValueError that lists them.
        channel: 0 or 1.
        trigger: None (start at once) or one of "ext-rising", "ext-falling", "cp-plus",
                 "cp-minus", "gpio-rising", "gpio-falling" (a GPIO trigger makes port B an
                 input).
        input:   "single" (single-ended) or "differential" (pseudo-differential).
        timeout: seconds to wait for the block to complete; by default the time it takes to
                 fill plus 10 s (plus 60 s with a trigger).

        The run is set up, started, waited for and stopped on the adapter as krvctl capture
        does it. Raises TimeoutError when it does not complete in time (the run is stopped),
        RefusedError on a KRV-AO10; Ctrl-C stops the run and raises KeyboardInterrupt.
        """
        if trigger is None:
            trigger = "off"
        if isinstance(period, (int, float)) and not isinstance(period, bool):
            period = float(period)
        elif not isinstance(period, str):
            raise ValueError(f"the period is one of {', '.join(PERIODS)}, not {period!r}")
        if timeout is not None:
            timeout = float(timeout)
        for name, value in (("samples", samples), ("channel", channel)):
            if isinstance(value, bool) or not isinstance(value, int):
                raise ValueError(f"{name} is a whole number, not {value!r}")
        return Capture(_call(self._link.capture, channel, samples, period, trigger, input,
                             timeout))

    def da(self, channel, volts):
        """Sets D/A output `channel` (0 or 1) to `volts` (0 to 2.43), as the D/A page does
        (code = trunc(volts x 4095 / 2.43)); returns the code sent. RefusedError on a
        KRV-AI10."""
        return _call(self._link.write_da, channel, float(volts))

    def close(self):
        """Closes the port; nothing is sent. Calls after it raise ValueError."""
        self._link.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def __repr__(self):
        if self.closed:
            return "<krv.Adapter closed>"
        return f"<krv.Adapter {self.model} on COM{self.port}: {self.device}>"


class GpioPort:
    """One of the four GPIO ports A to D (a.gpio["A"])."""

    MODES = ("input", "open-drain", "push-pull", "adc")

    def __init__(self, adapter, index):
        self._adapter = adapter
        self._index = index

    name = property(lambda self: "ABCD"[self._index], doc='"A" to "D"')

    @property
    def mode(self):
        """The port's mode as the adapter last accepted it: "input" (the start), "open-drain",
        "push-pull" or "adc" (port A only: its 10-bit A/D input). Assigning sends it."""
        return self._adapter._link.port_mode(self._index)

    @mode.setter
    def mode(self, mode):
        if mode not in self.MODES:
            raise ValueError(f"the mode is one of {', '.join(self.MODES)}, not {mode!r}")
        _call(self._adapter._link.set_port_mode, self._index, mode)

    def read(self):
        """The pin level of an input port, 0 or 1. RefusedError in an output or A/D mode."""
        return _call(self._adapter._link.read_port_level, self._index)

    def write(self, level):
        """Drives an output port (open-drain or push-pull) low (0) or high (1). RefusedError
        in input or A/D mode."""
        if level not in (0, 1):
            raise ValueError("the level is 0 or 1")
        _call(self._adapter._link.set_port_level, self._index, int(level))

    def volts(self):
        """Port A's 10-bit A/D input in volts (0 to 2.43); port A must be in mode "adc"."""
        if self._index != 0:
            raise RefusedError(f"only port A has an A/D input, not port {self.name}")
        return _call(self._adapter._link.read_port_voltage)

    def __repr__(self):
        return f"<krv.GpioPort {self.name}: {self.mode}>"


class Gpio:
    """The GPIO ports of an adapter by letter: a.gpio["A"] to a.gpio["D"]."""

    def __init__(self, adapter):
        self._ports = {letter: GpioPort(adapter, i) for i, letter in enumerate("ABCD")}

    def __getitem__(self, letter):
        try:
            return self._ports[letter.upper() if isinstance(letter, str) else letter]
        except KeyError:
            raise KeyError(f"the ports are A, B, C and D, not {letter!r}") from None

    def __iter__(self):
        return iter(self._ports.values())

    def __len__(self):
        return 4


class Capture:
    """One block taken by Adapter.capture.

    volts:   numpy float64 array, the samples in volts.
    t:       numpy float64 array, each sample's time after the start in seconds.
    period:  seconds between samples; period_text as the adapter names it ("51 us").
    start:   when the run started (datetime in UTC, to the millisecond).
    channel, model, trigger, input: how it was taken.
    """

    def __init__(self, record):
        self._record = record
        self.volts = record.volts
        self.period = record.period_nanos / 1e9
        self.period_text = record.period_text
        self.start = _datetime.datetime.fromtimestamp(record.start_ms / 1000,
                                                      tz=_datetime.timezone.utc)
        self.channel = record.channel
        self.model = record.model
        self.trigger = record.trigger
        self.input = record.input
        self._t = None

    @property
    def t(self):
        # Exact to the nanosecond, as the CSV writes it: k x period in whole nanoseconds.
        if self._t is None:
            self._t = _np.arange(len(self.volts), dtype=_np.int64) * self._record.period_nanos / 1e9
            self._t.setflags(write=False)
        return self._t

    def save(self, path):
        """Writes the capture to `path`, in the format its extension names: .csv (krvctl's
        CSV with its "# " header lines), .png or .svg (a plot), or any of libsigrok's output
        formats: .sr (a session file PulseView and sigrok-cli open), .wav, ... A ValueError
        names the known extensions; OSError when the file cannot be written."""
        self._record.save(_os.fspath(path))

    def plot(self, path):
        """Draws the capture into `path`, a .png (800 x 500 pixels) or .svg, as krvctl
        capture --plot does. (For matplotlib, plot c.t against c.volts.)"""
        path = _os.fspath(path)
        if not path.lower().endswith((".png", ".svg")):
            raise ValueError(f"plot writes a .png or .svg file, not {path!r}")
        self._record.save(path)

    def to_pandas(self):
        """The capture as a pandas DataFrame: the column "volts" indexed by "time_s", with the
        settings in DataFrame.attrs. Needs pandas (Debian: python3-pandas)."""
        try:
            import pandas
        except ImportError as missing:
            raise ImportError("to_pandas needs pandas (Debian: python3-pandas)") from missing
        frame = pandas.DataFrame({"volts": self.volts},
                                 index=pandas.Index(self.t, name="time_s"))
        frame.attrs.update(model=self.model, channel=self.channel, period=self.period,
                           start=self.start, trigger=self.trigger, input=self.input)
        return frame

    def __len__(self):
        return len(self.volts)

    def __repr__(self):
        return (f"<krv.Capture {len(self)} samples of channel {self.channel} every "
                f"{self.period_text}, {self.start.isoformat()}>")
