"""Finding and opening adapters, and the module as its users import it."""

import ast
import os
import pydoc

import pytest

import krv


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
