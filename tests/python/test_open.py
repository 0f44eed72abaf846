"""Finding and opening adapters, and the module as its users import it."""

import ast
import os
import pydoc
import socket

import pytest

import krv
from conftest import Process, same_block, wait_for

WITHOUT_PRELOAD = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def test_the_module_is_the_build_trees():
    build = os.environ.get("KRV_BUILD")
    if build is None:
        pytest.skip("run by CTest, which names the build tree")
    assert os.path.realpath(krv.__file__).startswith(os.path.realpath(build))


def test_find_lists_the_attached_adapters(start_sim):
    mx10 = start_sim(5)
    ai10 = start_sim(7, "--model", "KRV-AI10")
    found = krv.find()
    assert sorted(found) == [(5, "KRV-MX10", mx10.device), (7, "KRV-AI10", ai10.device)]
    assert {a.port: a.device for a in found} == {5: mx10.device, 7: ai10.device}


def test_find_without_adapters_is_empty(krv_root):
    assert krv.find() == []


@pytest.mark.parametrize("how", ["first", "port", "device"])
def test_open_identifies_the_adapter_as_krvctl_does(start_sim, krvctl, how):
    sim = start_sim(6, "--model", "KRV-AO10")
    arguments = {"first": {}, "port": {"port": 6}, "device": {"device": sim.device}}[how]
    with krv.open(**arguments) as a:
        assert (a.port, a.model, a.device) == (6, "KRV-AO10", sim.device)
        assert "KRV-AO10" in a.identification
        assert "\0" not in a.identification
    assert a.closed
    info = krvctl("info", *(["--device", sim.device] if how == "device" else []))
    assert info.stdout == "port 6\nmodel KRV-AO10\n"
    # Opened as the application connects: reset, identify, switch.
    sim.wait_received("RM1")
    assert sim.received()[:3] == ["RS", "QU", "RM1"]


def test_a_closed_adapter_refuses_calls(start_sim):
    start_sim(5)
    a = krv.open(port=5)
    a.close()
    with pytest.raises(ValueError, match="closed"):
        a.read()


@pytest.mark.parametrize("arguments, match", [
    ({"port": 0}, "port"),
    ({"port": "5"}, "port"),
    ({"port": 5, "device": "/dev/null"}, "not both"),
])
def test_open_refuses_nonsense(krv_root, arguments, match):
    with pytest.raises(ValueError, match=match):
        krv.open(**arguments)


def test_no_adapter_is_a_no_adapter_error_with_the_handhelds_box(krv_root):
    with pytest.raises(krv.NoAdapterError) as raised:
        krv.open()
    assert str(raised.value) == raised.value.cause and raised.value.cause
    with pytest.raises(krv.NoAdapterError) as raised:
        krv.open(port=9)
    assert raised.value.box.startswith("ポートのオープンに失敗しました。")
    assert "COM9:" in raised.value.cause


def test_two_adapters_open_at_once_by_device(start_sim):
    first, second = start_sim(5), start_sim(6, "--model", "KRV-AI10")
    with krv.open(device=first.device) as a, krv.open(device=second.device) as b:
        assert (a.model, b.model) == ("KRV-MX10", "KRV-AI10")
        assert (a.port, b.port) == (5, 6)


def test_the_stubs_name_what_the_module_has():
    stubs = os.path.join(os.path.dirname(krv.__file__), "__init__.pyi")
    tree = ast.parse(open(stubs).read())
    named = {node.name for node in tree.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    assert set(krv.__all__) - {"PERIODS", "SAMPLE_COUNTS", "TRIGGERS"} <= named
    adapter = next(node for node in tree.body
                   if isinstance(node, ast.ClassDef) and node.name == "Adapter")
    methods = {node.name for node in adapter.body if isinstance(node, ast.FunctionDef)}
    assert {"read", "capture", "da", "close"} <= methods


def test_help_on_capture_reads_like_the_readme():
    text = pydoc.render_doc(krv.Adapter.capture, renderer=pydoc.plaintext)
    for words in ("samples:", "1024, 2048", '"51us"', "trigger:", "KeyboardInterrupt"):
        assert words in text


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


@pytest.fixture
def ser2net(start_sim, tmp_path):
    """ser2net(scheme) -> (Sim, URL): krvsim's tty served by the real ser2net on 127.0.0.1,
    with RFC 2217 ("rfc2217") or raw ("tcp"), as dist/ser2net/krv.yaml serves an adapter."""
    servers = []

    def serve(scheme):
        sim = start_sim(5, "--signal0", "sine:freq=1000,amp=1.1,offset=1.2")
        accepter = "telnet(rfc2217),tcp" if scheme == "rfc2217" else "tcp"
        # Another program may take the free port between the look and ser2net's bind.
        for attempt in range(3):
            port = free_port()
            config = tmp_path / f"ser2net{attempt}.yaml"
            config.write_text(
                "connection: &krv1\n"
                f"  accepter: {accepter},127.0.0.1,{port}\n"
                f"  connector: serialdev,{sim.device},115200n81,rtscts,local\n"
                "  options:\n    chardelay: false\n    kickolduser: false\n")
            # ser2net is no program of ours: the sanitizer runtimes preloaded for the module
            # under test keep it from ever listening.
            server = Process(["/usr/sbin/ser2net", "-d", "-u", "-c", str(config)],
                             str(tmp_path), f"ser2net{attempt}", env=WITHOUT_PRELOAD)
            servers.append(server)
            try:
                wait_for(lambda: accepts(port) or server.process.poll() is not None,
                         "ser2net listening")
            except AssertionError:
                pass
            if server.process.poll() is None and accepts(port):
                return sim, f"{scheme}://127.0.0.1:{port}"
        raise AssertionError("ser2net did not listen: " + server.text())

    yield serve
    for server in servers:
        server.stop()


@pytest.mark.parametrize("scheme", ["rfc2217", "tcp"])
@pytest.mark.parametrize("how", ["url", "device"])
def test_an_adapter_on_another_machine_opens_by_its_url(ser2net, krvctl, capfd, scheme, how):
    sim, url = ser2net(scheme)
    with (krv.open(url) if how == "url" else krv.open(device=url)) as a:
        # Not attached here: no port, and the device is the address opened.
        assert (a.port, a.model, a.device) == (0, "KRV-MX10", url)
        assert "KRV-MX10" in a.identification
        c = a.capture(samples=1024, period="51us", channel=0)
        assert len(c.volts) == 1024
    # ser2net sets no DTR on a pseudo-terminal: a notice on stderr, not a failure.
    notice = f"{url} does not acknowledge DTR on within 300 ms"
    assert (notice in capfd.readouterr().err) == (scheme == "rfc2217")
    # The same block as krvctl takes through the same address.
    done = krvctl("capture", "--device", url, "--samples", "1024", "--period", "51",
                  "--no-header")
    assert same_block(c.volts, [row.split(",")[2] for row in done.stdout.split()])
