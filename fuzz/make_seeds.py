#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the cases the unit
tests use: reply envelopes, snapshots, frames, vault payloads, typed codes, invitation links, media
addresses and service requests.
Run it again after changing a case; the files are small and checked in."""
import hashlib
import json
import os
import shutil

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def write(target, cases):
    folder = os.path.join(root, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in cases.items():
        if isinstance(data, str):
            data = data.encode()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


ACCOUNT = "0123456789abcdef0123456789abcdef"
account = {"account_id": ACCOUNT, "progress": {"x": 1}, "analytics_enabled": False,
           "analytics_revision": "3", "server_time": 1700000000}
snapshot = {"session_id": "room-1", "mode": "duel", "code": "CDEFHJ", "epoch": "e1",
            "revision": "1", "last_input": "-1",
            "state": {"status": "running", "round": 1, "self": {"hand": [{"id": "c1"}]}},
            "receipt_cursor": "0", "saving_backlog": False, "effect_error": None,
            "server_time": "2025-01-02T03:04:05.678Z"}

# Envelope: [status selector][account header selector] body (selector 0 = 200).
envelopes = {
    "data": compact({"wire_version": 1, "data": {"b": 1, "a": [2]}}),
    "account": compact({"wire_version": 1, "data": account}),
    "no_data": compact({"wire_version": 1}),
    "null_data": compact({"wire_version": 1, "data": None}),
    "error_200": compact({"wire_version": 1, "error": "x"}),
    "null_error": compact({"wire_version": 1, "error": None, "data": {}}),
    "version_text": compact({"wire_version": "1", "data": {}}),
    "float_version": '{"wire_version":1.0,"data":{}}',
    "not_object": "[1,2]",
    "deep": '{"wire_version":1,"data":' + "[" * 200 + "]" * 200 + "}",
}
write("fuzz_envelope", {k: b"\x00\x01" + v.encode() for k, v in envelopes.items()}
      | {"conflict_409": b"\x06\x00" + compact({"wire_version": 1, "error": "revision_conflict"}).encode(),
         "unauthorized": b"\x03\x01" + compact({"wire_version": 1, "error": "unauthorized"}).encode()})

big = dict(snapshot, receipt_cursor="123456789012345678901234567890", revision="99999999999999999999")
write("fuzz_snapshot", {
    "full": compact(snapshot),
    "minimal": compact({k: snapshot[k] for k in ("session_id", "epoch", "revision", "state", "server_time")}),
    "big_numbers": compact(big),
    "offset_time": compact(dict(snapshot, server_time="2025-01-02T03:04:05+02:00")),
    "no_zone": compact(dict(snapshot, server_time="2025-01-02T03:04:05")),
    "bad_revision": compact(dict(snapshot, revision="5.0")),
    "deep_state": compact(dict(snapshot, state={})).replace('"state":{}', '"state":{"a":' + "[" * 200 + "]" * 200 + "}"),
})

frame = {"wire_version": 1, "generation": "g1", "account_id": ACCOUNT, "data": snapshot}
second = dict(frame, data=dict(snapshot, revision="2"))
write("fuzz_realtime", {
    "one": b"\x00" + compact(frame).encode(),
    "two_held": b"\x02" + compact(frame).encode() + b"\x00" + compact(second).encode(),
    "error": b"\x00" + compact({"wire_version": 1, "error": "session_ended"}).encode(),
    "live": b"\x00" + compact(frame).encode() + b"\x00" + compact({"wire_version": 1, "generation": "g1", "live": True}).encode(),
    "new_epoch": b"\x00" + compact(frame).encode() + b"\x00" + compact(dict(frame, data=dict(snapshot, epoch="e2"))).encode(),
    "deep": b"\x00" + compact(dict(frame, data=None)).replace('"data":null', '"data":' + "[" * 200 + "]" * 200).encode(),
})

# Records: [mode] text (\0 second text). Modes 2 and 3 wrap the texts as payloads of good records.
binding = "b" * 32
payload = {"slots": {"active": binding}, "proofs": {binding: {"id": binding, "secret": "s" * 64}},
           "journal": {"identity": {"kind": "active", "binding_id": binding, "account_id": ACCOUNT},
                       "selection": {"id": "sel-1"},
                       "account:" + ACCOUNT + ":deletion": {"proof": "p"}},
           "retired": ["c" * 32]}
empty = {"slots": {}, "proofs": {}, "journal": {}, "retired": []}


def record(sequence, body):
    text = compact(body)
    covered = compact([2, sequence, text])
    return compact({"version": 2, "sequence": sequence, "payload": text,
                    "checksum": hashlib.sha256(covered.encode()).hexdigest()})


write("fuzz_records", {
    "payload": b"\x02" + compact(payload).encode(),
    "payload_empty": b"\x02" + compact(empty).encode(),
    "two_payloads": b"\x03" + compact(empty).encode() + b"\x00" + compact(payload).encode(),
    "raw_record": b"\x00" + record("1", payload).encode(),
    "raw_pair": b"\x01" + record("1", payload).encode() + b"\x00" + record("2", empty).encode(),
    "deep_entry": b"\x02" + compact(empty).replace('"journal":{}', '"journal":{"x":' + "[" * 200 + "]" * 200 + "}").encode(),
    "raw_bad_checksum": b"\x00" + record("1", payload).replace('"checksum":"', '"checksum":"0').encode(),
})

write("fuzz_invite_code", {
    "plain": "CDEFHJ", "lower": "cdefhj", "spaced": " cd-ef hj ", "tab": "CDE\tFHJ",
    "outside": "CDEFHB", "short": "CDEFH", "long": "CDEFHJK", "wide": "ＣＤＥＦＨＪ",
    "long_padding": "-" * 28 + "CD", "empty": "",
})

# Invitation links: [host length] host, then the link.
WEB = "vornostle.example"
write("fuzz_invite_link", {name: bytes([len(WEB)]) + WEB.encode() + link.encode() for name, link in {
    "app": "vornostle://join?invite=acdefh",
    "app_lang": "vornostle://join?invite=ACDEFH&lang=ru",
    "web": "https://vornostle.example/play/?invite=HJKMNP&lang=en",
    "web_capitals": "https://VORNOSTLE.example/play?invite=34679X",
    "newline": "vornostle://join?invite=ACDEFH%0A",
    "space": "vornostle://join?invite=%20ACDEFH",
    "other_host": "https://elsewhere.example/play/?invite=ACDEFH",
    "http": "http://vornostle.example/play/?invite=ACDEFH",
    "seven": "vornostle://join?invite=ACDEFHJ",
    "letter_b": "vornostle://join?invite=ACDEFB",
    "two_invites": "vornostle://join?invite=ACDEFH&invite=HJKMNP",
    "not_a_link": "ACDEFH",
}.items()} | {"no_host": b"\x00vornostle://join?invite=ACDEFH"})

# Media addresses: [mode] url \0 sha256 (even mode) or a whole catalogue (odd mode).
DIGEST = "0123456789abcdef" * 4
MEDIA = f"https://vornostle.example/media/{DIGEST}"
entries = {
    "ogg": MEDIA + ".ogg", "mp3": MEDIA + ".mp3",
    "port_443": f"https://vornostle.example:443/media/{DIGEST}.mp4",
    "capitals": f"HTTPS://VORNOSTLE.EXAMPLE/media/{DIGEST}.ogg",
    "not_url": "https://[::1", "http": f"http://vornostle.example/media/{DIGEST}.ogg",
    "port_8443": f"https://vornostle.example:8443/media/{DIGEST}.ogg",
    "user_info": f"https://player@vornostle.example/media/{DIGEST}.ogg",
    "empty_query": MEDIA + ".ogg?", "fragment": MEDIA + ".ogg#t=1",
    "other_digest": f"https://vornostle.example/media/{DIGEST.replace('0', 'f')}.ogg",
    "wav": MEDIA + ".wav", "deeper": f"https://vornostle.example/media/x/media/{DIGEST}.ogg",
    "encoded_slash": f"https://vornostle.example/media%2F{DIGEST}.ogg",
    "encoded_dot": MEDIA + "%2Eogg",
}
good_entry = {"url": MEDIA + ".ogg", "sha256": DIGEST}
write("fuzz_media_url", {name: b"\x00" + url.encode() + b"\x00" + DIGEST.encode()
                         for name, url in entries.items()} | {
    "upper_digest": b"\x00" + f"https://vornostle.example/media/{DIGEST.upper()}.ogg".encode()
                    + b"\x00" + DIGEST.upper().encode(),
    "digest_newline": b"\x00" + (MEDIA + ".ogg").encode() + b"\x00" + DIGEST.encode() + b"\n",
    "catalogue": b"\x01" + compact({"assets": {"voice.en.a": good_entry, "voice.ru.a": dict(good_entry, url=MEDIA + ".mp3"),
                                                "champion.x.idle": {"url": MEDIA + ".mp4"}, "bad": "x"}}).encode(),
    "no_assets": b"\x01" + compact({"media": {}}).encode(),
    "deep": b"\x01" + ('{"assets":' + "[" * 200 + "]" * 200 + "}").encode(),
})

V = "x-keld-version: 1\n"


def req(method, path, auth="$A", body=None, extra=""):
    text = f"{method} /api/keld/v1/{path}\n{V}" + (f"authorization: {auth}\n" if auth else "") + extra + "\n"
    return text + (compact(body) if body is not None else "")


create = req("POST", "sessions", body={"mode": "duel", "capacity": 2, "public": False, "late_join": True})
join = req("POST", "join", auth="$B", body={"code": "$CODE"})
command = req("POST", "sessions/$ROOM/commands", body={"id": "c-1", "epoch": "e1", "revision": "1",
                                                         "action": {"type": "choose", "round": 1, "card_id": "c1"}})
write("fuzz_service_router", {
    "account": req("GET", "account"),
    "analytics": req("POST", "analytics/enabled", body={"enabled": True, "revision": "0"}),
    "room": "\0".join([create, join, req("GET", "sessions/$ROOM"), req("POST", "sessions/$ROOM/ready"),
                       req("POST", "sessions/$ROOM/ready", auth="$B"), command,
                       req("GET", "sessions/$ROOM/events?since=0"), req("POST", "sessions/$ROOM/leave")]),
    "match": "\0".join([req("POST", "match", body={"mode": "quick", "ticket_id": "t-a"}),
                        req("POST", "match", auth="$B", body={"mode": "quick", "ticket_id": "t-b"}),
                        req("POST", "match/cancel", body={"ticket_id": "t-a"})]),
    "lists": "\0".join([req("GET", "sessions"), req("GET", "sessions/mine"),
                        req("GET", "ratings/duel?metric=wins&hours=24"), req("GET", "operations?limit=5")]),
    "pairing": "\0".join([req("POST", "auth/pair/code", body={}), req("GET", "auth/pair/status")]),
    "deletion": req("POST", "account/delete", body={}),
    "bad_path": req("GET", "sessions/%2E%2E/x") + "\0" + req("GET", "a%zz?b=%"),
    "no_version": "GET /api/keld/v1/account\nauthorization: $A\n\n",
    "deep_body": req("POST", "sessions", body=None) + "[" * 100 + "]" * 100,
})

stream = "STREAM /api/keld/v1/stream?session_id=$ROOM&account_id=$ACCOUNT&app_version=0.3.0\n" \
         "authorization: $A\n\n"
write("fuzz_service_stream", {
    "open": stream,
    "open_twice": stream + "\0" + stream,
    "join_and_play": "\0".join([stream, join, req("POST", "sessions/$ROOM/ready"),
                                req("POST", "sessions/$ROOM/ready", auth="$B"), command]),
    "wrong_account": stream.replace("$ACCOUNT", "f" * 32),
    "no_session": "STREAM /api/keld/v1/stream?account_id=$ACCOUNT\nauthorization: $A\n\n",
    "no_auth": "STREAM /api/keld/v1/stream?session_id=$ROOM\n\n",
    "other_member": stream.replace("$A", "$B"),
})
