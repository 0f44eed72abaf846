"""The module as the package installs it: the python component installed into a fresh root,
imported from its dist-packages folder and used there."""

import os
import subprocess
import sys

import pytest


def test_the_installed_module_imports_and_finds_an_adapter(start_sim, tmp_path):
    build, cmake = os.environ.get("KRV_BUILD"), os.environ.get("CMAKE_COMMAND")
    if not build or not cmake:
        pytest.skip("run by CTest, which names the build tree and cmake")
    root = tmp_path / "unpacked root"
    # cmake itself runs without the sanitizer runtimes a sanitizer build preloads for Python.
    plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run([cmake, "--install", build, "--component", "python", "--prefix",
                    str(root / "usr")], check=True, capture_output=True, env=plain, timeout=60)
    package = root / "usr/lib/python3/dist-packages/krv"
    assert {"__init__.py", "__init__.pyi", "py.typed"} <= set(os.listdir(package))
    assert [f for f in os.listdir(package) if f.startswith("_krv.") and f.endswith(".so")]
    sim = start_sim(5)
    env = dict(os.environ, PYTHONPATH=str(package.parent))
    shown = subprocess.run(
        [sys.executable, "-c",
         "import krv; print(krv.__file__); a = krv.open(); print(a.model); a.close()"],
        env=env, capture_output=True, text=True, check=True).stdout.splitlines()
    assert shown == [str(package / "__init__.py"), "KRV-MX10"]
    sim.wait_received("RM1")
