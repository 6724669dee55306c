#!/usr/bin/python3
"""The match operations through real Ice, from Debian's Python, as a table
of scenarios run in order against the built agent and the fake platform.

The agent serves with two dispatch threads, so that two matches can wait
for the remote matcher at once. Each scenario that asks the platform's
remote match route gets the next reply queued in the fake's script, in
table order; after each scenario the test checks that the route saw
exactly the requests the table expects, so a reply can never be taken by
the wrong scenario unnoticed.

Phases: scenarios on a fresh agent; a restart after two entries were made
synced in the term database (version 3 and version 0); the sign-out.
"""

import glob
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

import agent_program
from agent_program import QVCLIAGENT  # noqa: F401

USER = "u1"
SRC, TAR = 2, 1
REMOTE_PATH = "/procer/matchtext"
OK = {"result": True, "errno": 0, "msg": "ok"}
EMPTY_REMOTE = {"result": True, "data": {"match_term": [], "match_sent": []}}

LIBRARIES = [  # key, type, platform id
    ("T1", 1, "PT1"), ("T2", 1, "PT2"), ("S1", 2, "PS1"), ("E", 1, "PE")]
ENTRIES = [  # library, source, target
    ("T1", "Apple", "Apfel"), ("T1", "Ärger", "trouble"), ("T1", "valve", "Ventil"),
    ("T1", "seal", "Dichtung"), ("T2", "pump", "Pumpe"),
    ("S1", "one two three four five six", "eins zwei drei vier fünf sechs"),
    ("S1", "der Hund schläft im Garten", "the dog sleeps in the garden")]


def remote_item(server_id, lib, source, target, rate=None):
    item = {"id": server_id, "lib_id": lib, "source": source, "target": target,
            "creator": "remote", "create_time": "1000", "last_modify_time": "2000"}
    if rate is not None:
        item["match_rate"] = rate
    return item


def remote(terms=(), sents=()):
    return {"result": True, "data": {"match_term": list(terms), "match_sent": list(sents)}}


class Scenario:
    """One match: the operation and its arguments, the remote reply it gets
    (None: it must not ask), and what the reply must list. Items are
    (source, target, library key, "local" or "remote"[, rate])."""

    def __init__(self, name, text, terms=(), sents=(), op="SingleMatch", term_libs="T1,T2",
                 corpus_libs="S1", pattern=3, min_rate=50, reply=EMPTY_REMOTE, delay_ms=0,
                 seconds=(0, 10), category=""):
        self.__dict__.update(locals())
        del self.__dict__["self"]


PHASE_ONE = [
    Scenario("term found through its target is reported swapped", "Ich esse einen Apfel",
             terms=[("Apfel", "Apple", "T1", "local")], pattern=1),
    Scenario("non-ASCII folding, capitals", "So viel ÄRGER heute",
             terms=[("Ärger", "trouble", "T1", "local")], pattern=1),
    Scenario("non-ASCII folding, small letters", "so viel ärger heute",
             terms=[("Ärger", "trouble", "T1", "local")], pattern=1),
    Scenario("sentence rate 83 kept at a minimum of 80", "one two three four five seven",
             sents=[("one two three four five six", "eins zwei drei vier fünf sechs", "S1",
                     "local", 83)], pattern=2, min_rate=80),
    Scenario("sentence rate 83 dropped at a minimum of 85", "one two three four five seven",
             pattern=2, min_rate=85),
    Scenario("sentence found through its target is reported swapped",
             "the dog sleeps in the garden",
             sents=[("the dog sleeps in the garden", "der Hund schläft im Garten", "S1", "local",
                     100)], pattern=2),
    Scenario("remote duplicate of a local hit is dropped", "the valve",
             terms=[("valve", "Ventil", "T1", "local")], pattern=1,
             reply=remote([remote_item("r1", "PT1", "valve", "Ventil")])),
    Scenario("remote-only hit is added as checked", "the gasket",
             terms=[("gasket", "Dichtung", "T2", "remote")], pattern=1,
             reply=remote([remote_item("r2", "PT2", "gasket", "Dichtung")])),
    Scenario("remote hit of an unrequested or unknown library is ignored", "the gasket",
             term_libs="T1", pattern=1,
             reply=remote([remote_item("r3", "PT2", "gasket", "Dichtung"),
                           remote_item("r3x", "PX", "gasket", "Dichtung")])),
    Scenario("remote sentence under the minimum rate is dropped", "nothing local here",
             sents=[("another remote sentence", "noch ein Satz", "S1", "remote", 75)],
             pattern=2, min_rate=70,
             reply=remote(sents=[remote_item("r4", "PS1", "a remote sentence", "ein Satz", 65),
                                 remote_item("r5", "PS1", "another remote sentence",
                                             "noch ein Satz", "75")])),
    Scenario("remote body that is not JSON adds nothing", "the valve",
             terms=[("valve", "Ventil", "T1", "local")], pattern=1, reply="<html>busy</html>"),
    Scenario("remote reply 3 s late: the local hits after about 2 s", "the valve",
             terms=[("valve", "Ventil", "T1", "local")], pattern=1,
             reply=remote([remote_item("r6", "PT1", "valve", "Klappe")]), delay_ms=3000,
             seconds=(1.8, 2.9)),
    Scenario("GeneralMatch with every library filled asks no platform",
             "the valve and the pump", op="GeneralMatch", term_libs="0", corpus_libs="0",
             terms=[("pump", "Pumpe", "T2", "local"), ("valve", "Ventil", "T1", "local")],
             pattern=1, reply=None),
    Scenario("SpecialMatch of a category no library has finds nothing", "the valve",
             op="SpecialMatch", category="nowhere", reply=None),
]

# After the empty library E was added.
PHASE_ONE_EMPTY_LIBRARY = [
    Scenario("GeneralMatch with a library at Count 0 asks the platform too", "the valve",
             op="GeneralMatch", term_libs="0", corpus_libs="0", pattern=1,
             terms=[("valve", "Ventil", "T1", "local"), ("valve", "Klappe", "E", "remote")],
             reply=remote([remote_item("r7", "PE", "valve", "Klappe")])),
]

# Two matches at once, the second queued behind the first at the remote
# matcher; then a third. Replies: each 1.7 s late for the first two.
CONCURRENT = [
    Scenario("first of two concurrent matches gets its own remote hit", "the valve",
             pattern=1, terms=[("valve", "Ventil", "T1", "local"),
                               ("valve", "Ventil A", "T1", "remote")],
             reply=remote([remote_item("ra", "PT1", "valve", "Ventil A")]), delay_ms=1700),
    Scenario("second gives up on its reply after about 2.5 s", "the seal", pattern=1,
             terms=[("seal", "Dichtung", "T1", "local")],
             reply=remote([remote_item("rb", "PT1", "seal", "Dichtung B")]), delay_ms=1700,
             seconds=(2.3, 3.3)),
    Scenario("the next match gets its own reply, not the late one", "the seal", pattern=1,
             terms=[("seal", "Dichtung", "T1", "local"), ("seal", "Dichtung C", "T1", "remote")],
             reply=remote([remote_item("rc", "PT1", "seal", "Dichtung C")])),
]

PHASE_TWO = [
    Scenario("after a restart the term is still found", "Ich esse einen Apfel",
             terms=[("Apfel", "Apple", "T1", "local")], pattern=1),
    Scenario("remote hit of a synced local entry at version 3 is dropped", "the valve",
             terms=[("valve", "Ventil", "T1", "local")], pattern=1,
             reply=remote([remote_item("s-valve", "PT1", "valve", "Ventil alt")])),
    Scenario("remote hit replaces a synced local entry at version 0", "the pump",
             terms=[("pump", "Pumpe neu", "T2", "remote")], pattern=1,
             reply=remote([remote_item("s-pump", "PT2", "pump", "Pumpe neu")])),
]

AFTER_LOGOUT = [
    Scenario("after Logout no remote matcher runs: the match does not wait", "the valve",
             pattern=1, reply=None, seconds=(0, 1.5)),
]


def remote_replies():
    """The fake's queued remote replies, in the order the scenarios ask."""
    routes = []
    for s in PHASE_ONE + PHASE_ONE_EMPTY_LIBRARY + CONCURRENT + PHASE_TWO + AFTER_LOGOUT:
        if s.reply is None:
            continue
        route = {"path": REMOTE_PATH, "once": True, "delay_ms": s.delay_ms}
        if isinstance(s.reply, str):
            route["body"] = s.reply
            route["content_type"] = "text/html"
        else:
            route["json"] = s.reply
        routes.append(route)
    return routes


def script():
    creates = [{"mod": "Lib", "act": "create_lib", "once": True,
                "json": dict(OK, data={"library_id": platform_id})}
               for _, _, platform_id in LIBRARIES]
    return {"routes": [
        {"mod": "UserCenter", "act": "login",
         "json": dict(OK, data={"zelkid": USER, "nickname": "N", "token": "tok"})},
        {"mod": "UserCenter", "act": "get_user_baseinfo", "json": dict(OK, data=[{"nickname": "N"}])},
        {"path": REMOTE_PATH, "json": EMPTY_REMOTE},
    ] + creates + remote_replies(), "fallback": {"json": {"result": False, "errno": 1, "msg": "no"}}}


class MatchTableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ts_match_")
        cls.fake = agent_program.FakePlatformServer(cls.dir, script())
        cls.agent = agent_program.Agent(
            cls.dir, cls.fake, scope="match%d" % os.getpid(),
            extra_config=["TIMINGSYNC_ON=0", "Ice.ThreadPool.Server.Size=2",
                          "Ice.ThreadPool.Server.SizeMax=2"])
        cls.agent.start()
        cls.libs = {}      # key -> local id
        cls.entries = {}   # (library key, source or target) -> local id
        cls.remote_requests = 0

    @classmethod
    def tearDownClass(cls):
        cls.agent.close()
        cls.fake.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    # --- set-up through the interface ---------------------------------------

    def add_library(self, key):
        lib_type = dict((k, t) for k, t, _ in LIBRARIES)[key]
        add = self.agent.prx.AddTermLibInfo if lib_type == 1 else self.agent.prx.AddSentLibInfo
        rc, info = add("Library " + key, SRC, TAR, USER)
        self.assertEqual(rc, 0)
        self.assertEqual(info.LibraryID, dict((k, p) for k, _, p in LIBRARIES)[key])
        self.libs[key] = info.LocalID

    def add_entries(self):
        for key, source, target in ENTRIES:
            lib_type = dict((k, t) for k, t, _ in LIBRARIES)[key]
            add = self.agent.prx.AddTerm if lib_type == 1 else self.agent.prx.AddSent
            rc, retmsg = add(USER, self.libs[key], source, target)
            self.assertEqual(rc, 1, (key, source))
            local_id = int(json.loads(retmsg)["data"][0]["local_id"])
            # A hit may come back with its two sides exchanged.
            self.entries[(key, source)] = self.entries[(key, target)] = local_id

    # --- running the table --------------------------------------------------

    def ids(self, keys):
        if keys == "0":
            return "0"
        return ",".join(str(self.libs[k]) for k in keys.split(",") if k)

    def match(self, s):
        prx = self.agent.prx
        start = time.monotonic()
        if s.op == "SpecialMatch":
            rc, reply = prx.SpecialMatch(USER, s.category, SRC, TAR, s.min_rate, s.pattern, s.text)
        else:
            rc, reply = getattr(prx, s.op)(USER, self.ids(s.term_libs), self.ids(s.corpus_libs),
                                           SRC, TAR, s.min_rate, s.pattern, s.text)
        return rc, reply, time.monotonic() - start

    def expected(self, items, sentence):
        out = []
        for item in items:
            source, target, key, origin = item[:4]
            local_id = self.entries[(key, source)] if origin == "local" else 0
            row = (source, target, self.libs[key], local_id, origin == "remote")
            out.append(row + ((item[4],) if sentence else ()))
        return out

    @staticmethod
    def listed(reply, member, sentence):
        rows = []
        for i in json.loads(reply)["data"][member]:
            row = (i["source"], i["target"], i["lib_id"], i["local_id"], i["is_check"])
            rows.append(row + ((i["match_rate"],) if sentence else ()))
        return rows

    def check(self, s, rc, reply, seconds):
        self.assertEqual(rc, 0)
        envelope = json.loads(reply)
        self.assertEqual((envelope["result"], envelope["errno"], envelope["msg"]),
                         (True, 0, "success"))
        self.assertEqual(self.listed(reply, "match_term", False), self.expected(s.terms, False))
        self.assertEqual(self.listed(reply, "match_sent", True), self.expected(s.sents, True))
        self.assertGreaterEqual(seconds, s.seconds[0])
        self.assertLess(seconds, s.seconds[1])

    def expect_remote_requests(self, scenarios):
        self.remote_requests += sum(1 for s in scenarios if s.reply is not None)
        self.assertTrue(agent_program.wait_for(
            lambda: len(self.fake.request_lines(REMOTE_PATH)) >= self.remote_requests, 5))
        self.assertEqual(len(self.fake.request_lines(REMOTE_PATH)), self.remote_requests)

    def run_table(self, scenarios):
        for s in scenarios:
            with self.subTest(scenario=s.name):
                self.check(s, *self.match(s))
            self.expect_remote_requests([s])

    def run_concurrently(self):
        first, second, third = CONCURRENT
        results = {}

        def run(s):
            results[s.name] = self.match(s)

        threads = [threading.Thread(target=run, args=(first,)),
                   threading.Thread(target=run, args=(second,))]
        threads[0].start()
        time.sleep(0.1)
        threads[1].start()
        for t in threads:
            t.join(timeout=30)
            self.assertFalse(t.is_alive(), "a dispatch thread hangs")
        for s in (first, second):
            with self.subTest(scenario=s.name):
                self.check(s, *results[s.name])
        self.expect_remote_requests([first, second])
        with self.subTest(scenario=third.name):
            self.check(third, *self.match(third))
        self.expect_remote_requests([third])

    def make_synced(self):
        """Marks two term entries as synced, with server ids and versions."""
        [path] = [p for p in glob.glob(os.path.join(self.dir, "*_Term.qvdb"))
                  if not os.path.basename(p).startswith("Zelk")]
        with sqlite3.connect(path) as db:
            for key, source, server_id, version in (("T1", "valve", "s-valve", 3),
                                                    ("T2", "pump", "s-pump", 0)):
                db.execute("update SyncData set ServerID = ?, Version = ?, SyncStatus = 2, "
                           "Status = 0 where LocalID = ?",
                           (server_id, version, self.entries[(key, source)]))
        db.close()

    def test_matches(self):
        rc, _, _ = self.agent.prx.Login("name", "pw")
        self.assertEqual(rc, 0)
        for key in ("T1", "T2", "S1"):
            self.add_library(key)
        self.add_entries()
        self.run_table(PHASE_ONE)
        self.add_library("E")
        self.run_table(PHASE_ONE_EMPTY_LIBRARY)
        self.run_concurrently()

        self.assertEqual(self.agent.stop(), 0)
        self.make_synced()
        self.agent.start()
        self.run_table(PHASE_TWO)

        self.assertEqual(self.agent.prx.Logout(USER), 0)
        self.run_table(AFTER_LOGOUT)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
