#!/usr/bin/python3
"""The sync seen from outside: the built agent program, driven over Ice by
Debian's Python client, against the fake platform server with its entry
store, so that what a commit stores comes back in later updates, also to an
agent that was killed and started again.

The fake holds a chosen reply back until the test lets it go, so the test
edits while the agent waits for the platform (testing/agent_program.py).
"""

import json
import shutil
import tempfile
import time
import unittest

from agent_program import Agent, Platform, wait_for

SENT_INDEX_FAILED = -671
TOO_LARGE = -229  # kSyncEntryTooLarge, in FailReason


class AgentCase(unittest.TestCase):
    """One platform and one agent per test, signed in as u1 with a term
    library "P-T" and a sentence library "P-S"."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sync_rpc_")
        self.platform = Platform(self.dir, ["P-T", "P-S"])
        self.agent = Agent(self.dir, self.platform,
                           ["TIMINGSYNC_ON=0", "MANUALSYNC_INTERVAL=1", "SYNCREQ_TIMEOUT=20",
                            "Ice.MessageSizeMax=65536"])
        self.agent.start()
        rc, self.user, _ = self.agent.prx.Login("name", "pw")
        self.assertEqual(rc, 0)
        rc, info = self.agent.prx.AddTermLibInfo("terms", 2, 1, self.user)
        self.assertEqual(rc, 0)
        self.terms = info.LocalID
        rc, info = self.agent.prx.AddSentLibInfo("sentences", 2, 1, self.user)
        self.assertEqual(rc, 0)
        self.sents = info.LocalID

    def tearDown(self):
        self.agent.close()
        self.platform.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def lib(self, kind):
        return self.terms if kind == "term" else self.sents

    def library_id(self, kind):
        return "P-T" if kind == "term" else "P-S"

    def add(self, kind, source, target):
        call = self.agent.prx.AddTerm if kind == "term" else self.agent.prx.AddSent
        rc, retmsg = call(self.user, self.lib(kind), source, target)
        self.assertEqual(rc, 1, retmsg)
        return int(json.loads(retmsg)["data"][0]["local_id"])

    def update(self, kind, local_id, source, target):
        call = self.agent.prx.UpdateTerm if kind == "term" else self.agent.prx.UpdateSent
        rc, _ = call(self.user, self.lib(kind), local_id, "", source, target)
        self.assertEqual(rc, 1)

    def remove(self, kind, local_id):
        call = self.agent.prx.RemoveTerm if kind == "term" else self.agent.prx.RemoveSent
        self.assertEqual(call(self.user, self.lib(kind), local_id, ""), 1)

    def sync(self, kind):
        self.agent.prx.DoSync(self.lib(kind), 1 if kind == "term" else 2)

    def agreed(self, kind, expected):
        """Whether the platform's live entries and the local rows are
        `expected` ({local id: (source, target)}), synced and paired."""
        live = {e["_id"]: e for e in self.platform.live(self.library_id(kind))}
        rows = self.agent.rows(kind)
        if len(live) != len(expected) or len(rows) != len(expected):
            return False
        for row in rows:
            entry = live.get(row["ServerID"])
            if (row["LocalID"] not in expected or entry is None
                    or (row["Source"], row["Target"]) != expected[row["LocalID"]]
                    or (entry["source"], entry["target"]) != expected[row["LocalID"]]
                    or (row["SyncStatus"], row["Status"]) != (2, 0)):
                return False
        return True

    def settle(self, kind, expected):
        self.assertTrue(wait_for(lambda: self.agreed(kind, expected), 60,
                                 poke=lambda: self.sync(kind)),
                        "platform %r, rows %r" % (self.platform.entries(self.library_id(kind)),
                                                  self.agent.rows(kind)))


class EditDuringSyncTest(AgentCase):
    """An edit answered while the agent waits for the platform reaches the
    platform with the next sync: nothing is lost, nothing is doubled."""

    CASES = [
        # name, kind, on the platform before, held reply, edit
        ("UpdateTerm during the commit of its change", "term", True, "commit", "update"),
        ("RemoveTerm during the commit of its change", "term", True, "commit", "remove"),
        ("UpdateTerm during the commit of its insert", "term", False, "commit", "update"),
        ("RemoveTerm during the commit of its insert", "term", False, "commit", "remove"),
        ("RemoveSent during the commit of its change", "sent", True, "commit", "remove"),
        ("UpdateTerm during its download", "term", True, "update", "update"),
    ]

    def test_cases(self):
        for n, (name, kind, synced_first, held, edit) in enumerate(self.CASES):
            with self.subTest(name):
                self.run_case(n, kind, synced_first, held, edit)

    def run_case(self, n, kind, synced_first, held, edit):
        hold = "case%d" % n
        texts = ("text %d" % n, "Text %d" % n)
        if not synced_first:
            self.platform.hold("sync_entry_commit", hold)
        local_id = self.add(kind, *texts)
        if synced_first:
            self.settle(kind, {local_id: texts})
            if held == "commit":
                self.platform.hold("sync_entry_commit", hold)
                texts = ("changed %d" % n, "geändert %d" % n)
                self.update(kind, local_id, *texts)
            else:
                entry = self.platform.live(self.library_id(kind))[0]
                self.assertTrue(self.platform.call("change", id=entry["_id"], source="other",
                                                   target="andere")["ok"])
                self.platform.hold("sync_entry_update", hold,
                                   entry_lib_id=self.library_id(kind))
        self.assertTrue(wait_for(lambda: self.platform.held(hold, wait_ms=200), 30,
                                 poke=lambda: self.sync(kind)))
        if edit == "update":
            texts = ("edited %d" % n, "bearbeitet %d" % n)
            self.update(kind, local_id, *texts)
        else:
            self.remove(kind, local_id)
        self.platform.release("case%d" % n)
        self.settle(kind, {local_id: texts} if edit == "update" else {})
        self.assertEqual(self.agent.library_count(self.lib(kind)), 1 if edit == "update" else 0)
        for row in self.agent.rows(kind):
            self.remove(kind, row["LocalID"])
        self.settle(kind, {})


class KilledDuringCommitTest(unittest.TestCase):
    """The agent is killed while the platform holds the answer to the commit
    of new entries; started again and synced, every id that an add answered
    holds its texts, once, and the platform holds each entry once."""

    def test_kill_while_the_commit_waits(self):
        for kind in ("term", "sent"):
            with self.subTest(kind):
                self.run_kind(kind)

    def run_kind(self, kind):
        case = AgentCase()
        case.setUp()
        try:
            other = "sent" if kind == "term" else "term"
            case.platform.hold("sync_entry_commit", "kill")
            added = {}
            for i in range(3):
                texts = ("%s %d" % (kind, i), "%s Text %d" % (kind, i))
                added[case.add(kind, *texts)] = texts
            self.assertTrue(wait_for(lambda: case.platform.held("kill", wait_ms=200), 30,
                                     poke=lambda: case.sync(kind)))
            later = {case.add(other, "later %d" % i, "später %d" % i):
                     ("later %d" % i, "später %d" % i) for i in range(2)}
            case.agent.kill()
            self.assertGreater(len(case.platform.live(case.library_id(kind))), 0)
            case.platform.release("kill")
            case.agent.start()
            case.settle(kind, added)
            case.settle(other, later)
            self.assertEqual(case.agent.library_count(case.lib(kind)), len(added))
        finally:
            case.tearDown()


class OversizedEntryTest(AgentCase):
    """A term with a 6 MiB target among twenty: the others reach the
    platform, the large one stays unsent and is named once."""

    def test_the_others_are_committed(self):
        expected = {}
        for i in range(20):
            texts = ("term %d" % i, "Term %d" % i)
            expected[self.add("term", *texts)] = texts
        large = self.add("term", "large", "x" * (6 << 20))

        def committed():
            rows = self.agent.rows("term", "select LocalID, SyncStatus, FailReason from "
                                   "SyncData order by LocalID")
            return (len(self.platform.live("P-T")) == 20 and
                    all(r["SyncStatus"] == 2 for r in rows if r["LocalID"] != large) and
                    any(r["LocalID"] == large and r["FailReason"] == TOO_LARGE for r in rows))

        self.assertTrue(wait_for(committed, 60, poke=lambda: self.sync("term")))
        for _ in range(3):
            time.sleep(1.2)
            self.sync("term")
        self.assertTrue(wait_for(lambda: self.agent.log_text().count("too large") >= 1, 30))
        time.sleep(2)
        self.assertEqual(len(self.platform.entries("P-T")), 20)
        self.assertEqual(self.agent.log_text().count("is too large to commit"), 1)
        row = self.agent.rows("term", "select SyncStatus from SyncData where LocalID = ?",
                              (large,))[0]
        self.assertEqual(row["SyncStatus"], 1)
        self.assertEqual(self.agent.library_count(self.terms), 21)


class OtherKindTest(AgentCase):
    """Entries of the wrong kind for their library."""

    def test_a_sentence_added_to_a_term_library_copies_nothing_in(self):
        expected = {self.add("term", "apple", "Apfel"): ("apple", "Apfel")}
        self.settle("term", expected)
        rc, _ = self.agent.prx.AddSent(self.user, self.terms, "a sentence", "ein Satz")
        self.assertEqual(rc, 1)
        refused = "Sync of library %d as type 2 refused" % self.terms
        self.assertTrue(wait_for(lambda: refused in self.agent.log_text(), 30,
                                 poke=lambda: self.agent.prx.DoSync(self.terms, 2)))
        self.assertEqual([r["Source"] for r in self.agent.rows("sent")], ["a sentence"])
        self.assertEqual(len(self.platform.live("P-T")), 1)

    def test_a_sentence_the_index_refuses_is_not_kept(self):
        count = self.agent.library_count(self.sents)
        rc, retmsg = self.agent.prx.AddSent(self.user, self.sents, "a long one",
                                            "y" * (16 << 20))
        self.assertEqual((rc, retmsg), (SENT_INDEX_FAILED, ""))
        self.assertEqual(self.agent.rows("sent"), [])
        self.assertEqual(self.agent.library_count(self.sents), count)
        self.settle("sent", {self.add("sent", "a long one", "short"): ("a long one", "short")})


if __name__ == "__main__":
    unittest.main(verbosity=2)
