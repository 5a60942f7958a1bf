#!/usr/bin/env python3
"""A POP3 server that bends or breaks the rules, for the proxy's end-to-end fault tests.

Usage: faulty_pop3.py PORT MODE LINE_END COMMAND_LOG
  LINE_END: crlf, or lf (every line the server sends ends with a bare LF).
  MODE, what happens to message 2 (the one with the fixture's spam header):
    ok        nothing: a well-behaved server
    close     RETR 2 sends half of the message, then the connection closes
    hang      RETR 2 sends half of the message, then nothing more (the connection stays open)
    noterm    RETR 2 sends the whole message but no terminator, then closes
    garbage   the greeting is a garbage line instead of +OK
    hugeline  message 3 holds a line of 1.5 MB
Serves connections one after another (loopback only) and prints "ready" once it listens. Every command
line goes to COMMAND_LOG. Never deletes anything: DELE is answered and recorded only.
"""
import socket
import sys
import time

port, mode, line_end, command_log = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
EOL = b"\r\n" if line_end == "crlf" else b"\n"


def message(n):
    lines = [b"From: sender%d@example.com" % n, b"Subject: message %d" % n]
    if n == 2:
        lines.append(b"X-Fixture: spam")
    lines += [b"", b"body of message %d" % n, b".a line that starts with a dot", b""]
    if n == 3 and mode == "hugeline":
        lines.insert(-1, b"x" * 1500000)
    lines.append(b"the end")
    return lines


MESSAGES = {n: message(n) for n in (1, 2, 3)}


def wire(lines):
    return b"".join((b"." + l if l.startswith(b".") else l) + EOL for l in lines)


def size(n):
    return len(b"".join(l + b"\r\n" for l in MESSAGES[n]))


def serve(conn, log):
    conn.sendall(b"Hello? \x01 not a POP3 server" + EOL if mode == "garbage" else b"+OK faulty server" + EOL)
    buffer = b""
    while True:
        while b"\n" not in buffer:
            data = conn.recv(65536)
            if not data:
                return
            buffer += data
        line, buffer = buffer.split(b"\n", 1)
        line = line.rstrip(b"\r")
        log.write(line.decode("latin-1") + "\n")
        log.flush()
        words = line.split()
        verb = words[0].upper() if words else b""
        arg = int(words[1]) if len(words) > 1 and words[1].isdigit() else None
        if verb == b"CAPA":
            conn.sendall(b"+OK" + EOL + b"USER" + EOL + b"UIDL" + EOL + b"TOP" + EOL + b"." + EOL)
        elif verb in (b"USER", b"PASS", b"NOOP", b"RSET"):
            conn.sendall(b"+OK" + EOL)
        elif verb == b"STAT":
            conn.sendall(b"+OK 3 %d" % sum(size(n) for n in MESSAGES) + EOL)
        elif verb in (b"LIST", b"UIDL") and arg is None:
            rows = [(b"%d %d" % (n, size(n))) if verb == b"LIST" else (b"%d uid-%d" % (n, n)) for n in MESSAGES]
            conn.sendall(b"+OK" + EOL + b"".join(r + EOL for r in rows) + b"." + EOL)
        elif verb in (b"LIST", b"UIDL") and arg in MESSAGES:
            conn.sendall(b"+OK %d %s" % (arg, b"%d" % size(arg) if verb == b"LIST" else b"uid-%d" % arg) + EOL)
        elif verb == b"DELE" and arg in MESSAGES:
            conn.sendall(b"+OK marked" + EOL)
        elif verb in (b"RETR", b"TOP") and arg in MESSAGES:
            body = wire(MESSAGES[arg])
            status = b"+OK %d octets" % size(arg) + EOL
            if arg == 2 and mode in ("close", "hang"):
                conn.sendall(status + body[: len(body) // 2])
                if mode == "hang":
                    while conn.recv(65536):
                        pass
                return
            if arg == 2 and mode == "noterm":
                conn.sendall(status + body)
                return
            conn.sendall(status + body + b"." + EOL)
        elif verb == b"QUIT":
            conn.sendall(b"+OK bye" + EOL)
            return
        else:
            conn.sendall(b"-ERR unknown command" + EOL)


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(8)
print("ready", flush=True)
deadline = time.time() + 600
with open(command_log, "a") as log:
    while time.time() < deadline:
        conn, _ = listener.accept()
        try:
            serve(conn, log)
        except OSError:
            pass
        finally:
            conn.close()
