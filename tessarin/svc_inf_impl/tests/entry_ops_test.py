#!/usr/bin/python3
"""The entry operations of the agent, driven over Ice by Debian's Python
client against the real servant and the fake platform (agent_host.py).

Each scenario checks the reply, the rows of the user's entry database (read
with Python's sqlite3) and what the flushed term dictionary and sentence
index hold.
"""

import json
import os
import struct
import time
import unittest

import Ice

import agent_host
from agent_host import (AgentHost, AgentTestCase, QVCLIAGENT, assert_clean_exit, envelope,
                        text, EMPTY_TEXT, JSON_PARSE, LIB_NOT_IN_MEMORY, LIB_NOT_LOADED,
                        NO_ENTRY, NOT_USABLE, PERMISSION, SAME_TEXT, SERVER_DEL_REFUSED,
                        SERVER_MODIFY_REFUSED, USER_NOT_SIGNED_IN)

TERM_ADD_FAILED = -670
SENT_INDEX_FAILED = -671
TERM_DEL_FAILED = -676
SENT_DEL_FAILED = -677
TERM_FLUSH_FAILED = -668


def entry_json(row, source=None, target=None):
    """The reply object of one entry, from a row of SyncData."""
    return ('{"source":%s,"target":%s,"library_id":%d,"create_user_id":%s,"id":%s,'
            '"local_id":"%d","create_time":"%d","example":%s,"is_audit":"0",'
            '"auditor_id":%s,"score":"10"}' % (
                text(row["Source"] if source is None else source),
                text(row["Target"] if target is None else target), row["LibraryLocalID"],
                text(row["CreatorID"]), text(row["ServerID"]), row["LocalID"],
                row["CreateTime"], text(row["ExtInfo"]), text(row["CheckUserID"])))


def local_id_of(retmsg):
    return int(json.loads(retmsg)["data"][0]["local_id"])


class EntryTestCase(AgentTestCase):
    def add_term(self, lib, source, target):
        rc, retmsg = self.agent.AddTerm(self.user, lib, source, target)
        self.assertEqual(rc, 1, retmsg)
        return local_id_of(retmsg)

    def add_sent(self, lib, source, target):
        rc, retmsg = self.agent.AddSent(self.user, lib, source, target)
        self.assertEqual(rc, 1, retmsg)
        return local_id_of(retmsg)

    def term_row(self, local_id):
        return self.host.entry("term_db", local_id)

    def sent_row(self, local_id):
        return self.host.entry("sent_db", local_id)

    def library_count(self, lib):
        return self.host.rows("library_db", "select Count from Library where LocalID = ?",
                              (lib,))[0]["Count"]


class AddTest(EntryTestCase):
    def test_add_term_replies_stores_and_indexes_the_entry(self):
        lib = self.host.term_library("Fruit terms")
        rc, retmsg = self.agent.AddTerm(self.user, lib, "Apple", "Apfel")
        self.assertEqual(rc, 1)
        row = self.term_row(local_id_of(retmsg))
        self.assertEqual(retmsg, envelope([entry_json(row)]))
        self.assertEqual((row["Source"], row["Target"], row["LibraryLocalID"]),
                         ("Apple", "Apfel", lib))
        self.assertEqual((row["CreatorID"], row["LastModifyUserID"], row["ServerID"]),
                         ("u1", "u1", ""))
        self.assertEqual((row["SyncStatus"], row["Status"]), (1, 1))
        self.assertEqual(self.library_count(lib), 1)
        ext = ["%d_%d" % (lib, row["LocalID"])]
        self.assertEqual(self.host.terms("apple", lib), {"apple": ext})
        self.assertEqual(self.host.terms("apfel", lib), {"apfel": ext})

    def test_second_entry_still_returns_one_with_its_id_in_the_reply(self):
        lib = self.host.term_library("Two terms")
        first = self.add_term(lib, "one", "eins")
        rc, retmsg = self.agent.AddTerm(self.user, lib, "two", "zwei")
        self.assertEqual(rc, 1)
        self.assertEqual(local_id_of(retmsg), first + 1)
        self.assertEqual(json.loads(retmsg)["data"][0]["library_id"], lib)

    def test_add_sent_replies_stores_and_indexes_the_entry(self):
        lib = self.host.sent_library("Greetings")
        rc, retmsg = self.agent.AddSent(self.user, lib, "Good morning, dear friends",
                                        "Guten Morgen, liebe Freunde")
        self.assertEqual(rc, 1)
        row = self.sent_row(local_id_of(retmsg))
        self.assertEqual(retmsg, envelope([entry_json(row)]))
        self.assertEqual((row["SyncStatus"], row["Status"], row["CreatorID"]), (1, 1, "u1"))
        self.assertEqual(self.host.sents("good morning dear friends", lib),
                         {row["LocalID"]: lib})
        self.assertEqual(self.host.sents("guten morgen liebe freunde", lib),
                         {row["LocalID"]: lib})

    def test_reply_escapes_quotes_and_keeps_utf8(self):
        lib = self.host.term_library("Quoted terms")
        rc, retmsg = self.agent.AddTerm(self.user, lib, 'say "hi"\\', "Grüße 你好")
        self.assertEqual(rc, 1)
        row = self.term_row(local_id_of(retmsg))
        self.assertIn('"source":"say \\"hi\\"\\\\","target":"Grüße 你好"', retmsg)
        self.assertEqual(retmsg, envelope([entry_json(row)]))

    def test_term_key_is_folded_and_the_stored_text_keeps_its_case(self):
        lib = self.host.term_library("Folded terms")
        local_id = self.add_term(lib, "Ärger", "Anger")
        ext = "%d_%d" % (lib, local_id)
        self.assertEqual(self.term_row(local_id)["Source"], "Ärger")
        self.assertEqual(self.host.terms("ärger", lib), {"ärger": [ext]})
        rc, _ = self.agent.UpdateTerm(self.user, lib, local_id, "", "Ärger", "Wut")
        self.assertEqual(rc, 1)
        self.assertEqual(self.host.terms("ärger", lib), {"ärger": [ext]})
        self.assertEqual(self.host.terms("anger", lib), {})
        self.assertEqual(self.host.terms("wut", lib), {"wut": [ext]})
        self.assertEqual(self.agent.RemoveTerm(self.user, lib, local_id, ""), 1)
        self.assertEqual(self.host.terms("ärger", lib), {})
        self.assertEqual(self.host.terms("wut", lib), {})

    def test_length_limits(self):
        cyrillic_3000 = "я" * 1500
        cases = [
            # name, sentence?, source given, source stored
            ("term of 400 ASCII bytes keeps 300", False, "x" * 400, "x" * 300),
            ("term cut inside a letter keeps whole letters", False, "a" + "я" * 200,
             "a" + "я" * 149),
            ("term of 300 bytes stays whole", False, "я" * 150, "я" * 150),
            ("sentence of 3000 bytes stays whole", True, cyrillic_3000, cyrillic_3000),
            ("sentence of 3001 bytes keeps 1000 letters", True, cyrillic_3000 + "b",
             "я" * 1000),
            ("sentence of 3200 bytes keeps 1000 letters", True, "я" * 1600, "я" * 1000),
            ("targets are never cut", False, "t", "t"),
        ]
        term_lib = self.host.term_library("Long terms")
        sent_lib = self.host.sent_library("Long sentences")
        for n, (name, sentence, given, stored) in enumerate(cases):
            with self.subTest(name):
                target = "ц" * 2000 + str(n)
                if sentence:
                    local_id = self.add_sent(sent_lib, given, target)
                    row = self.sent_row(local_id)
                else:
                    local_id = self.add_term(term_lib, given, target)
                    row = self.term_row(local_id)
                self.assertEqual(row["Source"], stored)
                self.assertEqual(row["Target"], target)

    def test_cut_sentence_never_ends_inside_a_character(self):
        # Sent as raw bytes, since the typed call only takes UTF-8: the
        # 1000th character is a sequence that the end of the text cuts short.
        lib = self.host.sent_library("Raw sentences")
        source = "\U0001F600".encode() * 999 + b"\xe2\x82"
        ok, out = self.agent.ice_invoke("AddSent", Ice.OperationMode.Normal, encaps(
            enc_string(self.user.encode()) + enc_int(lib) + enc_string(source) +
            enc_string(b"target")))
        self.assertTrue(ok)
        rc, retmsg = decode_int_and_string(out)
        self.assertEqual(rc, 1)
        retmsg = retmsg.decode("utf-8")
        self.assertEqual(json.loads(retmsg)["data"][0]["source"], "\U0001F600" * 999)
        stored = self.host.rows("sent_db", "select cast(Source as blob) as s from SyncData "
                                "where LocalID = ?", (local_id_of(retmsg),))[0]["s"]
        self.assertEqual(stored, "\U0001F600".encode() * 999)

    def test_both_ends_are_trimmed(self):
        lib = self.host.term_library("Trimmed terms")
        local_id = self.add_term(lib, " \u3000\t\r\nPear\x0b\x0c\x08\x07 ", "\u3000Birne\n")
        row = self.term_row(local_id)
        self.assertEqual((row["Source"], row["Target"]), ("Pear", "Birne"))
        self.assertEqual(self.host.terms("pear", lib), {"pear": ["%d_%d" % (lib, local_id)]})

    def test_refused_adds_store_and_index_nothing(self):
        lib = self.host.term_library("Refusing terms")
        self.add_term(lib, "Cherry", "Kirsche")
        cases = [
            ("empty source after trimming", " \t ", "x", EMPTY_TEXT),
            ("empty target", "Plum", "", EMPTY_TEXT),
            ("same pair, other case", "CHERRY", "kirsche", SAME_TEXT),
        ]
        for name, source, target, code in cases:
            with self.subTest(name):
                rc, retmsg = self.agent.AddTerm(self.user, lib, source, target)
                self.assertEqual((rc, retmsg), (code, ""))
        self.assertEqual(self.library_count(lib), 1)
        self.assertEqual(len(self.host.rows("term_db", "select * from SyncData where "
                                            "LibraryLocalID = ?", (lib,))), 1)
        self.assertEqual(self.host.terms("plum", lib), {})


class UpdateRemoveTest(EntryTestCase):
    def test_update_remove_and_remove_again(self):
        for sentence in (False, True):
            with self.subTest("sentence" if sentence else "term"):
                self.check_update_remove(sentence)

    def check_update_remove(self, sentence):
        if sentence:
            lib = self.host.sent_library("Edited sentences")
            local_id = self.add_sent(lib, "The old house stands", "Das alte Haus steht")
            update, remove, row_of = self.agent.UpdateSent, self.agent.RemoveSent, self.sent_row
        else:
            lib = self.host.term_library("Edited terms")
            local_id = self.add_term(lib, "Pear", "Birne")
            update, remove, row_of = self.agent.UpdateTerm, self.agent.RemoveTerm, self.term_row
        created = row_of(local_id)
        rc, retmsg = update(self.user, lib, local_id, "", " The new house ", "Das neue Haus")
        self.assertEqual(rc, 1)
        row = row_of(local_id)
        self.assertEqual((row["Source"], row["Target"]), ("The new house", "Das neue Haus"))
        self.assertEqual((row["SyncStatus"], row["Status"]), (1, 2))
        # The reply carries the stored creator and creation time.
        self.assertEqual(retmsg, envelope([entry_json(created, "The new house",
                                                      "Das neue Haus")]))
        if sentence:
            self.assertEqual(self.host.sents("the new house", lib), {local_id: lib})
            self.assertEqual(self.host.sents("the old house stands", lib, 90), {})
        else:
            ext = ["%d_%d" % (lib, local_id)]
            self.assertEqual(self.host.terms("the new house", lib), {"the new house": ext})
            self.assertEqual(self.host.terms("pear birne", lib), {})
        self.assertEqual(remove(self.user, lib, local_id, ""), 1)
        # Never synced: the row is gone, and so is the index information.
        self.assertIsNone(row_of(local_id))
        self.assertEqual(self.library_count(lib), 0)
        if sentence:
            self.assertEqual(self.host.sents("the new house", lib), {})
        else:
            self.assertEqual(self.host.terms("the new house", lib), {})
        self.assertEqual(remove(self.user, lib, local_id, ""), NO_ENTRY)
        self.assertEqual(update(self.user, lib, local_id, "", "a", "b")[0], NO_ENTRY)

    def test_synced_entry_is_marked_deleted_and_then_gone_for_the_operations(self):
        lib = self.host.term_library("Synced terms")
        local_id = self.add_term(lib, "Plum", "Pflaume")
        self.host.execute("term_db", "update SyncData set ServerID = 'S-9', SyncStatus = 2, "
                          "Status = 0 where LocalID = ?", (local_id,))
        self.assertEqual(self.agent.RemoveTerm(self.user, lib, local_id, "S-9"), 1)
        row = self.term_row(local_id)
        self.assertEqual((row["SyncStatus"], row["Status"]), (1, 16))
        self.assertGreater(row["DeleteTime"], 0)
        self.assertEqual(self.agent.RemoveTerm(self.user, lib, local_id, "S-9"), NO_ENTRY)
        self.assertEqual(self.agent.UpdateTerm(self.user, lib, local_id, "S-9", "x", "y")[0],
                         NO_ENTRY)
        self.assertEqual(self.term_row(local_id)["Source"], "Plum")

    def test_update_term_indexes_a_text_that_contains_a_known_term(self):
        # The library holds "apple"; the entry changed to "apple pie" must
        # still be found under its own key.
        lib = self.host.term_library("Pie terms")
        self.add_term(lib, "apple", "Apfel")
        local_id = self.add_term(lib, "pear", "Birne")
        rc, _ = self.agent.UpdateTerm(self.user, lib, local_id, "", "apple pie", "Apfelkuchen")
        self.assertEqual(rc, 1)
        ext = "%d_%d" % (lib, local_id)
        self.assertEqual(self.host.terms("apple pie", lib)["apple pie"], [ext])
        self.assertEqual(self.host.terms("apfelkuchen", lib), {"apfelkuchen": [ext]})
        self.assertEqual(self.host.terms("pear", lib), {})

    def test_update_sent_with_an_empty_target_is_refused_and_changes_nothing(self):
        lib = self.host.sent_library("Kept sentences")
        local_id = self.add_sent(lib, "A quiet river flows", "Ein stiller Fluss fliesst")
        before = self.sent_row(local_id)
        rc, retmsg = self.agent.UpdateSent(self.user, lib, local_id, "", "A loud river", "")
        self.assertEqual((rc, retmsg), (EMPTY_TEXT, ""))
        self.assertEqual(self.sent_row(local_id), before)
        self.assertEqual(self.host.sents("a quiet river flows", lib), {local_id: lib})

    def test_update_to_the_texts_of_another_entry_leaves_the_index(self):
        lib = self.host.term_library("Clashing terms")
        self.add_term(lib, "fig", "Feige")
        local_id = self.add_term(lib, "date", "Dattel")
        rc, _ = self.agent.UpdateTerm(self.user, lib, local_id, "", "FIG", "feige")
        self.assertEqual(rc, SAME_TEXT)
        self.assertEqual(self.host.terms("date", lib), {"date": ["%d_%d" % (lib, local_id)]})

    def test_entry_of_another_library_is_not_found(self):
        own = self.host.term_library("Named terms")
        other = self.host.term_library("Other terms")
        local_id = self.add_term(other, "lime", "Limette")
        before = self.term_row(local_id)
        self.assertEqual(self.agent.RemoveTerm(self.user, own, local_id, ""), NO_ENTRY)
        self.assertEqual(self.agent.UpdateTerm(self.user, own, local_id, "", "x", "y")[0],
                         NO_ENTRY)
        self.assertEqual(self.term_row(local_id), before)
        self.assertEqual(self.host.terms("lime", other), {"lime": ["%d_%d" % (other, local_id)]})
        self.assertEqual(self.library_count(other), 1)

    def test_unknown_library(self):
        cases = [
            ("AddTerm", lambda: self.agent.AddTerm(self.user, 9999, "a", "b")[0],
             LIB_NOT_LOADED),
            ("AddSent", lambda: self.agent.AddSent(self.user, 9999, "a", "b")[0],
             LIB_NOT_LOADED),
            ("BatchAddTerm", lambda: self.agent.BatchAddTerm(self.user, 9999, "[]"),
             LIB_NOT_LOADED),
            ("RemoveTerm", lambda: self.agent.RemoveTerm(self.user, 9999, 1, ""),
             LIB_NOT_IN_MEMORY),
            ("UpdateSent", lambda: self.agent.UpdateSent(self.user, 9999, 1, "", "a", "b")[0],
             LIB_NOT_IN_MEMORY),
        ]
        for name, call, code in cases:
            with self.subTest(name):
                self.assertEqual(call(), code)


# Permission classes: (name, class bits, in the group map).
CLASSES = [
    ("own", 32, False),
    ("list type 4", 8, False),
    ("shared-in", 4, False),
    ("own and shared-in", 36, False),
    ("collected", 2, False),
    ("list type 5", 16, False),
    ("list type 6", 1, False),
    ("group", 64, True),
    ("group bit, not in the group", 64, False),
]
# Per class: add, batch add, remove and update of one's own entry, of
# another user's entry. 1 allowed, PERMISSION refused.
Y, N = 1, PERMISSION
EXPECTED = {
    "own": (Y, Y, Y, Y, Y, Y),
    "list type 4": (Y, Y, Y, Y, Y, Y),
    "shared-in": (Y, Y, Y, N, Y, N),
    "own and shared-in": (Y, Y, Y, Y, Y, Y),
    "collected": (N, N, N, N, N, N),
    "list type 5": (N, N, N, N, N, N),
    "list type 6": (N, N, N, N, N, N),
    "group": (Y, Y, Y, N, Y, N),
    "group bit, not in the group": (N, N, N, N, N, N),
}


class PermissionTest(EntryTestCase):
    """The write rule and the creator rule, class by operation by creator."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.libs = {}
        for n, (name, bits, grouped) in enumerate(CLASSES):
            for sentence in (False, True):
                lib = (cls.host.sent_library if sentence else cls.host.term_library)(
                    "perm %d %s" % (n, sentence))
                add = cls.agent.AddSent if sentence else cls.agent.AddTerm
                ids = []
                for k in range(4):
                    rc, retmsg = add(cls.user, lib, "entry %d of %d" % (k, lib), "target %d" % k)
                    assert rc == 1, (rc, retmsg)
                    ids.append(local_id_of(retmsg))
                db = "sent_db" if sentence else "term_db"
                cls.host.execute(db, "update SyncData set CreatorID = 'other' where LocalID in "
                                 "(?, ?)", (ids[2], ids[3]))
                cls.host.execute("library_db", "update Library set LibraryClass = ?, "
                                 "LibraryID = ? where LocalID = ?",
                                 (bits, "P-%d" % lib if grouped else "", lib))
                cls.libs[(name, sentence)] = (lib, ids)
        cls.host.sign_in_again()
        # The group's libraries come from the platform's group list.
        term_lib, sent_lib = cls.libs[("group", False)][0], cls.libs[("group", True)][0]
        cls.host.route("Group", "get_group_library_list", {
            "result": True, "errno": 0, "msg": "ok",
            "data": {"term": {"primary": library_item(term_lib, False), "together": []},
                     "corpus": {"primary": library_item(sent_lib, True), "together": []}}})
        assert cls.agent.SetGroupID(cls.user, "g1") == 0
        rc, _ = cls.agent.GetGroupLibInfo(cls.user, "g1")
        assert rc >= 0, rc

    def test_permission_table(self):
        for name, _, _ in CLASSES:
            for sentence in (False, True):
                with self.subTest(cls=name, kind="sentence" if sentence else "term"):
                    self.assertEqual(self.outcomes(name, sentence), EXPECTED[name])

    def outcomes(self, name, sentence):
        lib, ids = self.libs[(name, sentence)]
        a = self.agent
        add, batch, remove, update = ((a.AddSent, a.BatchAddSent, a.RemoveSent, a.UpdateSent)
                                      if sentence else
                                      (a.AddTerm, a.BatchAddTerm, a.RemoveTerm, a.UpdateTerm))
        db = "sent_db" if sentence else "term_db"
        before = {i: self.host.entry(db, i) for i in ids}
        results = (
            add(self.user, lib, "new entry of %d" % lib, "new target")[0],
            batch(self.user, lib, json.dumps([{"src": "batch %d" % lib, "tgt": "t"}])),
            remove(self.user, lib, ids[0], ""),
            remove(self.user, lib, ids[2], ""),
            update(self.user, lib, ids[1], "", "changed %d" % lib, "t")[0],
            update(self.user, lib, ids[3], "", "changed other %d" % lib, "t")[0],
        )
        # A refused removal or update leaves the entry as it was.
        for i, rc in ((ids[0], results[2]), (ids[2], results[3]), (ids[1], results[4]),
                      (ids[3], results[5])):
            if rc == PERMISSION:
                self.assertEqual(self.host.entry(db, i), before[i])
        return results


def library_item(local_id, sentence):
    """The platform's group list item of the local library `local_id`."""
    return {"library_id": "P-%d" % local_id, "library_name": "perm item %d" % local_id,
            "source_language_id": "2", "target_language_id": "1", "type": "2" if sentence else "1",
            "version": "0", "count": "0", "owner_id": "u1", "create_user_id": "u1"}


class BatchTest(EntryTestCase):
    def test_batch_add_term_skips_the_repeat_and_the_indexer_indexes_the_rest(self):
        lib = self.host.term_library("Batch terms")
        batch = [{"src": " Kiwi ", "tgt": "Kiwi"}, {"src": "KIWI", "tgt": "kiwi"},
                 {"src": "Mango", "tgt": "Mango"}]
        self.assertEqual(self.agent.BatchAddTerm(self.user, lib, json.dumps(batch)), 2)
        rows = self.host.rows("term_db", "select * from SyncData where LibraryLocalID = ? "
                              "order by LocalID", (lib,))
        self.assertEqual([(r["Source"], r["Target"], r["CreatorID"], r["Status"]) for r in rows],
                         [("Kiwi", "Kiwi", "u1", 1), ("Mango", "Mango", "u1", 1)])
        self.assertEqual(self.library_count(lib), 2)
        self.assertTrue(self.wait_for_index(lib))
        self.assertEqual(self.host.terms("kiwi", lib), {"kiwi": ["%d_%d" % (lib, rows[0]["LocalID"])]})
        self.assertEqual(self.host.terms("mango", lib),
                         {"mango": ["%d_%d" % (lib, rows[1]["LocalID"])]})

    def test_batch_add_sent_is_indexed_by_the_indexer(self):
        lib = self.host.sent_library("Batch sentences")
        batch = [{"src": "The cat sleeps on the sofa", "tgt": "Die Katze schläft"},
                 {"src": "The dog barks at night", "tgt": "Der Hund bellt"}]
        self.assertEqual(self.agent.BatchAddSent(self.user, lib, json.dumps(batch)), 2)
        self.assertTrue(self.wait_for_index(lib))
        found = self.host.sents("the dog barks at night", lib)
        self.assertEqual(list(found.values()), [lib])

    def wait_for_index(self, lib, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.agent.IsIndexFinished(lib):
                return True
            time.sleep(0.1)
        return False

    def test_batch_texts_of_the_wrong_shape_are_refused_whole(self):
        lib = self.host.term_library("Refused batches")
        cases = [
            ("an object", '{"src":"a","tgt":"b"}'),
            ("no JSON", "src=a&tgt=b"),
            ("truncated", '[{"src":"a","tgt":"b"},{"src":"c"'),
            ("trailing text", '[{"src":"a","tgt":"b"}] x'),
            ("an element that is no object", '[{"src":"a","tgt":"b"},["c","d"]]'),
            ("a missing target", '[{"src":"a","tgt":"b"},{"src":"c"}]'),
            ("a number as target", '[{"src":"a","tgt":"b"},{"src":"c","tgt":7}]'),
            ("null as source", '[{"src":null,"tgt":"b"}]'),
            ("deep nesting", "[" * 100000 + "]" * 100000),
            ("empty text", ""),
        ]
        for name, batch in cases:
            with self.subTest(name):
                self.assertEqual(self.agent.BatchAddTerm(self.user, lib, batch), JSON_PARSE)
                self.assertEqual(self.agent.BatchAddSent(self.user, lib, batch), JSON_PARSE)
        self.assertEqual(self.host.rows("term_db", "select * from SyncData where "
                                        "LibraryLocalID = ?", (lib,)), [])
        self.assertEqual(self.library_count(lib), 0)

    def test_empty_batch_adds_nothing(self):
        lib = self.host.term_library("Empty batches")
        self.assertEqual(self.agent.BatchAddTerm(self.user, lib, "[]"), 0)
        self.assertEqual(self.agent.BatchAddTerm(self.user, lib, " [ ] "), 0)

    def test_batch_of_repeats_only_adds_nothing(self):
        lib = self.host.term_library("Repeated batches")
        self.add_term(lib, "Lemon", "Zitrone")
        batch = json.dumps([{"src": "lemon", "tgt": "ZITRONE"}, {"src": "", "tgt": "x"}])
        self.assertEqual(self.agent.BatchAddTerm(self.user, lib, batch), agent_host.NOTHING_ADDED)
        self.assertEqual(self.library_count(lib), 1)


class ExpiredReceiver(QVCLIAGENT.CallbackReceiver):
    def __init__(self):
        self.calls = []

    def NotifyLibinfoChanged(self, changedLibIds, evt, current=None):
        self.calls.append((changedLibIds, evt))
        return 0


class PlatformOnlyEntryTest(EntryTestCase):
    """Local id 0: the entry lives only on the platform."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.host.route("Lib", "create_lib", {"result": True, "errno": 0, "msg": "ok",
                                             "data": {"library_id": "P-remote"}}, once=True)
        cls.lib = cls.host.term_library("Remote terms")

    def test_library_has_its_platform_id(self):
        self.assertEqual(self.host.rows("library_db", "select LibraryID from Library where "
                                        "LocalID = ?", (self.lib,))[0]["LibraryID"], "P-remote")

    def test_expired_sign_in_tells_the_registered_client(self):
        adapter = self.host.ice.createObjectAdapterWithEndpoints("Receiver", "tcp -h 127.0.0.1")
        receiver = ExpiredReceiver()
        proxy = QVCLIAGENT.CallbackReceiverPrx.uncheckedCast(
            adapter.add(receiver, Ice.stringToIdentity("receiver")))
        adapter.activate()
        try:
            self.assertEqual(self.agent.RegisteCallBack(self.user, proxy), 1)
            self.host.route("Entry", "entry_destroy",
                            {"result": False, "errno": 4010, "msg": "expired"})
            self.host.command(cmd="clear")
            self.assertEqual(self.agent.RemoveTerm(self.user, self.lib, 0, "S-1"),
                             SERVER_DEL_REFUSED)
            self.assertEqual(receiver.calls, [("0", 4)])
            sent = self.host.requests("Entry", "entry_destroy")
            self.assertEqual(len(sent), 1)
            self.assertEqual((sent[0]["term_id"], sent[0]["library_id"], sent[0]["token"],
                              sent[0]["group_id"]), ("S-1", "P-remote", "tok-1", ""))
        finally:
            adapter.destroy()

    def test_update_edits_on_the_platform_and_replies_from_the_request(self):
        self.host.route("Entry", "entry_edit", {"result": True, "errno": 0, "msg": "ok"})
        entries = len(self.host.rows("term_db", "select * from SyncData"))
        rc, retmsg = self.agent.UpdateTerm(self.user, self.lib, 0, "S-2", " Quince ", "Quitte")
        self.assertEqual(rc, 1)
        self.assertEqual(retmsg, envelope([
            '{"source":"Quince","target":"Quitte","library_id":%d,"create_user_id":"",'
            '"id":"S-2","local_id":"0","create_time":"0","example":"","is_audit":"0",'
            '"auditor_id":"","score":"10"}' % self.lib]))
        sent = self.host.requests("Entry", "entry_edit")[-1]
        self.assertEqual((sent["term_id"], sent["source"], sent["target"], sent["library_id"]),
                         ("S-2", "Quince", "Quitte", "P-remote"))
        self.assertEqual(len(self.host.rows("term_db", "select * from SyncData")), entries)
        self.assertEqual(self.host.terms("quince", self.lib), {})

    def test_refusals_are_returned(self):
        self.host.route("Entry", "entry_edit", {"result": False, "errno": 5, "msg": "no"})
        self.host.route("Entry", "entry_destroy", {"result": False, "errno": 5, "msg": "no"})
        rc, retmsg = self.agent.UpdateSent(self.user, self.lib, 0, "S-3", "a", "b")
        self.assertEqual((rc, retmsg), (SERVER_MODIFY_REFUSED, ""))
        self.assertEqual(self.agent.RemoveSent(self.user, self.lib, 0, "S-3"), SERVER_DEL_REFUSED)


class SyncPostTest(EntryTestCase):
    """Changes ask for the library's sync; the adds also for the selected
    libraries'. A library on the platform syncs by its platform id."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ids = {}
        for name in ("edited", "selected", "batch", "batch selected", "sentences"):
            cls.host.route("Lib", "create_lib", {"result": True, "errno": 0, "msg": "ok",
                                                 "data": {"library_id": "P-" + name}}, once=True)
            make = cls.host.sent_library if name == "sentences" else cls.host.term_library
            cls.ids[name] = make("sync " + name)

    def synced(self, name, seconds=30):
        return self.host.wait_for_request("Entry", "sync_entry_update",
                                          lambda f: f.get("entry_lib_id") == "P-" + name,
                                          seconds) is not None

    def test_add_asks_for_its_own_and_the_selected_libraries_sync(self):
        self.assertEqual(self.agent.SetSelectedLibIDs(self.user, str(self.ids["selected"])), 1)
        self.add_term(self.ids["edited"], "Melon", "Melone")
        self.assertTrue(self.synced("edited"))
        self.assertTrue(self.synced("selected"))

    def test_sentence_add_asks_for_its_sync(self):
        self.add_sent(self.ids["sentences"], "Sync this sentence please", "Bitte")
        self.assertTrue(self.synced("sentences"))

    def test_batch_asks_only_for_its_own_library(self):
        self.assertEqual(self.agent.SetSelectedLibIDs(self.user, str(self.ids["batch selected"])),
                         1)
        batch = json.dumps([{"src": "Papaya", "tgt": "Papaya"}])
        self.assertEqual(self.agent.BatchAddTerm(self.user, self.ids["batch"], batch), 1)
        self.assertTrue(self.synced("batch"))
        self.assertFalse(self.synced("batch selected", seconds=2))


class IndexFailureTest(unittest.TestCase):
    """A user whose index folders cannot be set up: the environment starts
    without a term dictionary and a sentence indexer. The entry changes stay
    in the database; the operations answer the index codes."""

    @classmethod
    def setUpClass(cls):
        cls.host = AgentHost()
        key = cls.host.command(cmd="user", user="u-broken")["key"]
        os.makedirs(os.path.join(cls.host.work, key))
        with open(os.path.join(cls.host.work, key, "term_indexes"), "w") as blocker:
            blocker.write("not a folder")
        cls.user = cls.host.sign_in("u-broken")
        cls.agent = cls.host.agent

    @classmethod
    def tearDownClass(cls):
        assert_clean_exit(cls.host)

    def test_terms(self):
        lib = self.host.term_library("Unindexed terms")
        rc, retmsg = self.agent.AddTerm(self.user, lib, "Walnut", "Walnuss")
        self.assertEqual(rc, TERM_ADD_FAILED)
        local_id = local_id_of(retmsg)
        self.assertEqual(self.host.entry("term_db", local_id)["Source"], "Walnut")
        rc, retmsg = self.agent.UpdateTerm(self.user, lib, local_id, "", "Hazelnut", "Haselnuss")
        self.assertEqual(rc, TERM_DEL_FAILED)
        self.assertEqual(local_id_of(retmsg), local_id)
        self.assertEqual(self.host.entry("term_db", local_id)["Source"], "Hazelnut")
        self.assertEqual(self.agent.RemoveTerm(self.user, lib, local_id, ""), TERM_DEL_FAILED)
        self.assertIsNone(self.host.entry("term_db", local_id))

    def test_sentences(self):
        lib = self.host.sent_library("Unindexed sentences")
        rc, retmsg = self.agent.AddSent(self.user, lib, "A sentence without index", "Satz")
        self.assertEqual(rc, SENT_INDEX_FAILED)
        local_id = local_id_of(retmsg)
        self.assertEqual(self.host.entry("sent_db", local_id)["Target"], "Satz")
        rc, _ = self.agent.UpdateSent(self.user, lib, local_id, "", "Another sentence", "Satz")
        self.assertEqual(rc, SENT_DEL_FAILED)
        self.assertEqual(self.agent.RemoveSent(self.user, lib, local_id, ""), SENT_DEL_FAILED)
        self.assertIsNone(self.host.entry("sent_db", local_id))


class TermFlushFailureTest(EntryTestCase):
    """A term dictionary folder that refuses writes (a folder stands where
    the trie's temporary file goes, which no permission bit of root's can
    undo): AddTerm keeps its entry and answers -668, and the term reaches
    the disk at the next good flush, or at the next start when that comes
    first."""

    def refuse_writes(self):
        os.mkdir(os.path.join(self.host.term_folder(), "0.trie.tmp"))

    def allow_writes(self):
        os.rmdir(os.path.join(self.host.term_folder(), "0.trie.tmp"))

    def refused_add(self, lib, source, target):
        self.refuse_writes()
        try:
            rc, retmsg = self.agent.AddTerm(self.user, lib, source, target)
        finally:
            self.allow_writes()
        self.assertEqual(rc, TERM_FLUSH_FAILED)
        local_id = local_id_of(retmsg)
        self.assertEqual(self.term_row(local_id)["Source"], source)
        self.assertEqual(self.host.terms(source.lower(), lib), {})
        return "%d_%d" % (lib, local_id)

    def test_next_good_flush_saves_the_term(self):
        lib = self.host.term_library("Flushed later")
        ext = self.refused_add(lib, "Quince", "Quitte")
        self.add_term(lib, "Medlar", "Mispel")
        self.assertEqual(self.host.terms("quince", lib), {"quince": [ext]})

    def test_start_before_a_good_flush_indexes_the_term_again(self):
        lib = self.host.term_library("Indexed again")
        ext = self.refused_add(lib, "Sloe", "Schlehe")
        # Nothing flushes before the agent ends: its dictionary goes unsaved.
        self.host.restart()
        deadline = time.monotonic() + 60
        while self.host.terms("sloe", lib) == {} and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.host.terms("sloe", lib), {"sloe": [ext]})
        self.assertEqual(self.host.terms("schlehe", lib), {"schlehe": [ext]})
        self.assertEqual(self.add_term(lib, "Rowan", "Eberesche") > 0, True)


class EntryChecksTest(unittest.TestCase):
    """The entry checks, in order: -4010 before any sign-in, then -685 for
    another user."""

    CALLS = [
        ("AddTerm", lambda a, u: a.AddTerm(u, 1, "a", "b")[0]),
        ("AddSent", lambda a, u: a.AddSent(u, 1, "a", "b")[0]),
        ("BatchAddTerm", lambda a, u: a.BatchAddTerm(u, 1, "[]")),
        ("BatchAddSent", lambda a, u: a.BatchAddSent(u, 1, "[]")),
        ("RemoveTerm", lambda a, u: a.RemoveTerm(u, 1, 1, "")),
        ("RemoveSent", lambda a, u: a.RemoveSent(u, 1, 1, "")),
        ("UpdateTerm", lambda a, u: a.UpdateTerm(u, 1, 1, "", "a", "b")[0]),
        ("UpdateSent", lambda a, u: a.UpdateSent(u, 1, 1, "", "a", "b")[0]),
    ]

    def test_checks(self):
        host = AgentHost()
        try:
            for name, call in self.CALLS:
                with self.subTest(name, signed_in=False):
                    self.assertEqual(call(host.agent, "u1"), NOT_USABLE)
            user = host.sign_in("u1")
            lib = host.term_library("Checked terms")
            for name, call in self.CALLS:
                with self.subTest(name, signed_in=True):
                    self.assertEqual(call(host.agent, user + "x"), USER_NOT_SIGNED_IN)
                    self.assertEqual(call(host.agent, ""), USER_NOT_SIGNED_IN)
            self.assertEqual(host.rows("term_db", "select * from SyncData"), [])
            self.assertEqual(host.agent.BatchAddTerm(user, lib, "[]"), 0)
        finally:
            assert_clean_exit(host)


# Raw encoding of requests, for texts that are no UTF-8.
def enc_size(n):
    return bytes([n]) if n < 255 else b"\xff" + struct.pack("<i", n)


def enc_string(data):
    return enc_size(len(data)) + data


def enc_int(n):
    return struct.pack("<i", n)


def encaps(payload):
    return struct.pack("<i", len(payload) + 6) + b"\x01\x01" + payload


def decode_int_and_string(out):
    """The reply of an operation with one string out-parameter: the string
    comes first, then the result."""
    body = out[6:]
    if body[0] == 255:
        size, start = struct.unpack("<i", body[1:5])[0], 5
    else:
        size, start = body[0], 1
    data = body[start:start + size]
    rc = struct.unpack("<i", body[start + size:start + size + 4])[0]
    return rc, data


if __name__ == "__main__":
    unittest.main(verbosity=2)
