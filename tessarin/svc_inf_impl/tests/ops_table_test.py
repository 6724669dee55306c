#!/usr/bin/python3
"""Every operation of the agent's interface through real Ice, from Debian's
Python: whether it stamps the heartbeat, what it answers while the agent is
not usable, and which code its user check gives.

The agent is the built program ($TS_TESSARIN), copied into a temporary
installation whose config.server points it at the fake platform
($TS_FAKE_SERVER, scripted here). It starts without user.token, so it is
not usable until the first sign-in.
"""

import os
import shutil
import struct
import sys
import tempfile
import time
import unittest

import agent_program
from agent_program import QVCLIAGENT

NOT_USABLE = -4010
USRID_NOTEXIST_ERROR = -685
NONE_LOGIN_ERROR = -689
USER = "u1"
INTRUDER = "someone-else"
U = object()  # stands for the user id argument

# name, arguments, stamps the heartbeat, refused while not usable, the code
# of its user check (None: no user check).
OPERATIONS = [
    ("GetAllLibInfo", [U], True, True, USRID_NOTEXIST_ERROR),
    ("GetLibInfo", [U, "", 1, 2], True, True, USRID_NOTEXIST_ERROR),
    ("GetGroupInfo", [U, "g"], True, True, USRID_NOTEXIST_ERROR),
    ("GetGroupLibInfo", [U, "g"], True, True, USRID_NOTEXIST_ERROR),
    ("SetGroupID", [U, "g"], True, True, USRID_NOTEXIST_ERROR),
    ("GetSpecLibInfo", [U, "1"], True, True, USRID_NOTEXIST_ERROR),
    ("GetSpecGroupLibInfo", [U, "1"], True, True, USRID_NOTEXIST_ERROR),
    ("AddLibInfo", ["n", 1, 1, 2, "c", "e", U], True, True, USRID_NOTEXIST_ERROR),
    ("AddSentLibInfo", ["n", 1, 2, U], True, True, USRID_NOTEXIST_ERROR),
    ("AddTermLibInfo", ["n", 1, 2, U], True, True, USRID_NOTEXIST_ERROR),
    ("BatchAddSent", [U, 1, "[]"], True, True, USRID_NOTEXIST_ERROR),
    ("AddSent", [U, 1, "s", "t"], True, True, USRID_NOTEXIST_ERROR),
    ("RemoveSent", [U, 1, 1, ""], True, True, USRID_NOTEXIST_ERROR),
    ("UpdateSent", [U, 1, 1, "", "s", "t"], True, True, USRID_NOTEXIST_ERROR),
    ("BatchAddTerm", [U, 1, "[]"], True, True, USRID_NOTEXIST_ERROR),
    ("AddTerm", [U, 1, "s", "t"], True, True, USRID_NOTEXIST_ERROR),
    ("RemoveTerm", [U, 1, 1, ""], True, True, USRID_NOTEXIST_ERROR),
    ("UpdateTerm", [U, 1, 1, "", "s", "t"], True, True, USRID_NOTEXIST_ERROR),
    ("SingleMatch", [U, "0", "0", 1, 2, 50, 3, "text"], True, True, USRID_NOTEXIST_ERROR),
    ("GeneralMatch", [U, "0", "0", 1, 2, 50, 3, "text"], True, True, USRID_NOTEXIST_ERROR),
    ("SpecialMatch", [U, "", 1, 2, 50, 3, "text"], True, True, USRID_NOTEXIST_ERROR),
    ("Login", ["name", "pw"], True, False, None),
    ("CheckLibStatus", [1, 1], True, True, None),
    ("CheckLocalLibStatus", [1, 1], True, False, None),
    ("IsIndexFinished", [1], True, False, None),
    ("Sync", [1, 1], True, True, None),
    ("DoSync", [1, 1], True, True, None),
    ("CallSync", [], True, True, None),
    ("RegisteCallBack", [U, None], False, True, None),
    ("Logout", [U], True, False, NONE_LOGIN_ERROR),
    ("BaiduTrans", [U, "text", 1, 2], True, True, NONE_LOGIN_ERROR),
    ("SetSelectedLibIDs", [U, "1"], True, True, USRID_NOTEXIST_ERROR),
    ("DelLibrary", [1], True, True, None),
    ("ModifyLibrary", [QVCLIAGENT.LibInfo()], True, True, None),
    ("GetNickNames", [USER], True, False, None),
    ("GetStokenSid", [U], True, True, NONE_LOGIN_ERROR),
    ("GetAccessToken", ["tok"], True, True, None),
    ("CheckAccessToken", ["st", "sid"], True, False, None),
    ("LoginByQvtoken", ["tok"], True, False, None),
    ("SetSharedSync", [], True, False, None),
    ("shutdown", [], False, False, None),
]

# Operations that sign a user in, and the last one: while the agent is
# unusable they run after all others.
SIGN_INS = ("CheckAccessToken", "LoginByQvtoken", "Login")

OK = {"result": True, "errno": 0, "msg": "ok"}
SCRIPT = {"routes": [
    {"mod": "UserCenter", "act": "login",
     "json": dict(OK, data={"zelkid": USER, "nickname": "N", "token": "tok"})},
    {"mod": "UserCenter", "act": "get_user_baseinfo", "json": dict(OK, data=[{"nickname": "N"}])},
    {"mod": "UserCenter", "act": "get_user_profile",
     "json": dict(OK, user={"zelkid": USER, "nickname": "N"})},
    {"mod": "UserCenter", "act": "get_access_token",
     "json": {"result": True, "errno": 0, "sid": "S", "stoken": "ST"}},
    {"mod": "UserCenter", "act": "check_access_token",
     "json": {"result": True, "data": {"zelkid": USER, "nickname": "N"}, "token": "tok"}},
    {"path": "/v2transapi", "json": {"trans_result": {"data": [{"src": "a", "dst": "b"}]}}},
], "fallback": {"json": {"result": False, "errno": 1, "msg": "no"}}}


class OperationTableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ts_ops_")
        cls.scope = "ops%d" % os.getpid()
        cls.fake = agent_program.FakePlatformServer(cls.dir, SCRIPT)
        cls.host = agent_program.Agent(
            cls.dir, cls.fake, scope=cls.scope,
            extra_config=["MACHINE_TR_URL=%s/v2transapi" % cls.fake.url])
        cls.host.start()
        cls.prx = cls.host.prx
        cls.heartbeat = "/dev/shm/ts-%d-%s-watch_time_name" % (os.geteuid(), cls.scope)

    @classmethod
    def tearDownClass(cls):
        cls.host.close()
        cls.fake.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def set_heartbeat(self, value):
        with open(self.heartbeat, "r+b") as f:
            f.write(struct.pack("<q", value))

    def get_heartbeat(self):
        with open(self.heartbeat, "rb") as f:
            return struct.unpack("<q", f.read(8))[0]

    def call(self, name, args, user):
        values = [user if a is U else a for a in args]
        result = getattr(self.prx, name)(*values)
        return result[0] if isinstance(result, tuple) else result

    def check_stamp_and_usable_test(self, operations):
        for name, args, stamps, usable, _ in operations:
            with self.subTest(operation=name):
                self.set_heartbeat(5)
                before = int(time.time())
                result = self.call(name, args, USER)
                beat = self.get_heartbeat()
                if stamps:
                    # time() in C reads the coarse clock, which may still
                    # show the last second just after Python saw a new one.
                    self.assertGreaterEqual(beat, before - 1)
                    self.assertLessEqual(beat, int(time.time()))
                else:
                    self.assertEqual(beat, 5)
                if usable:
                    self.assertEqual(result, NOT_USABLE)
                else:
                    self.assertNotEqual(result, NOT_USABLE)

    def test_operations(self):
        # The table covers the interface's operations, each once.
        declared = sorted(n[len("_op_"):] for n in dir(QVCLIAGENT.QVTessarin)
                          if n.startswith("_op_") and not n.startswith("_op_ice_"))
        self.assertEqual(len(OPERATIONS), 41)
        self.assertEqual(sorted(op[0] for op in OPERATIONS), declared)
        self.assertEqual(self.get_heartbeat(), 1)  # started, nothing served yet
        # Not usable: every operation but the sign-ins and shutdown, then the
        # sign-ins, the last of which (Login) makes the agent usable.
        ordinary = [op for op in OPERATIONS if op[0] not in SIGN_INS + ("shutdown",)]
        signins = sorted((op for op in OPERATIONS if op[0] in SIGN_INS),
                         key=lambda op: SIGN_INS.index(op[0]))
        self.check_stamp_and_usable_test(ordinary)
        self.check_stamp_and_usable_test(signins)
        self.assertEqual(self.prx.Login("name", "pw"), (0, USER, "N,tok"))
        # Usable and signed in: the user check of each operation that has one.
        for name, args, _, _, code in OPERATIONS:
            if code is None:
                continue
            with self.subTest(operation=name, user=INTRUDER):
                self.assertEqual(self.call(name, args, INTRUDER), code)
            if name == "Logout":
                continue  # passing it would sign the user out
            with self.subTest(operation=name, user=USER):
                self.assertNotEqual(self.call(name, args, USER), code)
        # shutdown neither stamps nor checks anything, and ends the agent.
        self.set_heartbeat(5)
        self.assertIsNone(self.prx.shutdown())
        self.assertEqual(self.get_heartbeat(), 5)
        self.assertEqual(self.host.process.wait(timeout=30), 0)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
