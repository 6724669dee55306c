#!/usr/bin/python3
"""A short tour of the agent through its RPC interface, as a client sees it.

    demo/client.py --port N --slice FILE

Signs in, lists the libraries, syncs the term library, adds a term and a
sentence, lists the libraries again with their new counts, matches a text
(local hits merged with the platform's remote ones), and prints each
reply. An operation that this build of the agent does not offer yet is
named as such. Run by scripts/run, against the demo platform in
demo/platform.
"""

import argparse
import json
import sys
import time

import Ice

NOT_BUILT_YET = -699
CODES = {
    -4010: "the agent is not usable (the stored sign-in was refused)",
    -685: "not the signed-in user",
    -689: "nobody signed in",
    -681: "the platform's reply was malformed",
    -682: "the platform call failed",
    -683: "the platform sent nothing",
    -660: "the platform could not be reached",
    NOT_BUILT_YET: "not there yet in this build",
}

TERM = ("glossary", "词汇表")
SENTENCE = ("Every library is indexed on this machine.", "每个库都在本机建立索引。")
TEXT = "The translation memory keeps every term base and every source text."


def say(step, text=""):
    print("%-28s %s" % (step, text), flush=True)


def outcome(code):
    return CODES.get(code, "code %d" % code) if code < 0 else "ok (%d)" % code


def connect(ice, port, seconds=60):
    proxy = ice.stringToProxy("qvAgent:tcp -h 127.0.0.1 -p %d -t 20000" % port)
    end = time.monotonic() + seconds
    while True:
        try:
            agent = QVCLIAGENT.QVTessarinPrx.checkedCast(proxy)
            if agent:
                return agent
        except Ice.Exception:
            if time.monotonic() > end:
                raise
        time.sleep(0.2)


def list_libraries(agent, user, step="list the libraries:"):
    code, text = agent.GetAllLibInfo(user)
    say(step, outcome(code))
    if code < 0:
        return []
    libraries = json.loads(text).get("data", [])
    for lib in libraries:
        kind = {"1": "terms", "2": "sentences"}.get(lib.get("type"), "?")
        say("", "#%s %s (%s, %s -> %s, %s entries)" % (
            lib.get("library_local_id"), lib.get("library_name"), kind,
            lib.get("source_language_id"), lib.get("target_language_id"), lib.get("count")))
    return libraries


def local_id(libraries, kind):
    for lib in libraries:
        if lib.get("type") == kind:
            return int(lib["library_local_id"])
    return 0


def sync_terms(agent, user, term_lib):
    if not term_lib:
        say("sync the term library:", "no term library listed")
        return
    say("sync the term library:", outcome(agent.Sync(term_lib, 1)) + ", queued for the synchroniser")
    # The synchroniser runs in the background; its result shows in the count.
    end = time.monotonic() + 20
    count = "0"
    while time.monotonic() < end:
        code, text = agent.GetSpecLibInfo(user, str(term_lib))
        data = json.loads(text).get("data", []) if code >= 0 else []
        count = data[0].get("count", "0") if data else "0"
        if count != "0":
            break
        time.sleep(0.5)
    say("", "the term library now holds %s entries" % count)


def add_entry(agent, user, lib, kind, pair):
    step = "add a %s:" % kind
    if not lib:
        say(step, "no %s library listed" % kind)
        return
    add = agent.AddTerm if kind == "term" else agent.AddSent
    code, retmsg = add(user, lib, pair[0], pair[1])
    say(step, "%s -> %s: %s" % (pair[0], pair[1], outcome(code)))
    if code < 0 or not retmsg:
        return
    # The reply holds the stored entry; its local id is the new entry's.
    entry = json.loads(retmsg)["data"][0]
    say("", "entry #%s of library #%s, by %s" % (
        entry["local_id"], entry["library_id"], entry["create_user_id"]))
    say("", "reply: " + retmsg)


def origin(hit):
    """Where a hit comes from: a local entry, or the platform's remote match."""
    if hit.get("local_id"):
        return "local entry #%s" % hit["local_id"]
    return "from the platform"


def match(agent, user, term_lib, sent_lib):
    code, text = agent.SingleMatch(user, str(term_lib or 0), str(sent_lib or 0), 2, 1, 50, 3, TEXT)
    say("match a text:", outcome(code))
    say("", TEXT)
    if code < 0:
        return
    data = json.loads(text).get("data", {})
    for hit in data.get("match_term", []):
        say("", "term  %s -> %s  (%s)" % (hit.get("source"), hit.get("target"), origin(hit)))
    for hit in data.get("match_sent", []):
        say("", "sent  %s -> %s  (%s%%, %s)" % (hit.get("source"), hit.get("target"),
                                               hit.get("match_rate"), origin(hit)))
    if not data.get("match_term") and not data.get("match_sent"):
        say("", "no hits")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--slice", required=True)
    args = parser.parse_args()
    Ice.loadSlice(args.slice)
    global QVCLIAGENT
    import QVCLIAGENT  # noqa: E402  (made by loadSlice)

    init = Ice.InitializationData()
    init.properties = Ice.createProperties()
    init.properties.setProperty("Ice.RetryIntervals", "-1")
    with Ice.initialize(init) as ice:
        agent = connect(ice, args.port)
        code, user, nickname_and_token = agent.Login("demo", "demo-password")
        # The login text ends with the sign-in token, which is not shown.
        say("sign in:", "%s, user %s, nickname %s" % (
            outcome(code), user or "-", nickname_and_token.split(",")[0] or "-"))
        if code != 0:
            return 1
        libraries = list_libraries(agent, user)
        term_lib, sent_lib = local_id(libraries, "1"), local_id(libraries, "2")
        sync_terms(agent, user, term_lib)
        add_entry(agent, user, term_lib, "term", TERM)
        add_entry(agent, user, sent_lib, "sentence", SENTENCE)
        list_libraries(agent, user, "list the libraries again:")
        match(agent, user, term_lib, sent_lib)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(130)
