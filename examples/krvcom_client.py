#!/usr/bin/env python3
"""The C client's steps from Python with ctypes: find the KRV adapter's port, open it at
115200 baud 8N1, ask the adapter who it is ("QU\\r", 40 bytes back) and print the answer.

Usage: krvcom_client.py [LIBRARY]   (default: libKRVCom.so.1 from the dynamic loader's path)
"""
import ctypes
import sys

krvcom = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libKRVCom.so.1")
for name, args in {
    "Initialize": [ctypes.c_int32] * 5,
    "Terminate": [],
    "SetComTimeout": [ctypes.c_int32] * 2,
    "OpenPort": [ctypes.c_int32],
    "ClosePort": [],
    "SendSerialData": [ctypes.c_char_p, ctypes.c_int32],
    "GetSerialData": [ctypes.c_char_p, ctypes.c_int32],
    "GetComPortNo": [ctypes.c_char_p],
}.items():
    function = getattr(krvcom, name)
    function.argtypes, function.restype = args, ctypes.c_int32

# The key is UTF-16 with its terminator (ctypes' own wide strings are UTF-32 on Linux).
port = krvcom.GetComPortNo("KRV".encode("utf-16-le") + b"\0\0")
if port == 0:
    sys.exit("krvcom_client.py: no KRV adapter found")
krvcom.Initialize(0, 115200, 8, 0, 0)
krvcom.SetComTimeout(1000, 1000)
if not krvcom.OpenPort(port):
    krvcom.ClosePort()
    sys.exit(f"krvcom_client.py: cannot open COM{port}:")
answer = ctypes.create_string_buffer(40)
received = krvcom.GetSerialData(answer, 40) if krvcom.SendSerialData(b"QU\r", 3) == 3 else 0
krvcom.ClosePort()
krvcom.Terminate()
if received == 0:
    sys.exit(f"krvcom_client.py: COM{port}: did not answer")
text = answer.raw[:received].split(b"\0")[0].decode("ascii", "replace")
print(f"COM{port}: {text}")
