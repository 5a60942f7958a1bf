#!/usr/bin/env python3
"""Writes the forms of raw messages that the application sees and prints the name it stores each under.

Usage: pop3_form.py OUT_FOLDER MESSAGE...

For each MESSAGE (numbered from 1 in the order given) it writes OUT_FOLDER/N.pop3, the reply a POP3
server sends to RETR (status line, CR LF line ends, dot-stuffing, terminating line), and
OUT_FOLDER/N.plain, the message as the application stores it (CR LF line ends, no stuffing), and
prints "N<TAB>DIGEST_NAME<TAB>MESSAGE": the stored file's name is the 20-byte digest of the plain form
(byte i XORed into digest byte i mod 20) in upper-case hexadecimal.
"""
import os
import sys


def main():
    out, messages = sys.argv[1], sys.argv[2:]
    for number, path in enumerate(messages, 1):
        with open(path, "rb") as message:
            lines = message.read().replace(b"\r\n", b"\n").split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        plain = b"".join(line + b"\r\n" for line in lines)
        stuffed = b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines)
        base = os.path.join(out, str(number))
        with open(base + ".plain", "wb") as f:
            f.write(plain)
        with open(base + ".pop3", "wb") as f:
            f.write(b"+OK " + str(len(plain)).encode() + b" octets\r\n" + stuffed + b".\r\n")
        digest = bytearray(20)
        for i, byte in enumerate(plain):
            digest[i % 20] ^= byte
        print(f"{number}\t{digest.hex().upper()}\t{path}")


if __name__ == "__main__":
    main()
