#!/usr/bin/python3
"""The library operations of the agent, driven over Ice by Debian's Python
client against the real servant and the fake platform (agent_host.py).

Library lists are compared byte for byte with the reply built here from
the rows of the user's library database, read with Python's sqlite3.
"""

import json
import os
import time
import unittest

from agent_host import (AgentHost, AgentTestCase, QVCLIAGENT, assert_clean_exit, envelope,
                        text, LIB_DEL_FAILED, LIB_MODIFY_FAILED, NAME_EXISTS, NOT_USABLE,
                        USER_NOT_SIGNED_IN)

GROUP_INFO_REFUSED = -131


def class_to_list_type(bits):
    for bit, list_type in ((32, 1), (8, 4), (4, 3), (2, 2)):
        if bits & bit:
            return list_type
    return 0


def library_json(row, group_type=0):
    """The reply object of one library, from its row of table Library."""
    def dec(column):
        return '"%d"' % row[column]
    members = [
        ("library_local_id", dec("LocalID")), ("library_id", text(row["LibraryID"])),
        ("library_name", text(row["LibraryName"])), ("source_language_id", dec("SrcLangID")),
        ("target_language_id", dec("TarLangID")), ("owner_id", text(row["OwnerID"])),
        ("manager_id", text(row["ManagerUserID"])), ("explain", text(row["Explain"])),
        ("count", dec("Count")), ("create_user_id", text(row["CreatorID"])),
        ("create_time", dec("CreateTime")),
        ("last_modify_user_id", text(row["LastModifyUserID"])),
        ("last_modify_time", dec("LastModifyTime")), ("share", dec("Shared")),
        ("share_time", dec("SharedTime")), ("share_hot", dec("SharedHot")),
        ("collect_score", dec("SharedScore")), ("remarks", '""'), ("version", dec("Version")),
        ("type", dec("LibraryType")), ("usecount", '"0"'),
        ("private_memo", text(row["PrivateMemo"])), ("category", text(row["CateName"])),
        ("library_class", '"%d"' % class_to_list_type(row["LibraryClass"])),
        ("group_library_type", '"%d"' % group_type),
    ]
    return "{" + ",".join('"%s":%s' % member for member in members) + "}"


def listed_ids(reply):
    return [int(lib["library_local_id"]) for lib in json.loads(reply)["data"]]


class LibraryTestCase(AgentTestCase):
    def row(self, lib):
        found = self.host.rows("library_db", "select * from Library where LocalID = ?", (lib,))
        return found[0] if found else None

    def expected_list(self, reply, group_type=0):
        """The reply built from the table, in the order the reply lists."""
        return envelope([library_json(self.row(lib), group_type) for lib in listed_ids(reply)])

    def set_columns(self, lib, **columns):
        names = ", ".join("%s = ?" % name for name in columns)
        self.host.execute("library_db", "update Library set %s where LocalID = ?" % names,
                          tuple(columns.values()) + (lib,))


class LibraryListTest(LibraryTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        lib = {}
        lib["plain"] = cls.host.term_library("Plain \"terms\"")
        lib["counted"] = cls.host.sent_library("Counted sentences")
        lib["versioned"] = cls.host.term_library("Versioned terms", 3, 4)
        lib["group only"] = cls.host.term_library("Group only")
        lib["dropped"] = cls.host.term_library("Dropped terms")
        _, info = cls.agent.AddLibInfo("Categorised", 1, 1, 2, "law", "of law", cls.user)
        lib["categorised"] = info.LocalID
        cls.lib = lib
        updates = [
            ("counted", "Count = 12, LibraryClass = 36"),
            ("versioned", "Version = 4294967301, CreateTime = 977, LibraryID = 'P-v', "
                          "ManagerUserID = 'm1', PrivateMemo = 'memo', SharedHot = 7"),
            ("group only", "LibraryClass = 64"),
            ("dropped", "Status = 4"),
        ]
        for name, columns in updates:
            cls.host.execute("library_db", "update Library set %s where LocalID = ?" % columns,
                             (lib[name],))
        cls.host.sign_in_again()

    def test_all_lib_info_lists_every_library_but_group_only_and_dropped_ones(self):
        self.host.command(cmd="clear")
        rc, reply = self.agent.GetAllLibInfo(self.user)
        listed = listed_ids(reply)
        self.assertEqual(rc, len(listed))
        self.assertEqual(sorted(listed), sorted(self.lib[n] for n in (
            "plain", "counted", "versioned", "categorised")))
        self.assertEqual(reply, self.expected_list(reply))
        # The platform's four lists were asked for first; each refusal ended
        # its list type's share before the sentence libraries.
        sent = {(f["type"], f["lib_type"]) for f in self.host.requests("Lib", "get_lib_list")}
        self.assertEqual(sent, {("1", "1"), ("2", "1"), ("3", "1"), ("4", "1")})

    def test_library_members_as_written(self):
        _, reply = self.agent.GetSpecLibInfo(self.user, "%d,%d,%d" % (
            self.lib["counted"], self.lib["versioned"], self.lib["group only"]))
        by_id = {int(lib["library_local_id"]): lib for lib in json.loads(reply)["data"]}
        counted = by_id[self.lib["counted"]]
        self.assertEqual((counted["count"], counted["library_class"], counted["type"]),
                         ("12", "1", "2"))
        versioned = by_id[self.lib["versioned"]]
        self.assertEqual((versioned["version"], versioned["create_time"],
                          versioned["library_id"]), ("4294967301", "977", "P-v"))
        self.assertEqual(by_id[self.lib["group only"]]["library_class"], "0")
        self.assertEqual(list(counted), [
            "library_local_id", "library_id", "library_name", "source_language_id",
            "target_language_id", "owner_id", "manager_id", "explain", "count",
            "create_user_id", "create_time", "last_modify_user_id", "last_modify_time",
            "share", "share_time", "share_hot", "collect_score", "remarks", "version", "type",
            "usecount", "private_memo", "category", "library_class", "group_library_type"])
        self.assertTrue(all(isinstance(v, str) for v in counted.values()))

    def test_spec_lib_info_matches_ids_exactly_and_returns_the_whole_count(self):
        a, b = self.lib["plain"], self.lib["counted"]
        held = 5  # all but the dropped one
        cases = [
            ("two ids", "%d,%d" % (a, b), {a, b}),
            ("a blank after the comma", "%d, %d" % (a, b), {a}),
            ("a leading zero", "0%d" % a, set()),
            ("an unknown id", "%d,9999" % b, {b}),
            ("the dropped library", str(self.lib["dropped"]), set()),
            ("nothing", "", set()),
        ]
        for name, ids, expected in cases:
            with self.subTest(name):
                rc, reply = self.agent.GetSpecLibInfo(self.user, ids)
                self.assertEqual(rc, held)
                self.assertEqual(set(listed_ids(reply)), expected)
                self.assertEqual(reply, self.expected_list(reply))

    def test_lib_info_by_language_pair_and_category(self):
        self.host.command(cmd="clear")
        rc, reply = self.agent.GetLibInfo(self.user, "", 2, 1)
        # Own and shared-in lists of both library types were refreshed, and
        # the libraries without a platform id were offered for creation.
        sent = [(f["type"], f["lib_type"]) for f in self.host.requests("Lib", "get_lib_list")]
        self.assertEqual(sorted(sent), [("1", "1"), ("1", "2"), ("3", "1"), ("3", "2")])
        offered = {f["library_name"] for f in self.host.requests("Lib", "create_lib")}
        self.assertIn("Plain \"terms\"", offered)
        self.assertNotIn("Versioned terms", offered)
        pair = {self.lib[n] for n in ("plain", "counted", "group only", "dropped",
                                      "categorised")}
        self.assertEqual(rc, len(pair))
        self.assertEqual(set(listed_ids(reply)), pair)
        self.assertEqual(reply, self.expected_list(reply))
        rc, reply = self.agent.GetLibInfo(self.user, "law", 1, 2)
        self.assertEqual((rc, listed_ids(reply)), (1, [self.lib["categorised"]]))
        rc, reply = self.agent.GetLibInfo(self.user, "", 4, 3)
        self.assertEqual((rc, listed_ids(reply)), (1, [self.lib["versioned"]]))
        rc, reply = self.agent.GetLibInfo(self.user, "", 7, 8)
        self.assertEqual((rc, reply), (0, envelope([])))


class AddLibraryTest(LibraryTestCase):
    def created_reply(self, library_id):
        return {"result": True, "errno": 0, "msg": "ok", "data": {"library_id": library_id}}

    def test_add_lib_info_creates_the_library_here_and_on_the_platform(self):
        self.host.route("Lib", "create_lib", self.created_reply("P-new"), once=True)
        self.host.command(cmd="clear")
        rc, info = self.agent.AddLibInfo("  Law terms\t", 1, 2, 1, "law", "of law", self.user)
        self.assertGreater(rc, 0)
        self.assertEqual(info.LocalID, rc)
        self.assertEqual((info.LibraryName, info.LibraryID, info.LibraryType, info.LibraryClass),
                         ("Law terms", "P-new", 1, 32))
        self.assertEqual((info.SrcLangID, info.TarLangID, info.CateName, info.Explain),
                         (2, 1, "law", "of law"))
        self.assertEqual((info.OwnerID, info.CreatorID, info.LastModifyUserID),
                         ("u1", "u1", "u1"))
        row = self.row(rc)
        self.assertEqual((row["LibraryName"], row["LibraryID"], row["SyncStatus"], row["Status"]),
                         ("Law terms", "P-new", 2, 0))
        self.assertEqual((info.CreateTime, info.LastModifyTime),
                         (row["CreateTime"], row["LastModifyTime"]))
        sent = self.host.requests("Lib", "create_lib")[0]
        self.assertEqual((sent["library_name"], sent["lib_type"], sent["label_name"],
                          sent["explain"], sent["token"]),
                         ("Law terms", "1", "law", "of law", "tok-1"))

    def test_add_lib_info_name_clash_answers_the_existing_library(self):
        existing = self.host.term_library("Clashing name")
        libraries = len(self.host.rows("library_db", "select * from Library"))
        rc, info = self.agent.AddLibInfo("CLASHING NAME", 1, 3, 4, "c", "e", self.user)
        self.assertEqual(rc, existing)
        self.assertEqual((info.LocalID, info.LibraryName, info.SrcLangID, info.CateName),
                         (existing, "CLASHING NAME", 3, "c"))
        self.assertEqual(len(self.host.rows("library_db", "select * from Library")), libraries)
        # Another type does not clash.
        rc, info = self.agent.AddLibInfo("Clashing name", 2, 2, 1, "", "", self.user)
        self.assertNotIn(rc, (0, existing))

    def test_add_lib_info_that_the_platform_refuses_stays_local(self):
        rc, info = self.agent.AddLibInfo("Local only", 2, 2, 1, "", "", self.user)
        self.assertGreater(rc, 0)
        self.assertEqual(info.LibraryID, "")
        row = self.row(rc)
        self.assertEqual((row["LibraryID"], row["SyncStatus"], row["Status"]), ("", 1, 1))

    def test_add_sent_lib_info_renames_on_a_clash(self):
        self.assertEqual(self.agent.AddSentLibInfo("Twice", 2, 1, self.user)[0], 0)
        rc, info = self.agent.AddSentLibInfo("Twice", 2, 1, self.user)
        self.assertEqual((rc, info.LibraryName, info.LibraryType), (0, "Twice1", 2))
        self.assertEqual(self.row(info.LocalID)["LibraryName"], "Twice1")

    def test_add_sent_lib_info_while_the_platform_refuses(self):
        rc, info = self.agent.AddSentLibInfo("Unsent", 5, 6, self.user)
        self.assertEqual(rc, 0)
        self.assertGreater(info.LocalID, 0)
        self.assertEqual((info.LibraryName, info.LibraryID, info.SrcLangID, info.TarLangID),
                         ("Unsent", "", 5, 6))
        self.assertIn("AddServerLibrary failed! libname:Unsent srclangid:5 tgtlangid:6",
                      self.host.log_text())

    def test_add_term_lib_info_carries_the_platform_id(self):
        self.host.route("Lib", "create_lib", self.created_reply("P-t"), once=True)
        rc, info = self.agent.AddTermLibInfo(" Named ", 2, 1, self.user)
        self.assertEqual((rc, info.LibraryName, info.LibraryID, info.LibraryType),
                         (0, "Named", "P-t", 1))


class ModifyDeleteTest(LibraryTestCase):
    def info_of(self, name):
        self.host.route("Lib", "create_lib", {"result": True, "errno": 0, "msg": "ok",
                                              "data": {"library_id": "P-" + name}}, once=True)
        rc, info = self.agent.AddTermLibInfo(name, 2, 1, self.user)
        self.assertEqual(rc, 0)
        return info

    def test_modify_unknown_library_changes_nothing(self):
        info = QVCLIAGENT.LibInfo()
        info.LocalID = 9999
        info.LibraryName = "ghost"
        self.assertEqual(self.agent.ModifyLibrary(info), LIB_MODIFY_FAILED)
        self.assertEqual(self.host.rows("library_db", "select * from Library where "
                                        "LibraryName = 'ghost'"), [])

    def test_modify_keeps_the_stored_class_and_platform_id(self):
        info = self.info_of("Renamed")
        info.LibraryName = "  Renamed again "
        info.LibraryClass = 4
        info.LibraryID = "P-someone-else"
        info.Explain = "new words"
        self.assertEqual(self.agent.ModifyLibrary(info), 1)
        row = self.row(info.LocalID)
        self.assertEqual((row["LibraryName"], row["Explain"], row["LibraryClass"],
                          row["LibraryID"], row["SyncStatus"], row["Status"]),
                         ("Renamed again", "new words", 32, "P-Renamed", 1, 2))
        _, reply = self.agent.GetSpecLibInfo(self.user, str(info.LocalID))
        lib = json.loads(reply)["data"][0]
        self.assertEqual((lib["library_name"], lib["library_id"], lib["library_class"]),
                         ("Renamed again", "P-Renamed", "1"))

    def test_modify_name_clash(self):
        self.info_of("Taken")
        info = self.info_of("Free")
        info.LibraryName = "taken"
        self.assertEqual(self.agent.ModifyLibrary(info), NAME_EXISTS)
        self.assertEqual(self.row(info.LocalID)["LibraryName"], "Free")

    def test_delete_and_delete_again(self):
        info = self.info_of("Deleted")
        self.assertEqual(self.agent.DelLibrary(info.LocalID), 1)
        self.assertIsNone(self.row(info.LocalID))
        self.assertEqual(self.agent.DelLibrary(info.LocalID), LIB_DEL_FAILED)
        self.assertEqual(listed_ids(self.agent.GetSpecLibInfo(self.user, str(info.LocalID))[1]),
                         [])


class StatusTest(LibraryTestCase):
    def list_reply(self, items):
        return {"result": True, "errno": 0, "msg": "ok", "data": items,
                "page_info": {"has_next_page": False}}

    def library_with_entries(self, name, platform_id, count):
        if platform_id:
            self.host.route("Lib", "create_lib", {"result": True, "errno": 0, "msg": "ok",
                                                  "data": {"library_id": platform_id}},
                            once=True)
        lib = self.host.term_library(name)
        batch = [{"src": "%s %d" % (name, k), "tgt": "t"} for k in range(count)]
        self.assertEqual(self.agent.BatchAddTerm(self.user, lib, json.dumps(batch)), count)
        return lib

    def test_unknown_library(self):
        self.assertEqual(self.agent.CheckLibStatus(9999, 1), (0, 0, 0))
        rc, local, server = self.agent.CheckLocalLibStatus(9999, 1)
        self.assertEqual((rc, local, server), (1.0, 0, 0))
        self.assertFalse(self.agent.IsIndexFinished(9999))

    def test_library_without_platform_id_asks_nobody(self):
        lib = self.library_with_entries("Local status", "", 2)
        self.host.command(cmd="clear")
        self.assertEqual(self.agent.CheckLibStatus(lib, 1), (1, 2, 0))
        self.assertEqual(self.host.requests("Lib", "get_lib_list"), [])

    def test_counts_against_the_platform(self):
        lib = self.library_with_entries("Remote status", "P-s", 3)
        cases = [
            # platform count, result, CheckLocalLibStatus ratio
            ("5", 0, 0.6),
            ("3", 1, 1.0),
            ("2", 1, 1.0),
        ]
        for count, result, ratio in cases:
            with self.subTest(count=count):
                self.host.route("Lib", "get_lib_list", self.list_reply([{
                    "library_id": "P-s", "library_name": "Remote status", "count": count,
                    "type": "1", "delete": "1"}]))
                self.host.command(cmd="clear")
                self.assertEqual(self.agent.CheckLibStatus(lib, 1), (result, 3, int(count)))
                sent = self.host.requests("Lib", "get_lib_list")
                self.assertEqual([(f["type"], f["lib_type"], f["library_ids"]) for f in sent],
                                 [("7", "1", "P-s")])
                rc, local, server = self.agent.CheckLocalLibStatus(lib, 0)
                self.assertAlmostEqual(rc, ratio, places=5)
                self.assertEqual((local, server), (3, int(count)))

    def test_library_the_platform_does_not_list(self):
        lib = self.library_with_entries("Unlisted status", "P-u", 1)
        self.host.route("Lib", "get_lib_list", self.list_reply([]))
        self.assertEqual(self.agent.CheckLibStatus(lib, 1), (1, 1, 0))

    def test_index_finished_after_the_indexer_pass(self):
        lib = self.library_with_entries("Indexed status", "", 3)
        finished = False
        for _ in range(300):
            finished = self.agent.IsIndexFinished(lib)
            if finished:
                break
            time.sleep(0.1)
        self.assertTrue(finished)

    def test_selected_libraries(self):
        self.assertEqual(self.agent.SetSelectedLibIDs(self.user, "12,,x,7"), 2)
        self.assertEqual(self.agent.SetSelectedLibIDs(self.user, ""), 0)


class GroupTest(LibraryTestCase):
    def group_path(self):
        return os.path.join(self.host.work, "conf", "group.config")

    def test_set_group_id(self):
        self.assertEqual(self.agent.SetGroupID(self.user, "00"), 0)
        with open(self.group_path()) as group:
            self.assertEqual(group.read(), "00")
        self.assertEqual(self.agent.SetGroupID(self.user, "0"), 0)
        self.assertFalse(os.path.exists(self.group_path()))

    def test_group_info(self):
        reply = {"result": True, "errno": 0, "msg": "ok", "data": {"name": "Team", "n": 3}}
        self.host.route("Group", "get_group_info", reply)
        rc, info = self.agent.GetGroupInfo(self.user, "g7")
        self.assertEqual((rc, info), (1, json.dumps(reply, separators=(",", ":"))))
        self.assertEqual(self.host.requests("Group", "get_group_info")[-1]["group_id"], "g7")
        self.host.route("Group", "get_group_info", {"result": False, "errno": 9, "msg": "no"})
        self.assertEqual(self.agent.GetGroupInfo(self.user, "g7"), (GROUP_INFO_REFUSED, ""))

    def test_group_libraries(self):
        def item(library_id, name):
            return {"library_id": library_id, "library_name": name, "source_language_id": "2",
                    "target_language_id": "1", "type": "1", "version": "1", "count": "4"}
        self.host.route("Group", "get_group_library_list", {
            "result": True, "errno": 0, "msg": "ok",
            "data": {"term": {"primary": item("G-p", "Group primary"),
                              "together": [item("G-t", "Group other")]}}})
        self.assertEqual(self.agent.SetGroupID(self.user, "g1"), 0)
        rc, reply = self.agent.GetGroupLibInfo(self.user, "g1")
        self.assertEqual(rc, 2)
        libs = {lib["library_id"]: lib for lib in json.loads(reply)["data"]}
        self.assertEqual({k: (v["group_library_type"], v["library_class"])
                          for k, v in libs.items()}, {"G-p": ("1", "0"), "G-t": ("0", "0")})
        ids = [int(lib["library_local_id"]) for lib in libs.values()]
        rc, spec = self.agent.GetSpecGroupLibInfo(self.user, "%d,%d" % tuple(ids))
        self.assertEqual((rc, sorted(listed_ids(spec))), (2, sorted(ids)))
        rc, spec = self.agent.GetSpecGroupLibInfo(self.user, str(ids[0]))
        self.assertEqual((rc, listed_ids(spec)), (2, [ids[0]]))
        # Group-only libraries are not among the user's own lists.
        self.assertFalse(set(ids) & set(listed_ids(self.agent.GetAllLibInfo(self.user)[1])))
        self.assertEqual(self.agent.SetGroupID(self.user, "0"), 0)
        self.assertEqual(self.agent.GetSpecGroupLibInfo(self.user, str(ids[0])),
                         (0, envelope([])))


class LibraryChecksTest(unittest.TestCase):
    """The entry checks: -4010 before any sign-in, -685 for another user
    where the operation takes a user id."""

    WITH_USER = [
        ("GetAllLibInfo", lambda a, u: a.GetAllLibInfo(u)[0]),
        ("GetLibInfo", lambda a, u: a.GetLibInfo(u, "", 2, 1)[0]),
        ("GetGroupInfo", lambda a, u: a.GetGroupInfo(u, "g")[0]),
        ("GetGroupLibInfo", lambda a, u: a.GetGroupLibInfo(u, "g")[0]),
        ("SetGroupID", lambda a, u: a.SetGroupID(u, "g")),
        ("GetSpecLibInfo", lambda a, u: a.GetSpecLibInfo(u, "1")[0]),
        ("GetSpecGroupLibInfo", lambda a, u: a.GetSpecGroupLibInfo(u, "1")[0]),
        ("AddLibInfo", lambda a, u: a.AddLibInfo("n", 1, 2, 1, "", "", u)[0]),
        ("AddSentLibInfo", lambda a, u: a.AddSentLibInfo("n", 2, 1, u)[0]),
        ("AddTermLibInfo", lambda a, u: a.AddTermLibInfo("n", 2, 1, u)[0]),
        ("SetSelectedLibIDs", lambda a, u: a.SetSelectedLibIDs(u, "1")),
    ]
    WITHOUT_USER = [
        ("ModifyLibrary", lambda a: a.ModifyLibrary(QVCLIAGENT.LibInfo())),
        ("DelLibrary", lambda a: a.DelLibrary(1)),
        ("CheckLibStatus", lambda a: a.CheckLibStatus(1, 1)[0]),
    ]

    def test_checks(self):
        host = AgentHost()
        try:
            for name, call in self.WITH_USER:
                with self.subTest(name, signed_in=False):
                    self.assertEqual(call(host.agent, "u1"), NOT_USABLE)
            for name, call in self.WITHOUT_USER:
                with self.subTest(name, signed_in=False):
                    self.assertEqual(call(host.agent), NOT_USABLE)
            # Without the usable test: they answer even now.
            self.assertEqual(host.agent.CheckLocalLibStatus(1, 1), (1.0, 0, 0))
            self.assertFalse(host.agent.IsIndexFinished(1))
            user = host.sign_in("u1")
            for name, call in self.WITH_USER:
                with self.subTest(name, signed_in=True):
                    self.assertEqual(call(host.agent, user + "x"), USER_NOT_SIGNED_IN)
            self.assertEqual(host.rows("library_db", "select * from Library"), [])
        finally:
            assert_clean_exit(host)


if __name__ == "__main__":
    unittest.main(verbosity=2)
