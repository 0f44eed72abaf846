"""Each failure as its exception: the class, the English cause as the message, the handheld's
box and the command it names."""

import builtins

import pytest

import krv

TIMEOUT_BOX = "通信コマンド　タイムアウトエラー！\r\nコマンド名： {} コマンド"
RESPONSE_BOX = "通信コマンド　応答エラー！\r\nコマンド名： {} コマンド"
CLOSED_BOX = "通信コマンド　回線切断エラー！\r\nコマンド名： {} コマンド"


def capture(a, **settings):
    return a.capture(samples=1024, period="1.02us", **settings)


@pytest.mark.parametrize("sim_args, call, error, box, command", [
    (["--fault", "silent:CB2"], lambda a: a.read(), krv.TimeoutError, TIMEOUT_BOX, "CB2"),
    (["--fault", "silent:ML"], capture, krv.TimeoutError, TIMEOUT_BOX, "MLn"),
    (["--fault", "status:TG"], capture, krv.ResponseError, RESPONSE_BOX, "TG"),
    (["--fault", "status:DB"], lambda a: a.da(0, 1.0), krv.ResponseError, RESPONSE_BOX, "DB"),
    (["--fault", "status:GC2"], lambda a: setattr(a.gpio["C"], "mode", "push-pull"),
     krv.ResponseError, RESPONSE_BOX, "GC2"),
    (["--fault", "short:CB3"], lambda a: (setattr(a.gpio["A"], "mode", "adc"), a.gpio["A"].volts()),
     krv.TimeoutError, TIMEOUT_BOX, "CB3"),
])
def test_a_failing_exchange_raises_its_error_with_the_box(start_sim, sim_args, call, error, box,
                                                          command):
    start_sim(5, *sim_args)
    with krv.open() as a:
        with pytest.raises(error) as raised:
            call(a)
    e = raised.value
    assert isinstance(e, krv.Error)
    assert (e.box, e.command) == (box.format(command), command)
    assert str(e) == e.cause and command in e.cause and e.cause.isascii()


def test_a_timeout_is_also_pythons_timeout_error():
    assert issubclass(krv.TimeoutError, builtins.TimeoutError)
    assert issubclass(krv.LineClosedError, ConnectionError)


def test_after_the_line_closed_every_call_says_so(start_sim):
    sim = start_sim(5)
    with krv.open() as a:
        a.read()
        sim.hang_up()
        with pytest.raises(krv.LineClosedError) as first:
            a.read()
        with pytest.raises(krv.LineClosedError) as second:
            capture(a)
    assert first.value.box == CLOSED_BOX.format("CB2")
    assert second.value.box == "" and "open it again" in second.value.cause


@pytest.mark.parametrize("model, call, cause", [
    ("KRV-AO10", lambda a: a.read(), "has no A/D inputs"),
    ("KRV-AO10", capture, "has no A/D inputs"),
    ("KRV-AI10", lambda a: a.da(0, 1.0), "has no D/A outputs"),
    ("KRV-MX10", lambda a: a.gpio["C"].write(1), "port C is in mode input, not an output"),
    ("KRV-MX10", lambda a: (setattr(a.gpio["B"], "mode", "open-drain"), a.gpio["B"].read()),
     "port B is in mode open-drain, not input"),
    ("KRV-MX10", lambda a: a.gpio["A"].volts(), "port A is in mode input, not adc"),
    ("KRV-MX10", lambda a: a.gpio["C"].volts(), "only port A"),
])
def test_what_the_adapter_cannot_do_is_refused_without_sending(start_sim, model, call, cause):
    sim = start_sim(5, "--model", model)
    with krv.open() as a:
        sim.wait_received("RM1")
        sent = sim.log().count("\n")
        with pytest.raises(krv.RefusedError, match=cause) as raised:
            call(a)
        if "B is in mode" not in cause:
            assert sim.log().count("\n") == sent
    assert raised.value.box == ""


def test_a_run_that_does_not_complete_times_out_and_is_stopped(start_sim):
    sim = start_sim(5, "--trigger-after", "off")
    with krv.open() as a:
        with pytest.raises(krv.TimeoutError, match="no completion within 0.3 s"):
            capture(a, trigger="ext-rising", timeout=0.3)
        sim.wait_received("HL")
        assert a.read_all()  # the adapter answers again


def test_an_unexpected_notice_abandons_the_run(start_sim):
    start_sim(5, "--fault", "notice:TG,code=0209")
    with krv.open() as a, pytest.raises(krv.ResponseError, match="notice 02 09"):
        capture(a)


def test_a_short_block_is_a_response_error(start_sim):
    start_sim(5, "--fault", "truncate:BB0,samples=100")
    with krv.open() as a, pytest.raises(krv.ResponseError, match="100 of 1024 samples arrived"):
        capture(a)


def test_a_refused_rm1_fails_the_open(start_sim):
    start_sim(5, "--fault", "status:RM1")
    with pytest.raises(krv.ResponseError) as raised:
        krv.open(port=5)
    assert raised.value.box == RESPONSE_BOX.format("RM1")


def test_an_adapter_that_does_not_answer_qu_is_a_timeout_with_its_cause(start_sim):
    start_sim(5, "--fault", "silent:QU")
    with pytest.raises(krv.TimeoutError) as raised:
        krv.open(port=5)
    assert raised.value.box == TIMEOUT_BOX.format("QU")
    assert 'does not answer "QU"' in raised.value.cause
