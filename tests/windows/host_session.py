#!/usr/bin/env python3
"""A browser's session with the extension host, in native-messaging frames.

    host_session.py PORT HOST-COMMAND...

Starts the host (HOST-COMMAND, for example wine64 and the program with one
argument), says hello, loads the add-in library from the host's folder,
creates a component, sets it up for the stand-in service on 127.0.0.1:PORT,
opens the terminal, pays, reads a property, ends the component and quits.
Every wait is bounded. Prints one line per step and a closing count.
"""
import json
import os
import select
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60.0  # seconds for any one answer; wine starts slowly


class Session:
    def __init__(self, command):
        # The host closes its own standard error at once; what lands here is
        # the emulator's word, such as why wine could not start the program.
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors)
        self.pending = b""

    def send(self, message):
        text = json.dumps(message, ensure_ascii=False).encode("utf-8")
        self.process.stdin.write(struct.pack("<I", len(text)) + text)
        self.process.stdin.flush()

    def _read(self, count, deadline):
        fd = self.process.stdout.fileno()
        while len(self.pending) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from the host")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise EOFError("the host closed its output")
                self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def receive(self):
        deadline = time.monotonic() + TIMEOUT
        (length,) = struct.unpack("<I", self._read(4, deadline))
        text = self._read(length, deadline)
        if any(byte >= 0x80 for byte in text):
            raise ValueError("the host wrote a byte above ASCII")
        return json.loads(text.decode("ascii"))

    def finish(self):
        self.process.stdin.close()
        try:
            return self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def error_output(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")


passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("failed: " + what, flush=True)
    return condition


def call(session, object_id, method, params, query_id):
    """callMethod; answers (callbacks before the result, the result)."""
    session.send({"type": 2, "cls_id": object_id, "method": method,
                  "params": params, "query_id": query_id})
    callbacks = []
    while True:
        message = session.receive()
        if message.get("type") == 15:
            callbacks.append(message)
            continue
        if message.get("type") == 11:
            print("error reply: " + json.dumps(message), flush=True)
        return callbacks, message


def call_ext(session, site, params, query_id):
    _, reply = call(session, site, "callExt", params, query_id)
    check(reply.get("type") == 3, "callExt %s answered: %s" % (params[0], json.dumps(reply)))
    return reply


def main():
    port = int(sys.argv[1])
    session = Session(sys.argv[2:])
    try:
        session.send({"type": 0, "version": "120.0.6099.71",
                      "userAgent": "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0.0.0"})
        check(session.receive() == {"type": 1, "retVal": True}, "hello")

        # The service is the run's first object.
        callbacks, reply = call(session, 0, "loadAddIn", ["korvane", "KorvanePOS"], 5)
        check([c.get("method") for c in callbacks] == ["registerClassName"] and
              callbacks[0].get("params") == ["korvane.KorvanePOS"] and
              callbacks[0].get("query_id") == 6, "registerClassName callback")
        check(reply.get("type") == 3 and
              reply.get("retVal") == {"retVal": True, "classes_name": ["korvane.KorvanePOS"]},
              "loadAddIn: " + json.dumps(reply))

        _, reply = call(session, 0, "createInstance", ["korvane.KorvanePOS"], 7)
        site = reply.get("retVal", {})
        info = site.get("AddnInfo", {})
        check(site.get("cls_name") == "AddInSite", "createInstance: " + json.dumps(reply)[:300])
        check(info.get("nMethods") == 27 and info.get("nProps") == 23 and info.get("AutoFill") is True,
              "the component's tables")
        site_id = site.get("cls_id")

        for name, value in (("TerminalHost", "192.168.0.10"), ("TerminalPort", 2000),
                            ("Server", "127.0.0.1"), ("Port", port)):
            reply = call_ext(session, site_id, ["SetParameter", name, value], 10)
            check(reply.get("retVal") is True, "SetParameter " + name)

        reply = call_ext(session, site_id, ["Open", ""], 11)
        check(reply.get("retVal") is True and reply.get("params") == ["Open", "T0000001"],
              "Open: " + json.dumps(reply.get("params")))

        reply = call_ext(session, site_id,
                         ["PayByPaymentCard", "T0000001", 7, 12.34, "", "", "", "", ""], 12)
        params = reply.get("params") or []
        check(reply.get("retVal") is True, "PayByPaymentCard: " + json.dumps(reply)[:400])
        check(params[4:8] == ["************1234", "123", "412345678901", "A1B2C3"],
              "the payment's outputs: " + json.dumps(params[4:8]))

        _, reply = call(session, site_id, "getPropertyValue", ["RRN"], 13)
        check(reply.get("retVal") == "412345678901", "property RRN: " + json.dumps(reply.get("retVal")))

        _, reply = call(session, site_id, "done", [], 14)
        check(reply.get("type") == 3, "done")

        session.send({"type": 12})
    except (TimeoutError, EOFError, ValueError, struct.error) as error:
        check(False, "session broken off: %s" % error)
    status = session.finish()
    check(status == 0, "the host's exit status %s" % status)
    if failed:
        errors = session.error_output()
        if errors:
            print("---- the host's standard error:\n" + errors.rstrip("\n"), flush=True)
    print("host session: %d passed, %d failed" % (passed, failed), flush=True)
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
