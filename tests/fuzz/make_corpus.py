#!/usr/bin/env python3
"""Writes the checked-in seed corpora of the fuzz targets into corpus/.

Not part of the build: run it by hand after changing a seed here, and
commit what it writes. Files named fault-* reproduce a fault that was fixed;
the replay runs them with every other file.

The host-requests inputs are frames (a 4-byte little-endian length and the
JSON text). Each input starts after the targets' prologue, which leaves the
service as object 0 and the driver instance (or the test component in the
-fake target) as object 1; the next object made is 2. The stand-in
integration service answers every operation with success; the terminal it
reports has the profile "T0000001", which Open gives as the device.
"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BLOB_MARKER = "6B765706-BAA6-4262-9A0D-985DB1774C92"


def text(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def frame(message):
    body = message if isinstance(message, bytes) else text(message)
    return struct.pack("<I", len(body)) + body


def frames(*messages):
    return b"".join(frame(m) for m in messages)


class Calls:
    """Requests to objects, numbered from query_id 10 on."""

    def __init__(self):
        self.query = 9

    def call(self, cls_id, method, params):
        self.query += 1
        return {"type": 2, "cls_id": cls_id, "method": method, "params": params, "query_id": self.query}

    def ext(self, *params, cls_id=1):
        return self.call(cls_id, "callExt", list(params))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# ---- values -------------------------------------------------------------------
# One input serves every part of the target: as JSON text, as bytes for
# base64, and as a component's value (first byte the type code).

def record(type_code, payload=b""):
    return bytes([type_code]) + payload


def calendar(sec, minute, hour, mday, mon, year, wday=0, yday=0, isdst=0):
    return struct.pack("<9i", sec, minute, hour, mday, mon, year, wday, yday, isdst)


def values():
    t = "values"
    write(t, "json-text", text("Оплата 100.00 UAH \U0001F4B3, tab\there"))
    write(t, "json-text-zero-inside", b'"before\\u0000after"')
    write(t, "json-blob-three-bytes", text(BLOB_MARKER + "QUJD"))
    write(t, "json-blob-in-lines", text(BLOB_MARKER + "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5\r\n"
                                        "ejAxMjM0NTY3ODk="))
    write(t, "json-blob-marker-alone", text(BLOB_MARKER))
    write(t, "json-date-leap-day", text({"date": {"year": 2024, "month": 2, "day": 29, "hour": 13, "minute": 45, "second": 7}}))
    write(t, "json-date-real-and-boolean-fields", text({"date": {"year": 2024.9, "month": True, "day": None}}))
    write(t, "json-parameters-of-every-kind",
          text([0, -2147483648, 2147483647, 1.5, True, False, None, {}, {"x": 1}, "t", [1]]))
    write(t, "json-integer-beyond-32-bits", b"2147483648")
    write(t, "json-integer-of-the-unsigned-kind", b"18446744073709551615")
    write(t, "json-with-comment-and-trailing-text", b'/* a date */ {"date": {"year": 1999}} and more')
    write(t, "record-calendar-leap-day", record(7, calendar(7, 45, 13, 29, 1, 124)))
    write(t, "record-text-utf16", record(22, "Привет, 𝄞".encode("utf-16-le")))
    write(t, "record-text-lone-surrogate", record(22, struct.pack("<2H", 0x0041, 0xD800)))
    write(t, "record-narrow-text", record(8, "Hello, ANSI".encode()))
    write(t, "record-blob", record(23, bytes(range(100))))
    write(t, "record-reference-to-text", record(12, record(22, "hi".encode("utf-16-le"))))
    write(t, "record-numbers", record(5, struct.pack("<d", 0.1)))
    write(t, "record-float", record(4, struct.pack("<f", 0.5)))
    write(t, "record-unsigned", record(16, struct.pack("<I", 0xFFFFFFFF)))
    write(t, "record-boolean-byte-2", record(11, b"\x02"))
    write(t, "record-type-code-without-conversion", record(9, b"\x01\x02\x03\x04"))
    # Fault: year - 1900, month - 1 and tm_year + 1900 overflowed on the way
    # between a date and the calendar record.
    write(t, "fault-date-year-min-to-calendar", text({"date": {"year": -2147483648}}))
    write(t, "fault-date-month-min-to-calendar", text({"date": {"month": -2147483648}}))
    write(t, "fault-calendar-year-max-to-date", record(7, calendar(0, 0, 0, 1, 0, 2147483647)))


# ---- host requests with the add-in library -----------------------------------------

DEVICE = "T0000001"

# The short slip the driver's settings form proposes.
DEFAULT_SLIP_TABLE = json.dumps([
    {"ArbitraryText": a, "FieldName": f, "Filter": flt, "ServiceName": s}
    for a, f, flt, s in [
        ("", "Ідент. Еквайра", "", "BankAcquirer"),
        ("", "Термінал", "", "TerminalId"),
        ("0.00", "Комісія", "", ""),
        ("", "Платіжна система", "", "PaymentSystem"),
        ("", "Вид операції", "", "OperationType"),
        ("", "ЕПЗ", "", "Pan"),
        ("", "Код авт.", "", "AuthCode"),
        ("", "RRN", "", "RRN"),
        ("..........", "Касир:", "1", "SignVerif"),
        ("..........", "Тримач ЕПЗ:", "1", "SignVerif"),
        ("!", "Підпис власника картки не потрібен", "0", "SignVerif"),
    ]], ensure_ascii=False)


def host_requests():
    t = "host-requests"
    c = Calls()
    write(t, "session-whole", frames(
        c.call(0, "setLocale", ["ru_RU"]),
        c.ext("GetVersion"),
        c.ext("SetParameter", "TerminalHost", "10.0.0.7"),
        c.ext("SetParameter", "TerminalPort", 2001),
        c.ext("SetParameter", "RemoteWorker", "kasa-1"),
        c.ext("SetParameter", "Login", "pos"),
        c.ext("SetParameter", "Password", "demo-secret"),
        c.ext("SetParameter", "PrintShortSlip", True),
        c.ext("SetParameter", "SlipTable", DEFAULT_SLIP_TABLE),
        c.ext("SetParameter", "Port", "five"),
        c.ext("Open", ""),
        c.ext("PayByPaymentCard", DEVICE, "", 100.0, "", "", "", ""),
        c.ext("ReturnPaymentByPaymentCard", DEVICE, "", 100.0, "", "412345678901", "", ""),
        c.ext("ОплатитьПлатежнойКартой", DEVICE, 2, 15, "", "", "", "", ""),
        c.ext("CancelPaymentByPaymentCard", DEVICE, "", 0, "000123", "", "", ""),
        c.ext("EmergencyReversal", DEVICE),
        c.ext("Settlement", DEVICE, ""),
        c.ext("GetLastError", ""),
        c.call(1, "getPropertyValue", ["OperationType"]),
        c.call(1, "setPropertyValue", ["Response", "{}"]),
        c.ext("Close", DEVICE),
        c.call(1, "done", []),
        {"type": 10, "cls_id": 1},
        {"type": 12}))
    c = Calls()
    write(t, "password-set-by-both-names", frames(
        c.ext("SetParameter", "Password", "s3cret-en"),
        c.ext("УстановитьПараметр", "Password", "s3cret-ru"),
        c.ext("SetParameter", "Password", "SetParameter"),
        c.ext("SetParameter", "Password", 12345),
        c.ext("SetParameter", "Password\u0000x", "not-the-password")))
    c = Calls()
    write(t, "framing-and-malformed-messages", frames(
        b"",
        b"not json",
        b"[1, 2]",
        text({"type": "2", "cls_id": 0, "method": "init", "params": []}),
        text({"type": 2.9, "cls_id": 0, "method": "init", "params": [], "query_id": 7}),
        b'{"type": 2, "cls_id": 0, "method": "init", "params": []}\x00{"ignored": true}',
        b'// a comment\n{"type": 2, /* inside */ "cls_id": 0, "method": "init", "params": [1]} trailing',
        text({"type": 0, "userAgent": "Mozilla/5.0 Firefox/125.0", "version": "125"}),
        text({"type": 4, "create": "AddInServiceEx", "query_id": "as text"}),
        text({"type": 2, "cls_id": 4294967295, "method": "init", "params": []}),
        text({"type": 2, "cls_id": -1, "method": "init", "params": []}),
        text({"type": 8, "cls_id": 1}),
        text({"type": 6, "cls_id": 1, "property": "x", "value": 1}),
        text({"type": 13}),
        b"[" * 1200 + b"]" * 1200)
        + struct.pack("<I", 100) + b'{"type": 0')
    c = Calls()
    write(t, "service-objects", frames(
        c.call(0, "createInstance", ["fuzz.KorvanePOS"]),
        c.call(0, "createInstance", ["no.such.class"]),
        c.call(0, "loadAddIn", ["fuzz"]),
        c.call(0, "loadAddIn", [5, "x"]),
        c.call(0, "releaseObject", [2]),
        c.call(0, "releaseObject", [0]),
        c.call(0, "init", []),
        c.call(0, "noSuchMethod", []),
        c.ext("SetParameter", "MerchantId", 3, cls_id=2),
        c.call(1, "callExt", []),
        c.ext("NoSuchMethod"),
        c.call(1, "getPropertyValue", ["NoSuchProperty"]),
        {"type": 10, "destroy": 1},
        c.ext("GetVersion")))
    c = Calls()
    write(t, "texts-dates-and-blobs-as-arguments", frames(
        c.ext("SetParameter", "RemoteWorker", "Каса №1 \U0001F4B3"),
        c.ext("SetParameter", "TerminalHost", {"date": {"year": 2024, "month": 2, "day": 29}}),
        c.ext("SetParameter", "SlipTable", BLOB_MARKER + "W10="),
        c.ext("SetParameter", "LogPath", "a\u0000b"),
        c.ext("SetParameter", "CheckWidth", 2147483648),
        c.ext("SetParameter", "CheckWidth", -5),
        c.ext("SetParameter", "PrintShortSlip", {}),
        c.ext("GetDescription", "", "", "", "", "", ""),
        c.ext("GetParameters", ""),
        c.ext("SlipTable")))
    # Faults.
    c = Calls()
    write(t, "fault-password-logged-when-method-name-has-zero", frames(
        c.ext("SetParameter\u0000x", "Password", "hunter2-after-zero")))
    c = Calls()
    write(t, "fault-date-argument-year-min", frames(
        c.ext("SetParameter", "CheckWidth", {"date": {"year": -2147483648}})))
    c = Calls()
    write(t, "fault-short-slip-check-width-max", frames(
        c.ext("SetParameter", "CheckWidth", 2147483647),
        c.ext("SetParameter", "PrintShortSlip", True),
        c.ext("SetParameter", "SlipTable", DEFAULT_SLIP_TABLE),
        c.ext("Open", ""),
        c.ext("PayByPaymentCard", DEVICE, "", 100.0, "", "", "", "")))


# ---- host requests with the test component of references ---------------------------
# "Refer" takes a plan (pairs "XY": slot X refers to slot Y; "r" the return
# slot, "0" to "3" the parameters) and three more parameters.

def host_requests_fake():
    t = "host-requests-fake"
    c = Calls()
    write(t, "session-without-references", frames(
        c.ext("Refer", "", "text", 5, True),
        c.ext("Сослаться", "r9x1", {"date": {"year": 2024, "month": 2, "day": 29}}, BLOB_MARKER + "QUJD"),
        c.ext("Refer", "12", "text", 5, None),
        c.ext("Refer"),
        c.call(1, "getPropertyValue", ["NoSuchProperty"]),
        c.call(1, "done", []),
        c.ext("Refer", ""),
        {"type": 10, "cls_id": 1}))
    # Faults: the return slot released after the parameter it refers to;
    # a block released once per reference to it; references followed
    # round a cycle for ever.
    c = Calls()
    write(t, "fault-return-slot-refers-to-parameter", frames(c.ext("Refer", "r1", "text")))
    c = Calls()
    write(t, "fault-parameter-refers-to-another", frames(c.ext("Refer", "12", "one", "two")))
    c = Calls()
    write(t, "fault-two-references-to-one-value", frames(c.ext("Refer", "1323", "one", "two", "three")))
    c = Calls()
    write(t, "fault-parameter-refers-to-itself", frames(c.ext("Refer", "11", "one")))
    c = Calls()
    write(t, "fault-two-parameters-refer-to-each-other", frames(c.ext("Refer", "1221", "one", "two")))


if __name__ == "__main__":
    values()
    host_requests()
    host_requests_fake()
