#!/usr/bin/python3
"""A short tour of the agent through its RPC interface, as a client sees it.

    demo/client.py --port N --slice FILE [--verbose]

Signs in, lists the libraries, syncs the term library, adds a term and a
sentence (waiting for the sync that the sentence starts), lists the
libraries again with their new counts, matches a text (local hits merged
with the platform's remote ones) and says what each reply means; with
--verbose it prints the raw JSON replies too. Waits are bounded, so every
run against the same platform prints the same text. Run by scripts/run,
against the demo platform in demo/platform.
"""

import sys

try:
    import argparse
    import json
    import time

    import Ice
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(130)
except ImportError as error:
    print("demo: %s (Debian's /usr/bin/python3 with python3-zeroc-ice runs this)" % error,
          file=sys.stderr, flush=True)
    sys.exit(1)

FAILURES = {
    -4010: "the agent is not usable (the stored sign-in was refused)",
    -685: "not the signed-in user",
    -689: "nobody signed in",
    -681: "the platform's reply was malformed",
    -682: "the platform call failed",
    -683: "the platform sent nothing",
    -660: "the platform could not be reached",
}

# The platform's language numbers (the first rows of the language table).
LANGUAGES = {
    1: "Chinese", 2: "English", 3: "Japanese", 4: "French", 5: "German", 6: "Russian",
    7: "Korean", 8: "Chinese (traditional)", 9: "Dutch", 10: "Italian", 11: "Spanish",
    12: "Portuguese", 13: "Arabic",
}

TERM = ("glossary", "词汇表")
SENTENCE = ("Every library is indexed on this machine.", "每个库都在本机建立索引。")
TEXT = "The translation memory keeps every term base and every source text."
SYNC_WAIT = 20  # seconds


class Tour:
    """The steps of the tour and what they print."""

    def __init__(self, agent, verbose):
        self.agent = agent
        self.verbose = verbose
        self.explained = set()
        self.user = ""

    def say(self, step, text=""):
        print("%-28s %s" % (step, text), flush=True)

    def raw(self, text):
        if self.verbose:
            self.say("", "reply: " + text)

    def outcome(self, code, operation, meaning=""):
        """A return code, with what it means the first time `operation` gives one."""
        if code < 0:
            return "failed (%d): %s" % (code, FAILURES.get(code, "see the agent's log"))
        if not meaning or operation in self.explained:
            return "ok (%d)" % code
        self.explained.add(operation)
        return "ok (%d): %s" % (code, meaning)

    def sign_in(self):
        code, self.user, nickname_and_token = self.agent.Login("demo", "demo-password")
        # The login text ends with the sign-in token, which is not shown.
        nickname = nickname_and_token.split(",")[0]
        self.say("sign in:", self.outcome(
            code, "Login", "signed in as %s (nickname %s)" % (self.user, nickname)))
        return code == 0

    def list_libraries(self, step):
        code, text = self.agent.GetAllLibInfo(self.user)
        self.say(step, self.outcome(code, "GetAllLibInfo", count(code, "library") + " listed"))
        if code < 0:
            return []
        self.raw(text)
        libraries = json.loads(text).get("data", [])
        for lib in libraries:
            kind = {"1": "terms", "2": "sentences"}.get(lib.get("type"), "?")
            self.say("", "#%s %s: %s, %s, %s" % (
                lib.get("library_local_id"), lib.get("library_name"), kind,
                language_pair(lib.get("source_language_id"), lib.get("target_language_id")),
                entries(int(lib.get("count") or 0))))
        return libraries

    def wait_for_sync(self, lib, kind, what):
        """Until the library holds at least what the platform has, or SYNC_WAIT."""
        end = time.monotonic() + SYNC_WAIT
        while True:
            _, local, server = self.agent.CheckLocalLibStatus(lib, 0)
            done = server > 0 and local >= server
            if done or time.monotonic() > end:
                break
            time.sleep(0.2)
        self.say("", "%s %s (at most %d s): the %s library holds %s" % (
            "waited for" if done else "gave up waiting for", what, SYNC_WAIT, kind, entries(local)))

    def sync(self, lib):
        if not lib:
            self.say("sync the term library:", "no term library listed")
            return
        code = self.agent.Sync(lib, 1)
        self.say("sync the term library:", self.outcome(code, "Sync", "queued for the synchroniser"))
        if code >= 0:
            self.wait_for_sync(lib, "term", "the sync")

    def add(self, lib, kind, pair):
        step = "add a %s:" % kind
        if not lib:
            self.say(step, "no %s library listed" % kind)
            return
        add = self.agent.AddTerm if kind == "term" else self.agent.AddSent
        code, retmsg = add(self.user, lib, pair[0], pair[1])
        self.say(step, "%s -> %s" % pair)
        result = self.outcome(code, "Add", "one entry added")
        if code >= 0 and retmsg:
            # The reply holds the stored entry; its local id is the new entry's.
            entry = json.loads(retmsg)["data"][0]
            result += ", entry #%s of library #%s, by %s" % (
                entry["local_id"], entry["library_id"], entry["create_user_id"])
        self.say("", result)
        if retmsg:
            self.raw(retmsg)
        if code >= 0 and kind == "sentence":
            # The add queued a sync of the library: the second listing shows
            # its outcome only once it has run.
            self.wait_for_sync(lib, "sentence", "the sync it queued")

    def match(self, term_lib, sent_lib):
        code, text = self.agent.SingleMatch(self.user, str(term_lib or 0), str(sent_lib or 0),
                                            2, 1, 50, 3, TEXT)
        self.say("match a text:", TEXT)
        if code < 0:
            self.say("", self.outcome(code, "SingleMatch"))
            return
        self.raw(text)
        data = json.loads(text).get("data", {})
        terms, sents = data.get("match_term", []), data.get("match_sent", [])
        self.say("", "%s: %s, %s" % (self.outcome(code, "SingleMatch"),
                                     count(len(terms), "term hit"), count(len(sents), "sentence hit")))
        for hit in terms:
            self.say("", "term  %s -> %s  (%s)" % (hit.get("source"), hit.get("target"), origin(hit)))
        for hit in sents:
            self.say("", "sent  %s -> %s  (%s%%, %s)" % (hit.get("source"), hit.get("target"),
                                                        hit.get("match_rate"), origin(hit)))


def count(n, noun):
    plural = noun[:-1] + "ies" if noun.endswith("y") else noun + "s"
    return "%d %s" % (n, noun if n == 1 else plural)


def entries(n):
    return "no entries" if n == 0 else count(n, "entry")


def language_pair(source, target):
    def name(number):
        try:
            return LANGUAGES.get(int(number), "language %s" % number)
        except (TypeError, ValueError):
            return "language %s" % number
    return "%s -> %s (%s -> %s)" % (source, target, name(source), name(target))


def origin(hit):
    """Where a hit comes from: a local entry, or the platform's remote match."""
    if hit.get("local_id"):
        return "local entry #%s" % hit["local_id"]
    return "from the platform"


def local_id(libraries, kind):
    for lib in libraries:
        if lib.get("type") == kind:
            return int(lib["library_local_id"])
    return 0


def connect(ice, port, seconds=60):
    proxy = ice.stringToProxy("qvAgent:tcp -h 127.0.0.1 -p %d -t 20000" % port)
    end = time.monotonic() + seconds
    while True:
        try:
            agent = QVCLIAGENT.QVTessarinPrx.checkedCast(proxy)
            if agent:
                return agent
        except Ice.ConnectFailedException:
            if time.monotonic() > end:
                raise
        time.sleep(0.2)


def tour(ice, port, verbose):
    t = Tour(connect(ice, port), verbose)
    if not t.sign_in():
        return 1
    libraries = t.list_libraries("list the libraries:")
    term_lib, sent_lib = local_id(libraries, "1"), local_id(libraries, "2")
    t.sync(term_lib)
    t.add(term_lib, "term", TERM)
    t.add(sent_lib, "sentence", SENTENCE)
    t.list_libraries("list the libraries again:")
    t.match(term_lib, sent_lib)
    return 0


def ice_error_in_words(error, port):
    if isinstance(error, Ice.ConnectFailedException):
        return "the agent does not answer at 127.0.0.1:%d (connection refused)" % port
    if isinstance(error, Ice.TimeoutException):
        return "the agent at 127.0.0.1:%d did not answer in time" % port
    if isinstance(error, Ice.ConnectionLostException):
        return "the agent at 127.0.0.1:%d closed the connection (did it stop?)" % port
    text = " ".join(str(error).split())
    return "RPC error: %s%s" % (error.ice_id(), ": " + text if text else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--slice", required=True)
    parser.add_argument("--verbose", action="store_true", help="print the raw JSON replies too")
    args = parser.parse_args()
    Ice.loadSlice(args.slice)
    global QVCLIAGENT
    import QVCLIAGENT  # noqa: E402  (made by loadSlice)

    init = Ice.InitializationData()
    init.properties = Ice.createProperties()
    init.properties.setProperty("Ice.RetryIntervals", "-1")
    try:
        with Ice.initialize(init) as ice:
            return tour(ice, args.port, args.verbose)
    except Ice.Exception as error:
        print("demo: " + ice_error_in_words(error, args.port), file=sys.stderr, flush=True)
    except (ValueError, KeyError, IndexError) as error:
        print("demo: a reply of the agent is not what the interface promises (%s)" % error,
              file=sys.stderr, flush=True)
    return 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(130)
