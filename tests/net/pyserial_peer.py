"""Asks a KRV adapter "QU" and "RM1" through pyserial and prints each answer in hex, one line
each: on a tty (serial.Serial at the adapter's line) or at an rfc2217:// address (pyserial's own
RFC 2217 client, told not to wait for the control acknowledgements a pty's ser2net never sends).
"""
import sys

import serial


def main():
    where = sys.argv[1]
    if where.startswith("rfc2217://"):
        port = serial.serial_for_url(where + "?ign_set_control", baudrate=115200, rtscts=True,
                                     timeout=1)
    else:
        port = serial.Serial(where, 115200, rtscts=True, timeout=1)
    for command, length in ((b"QU\r", 40), (b"RM1\r", 2)):
        port.write(command)
        print(command.decode().strip(), port.read(length).hex())
    port.close()


main()
