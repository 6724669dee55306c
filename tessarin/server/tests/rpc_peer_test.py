#!/usr/bin/python3
"""Debian's Python Ice as an independent client of the agent's interface.

It runs against the server named by $TS_STUB_AGENT_SERVER (which prints
"port=<n>" once it serves) and loads the interface from $TS_SLICE_FILE for
the typed calls. With $TS_PEER_REAL_SERVANT set, the server serves the
agent's own servant: the tests of the stub's fixed answers are skipped, and
shutdown, which ends that server, is called once, last. The mode grid and the LibInfo written by hand encode the
requests themselves, from the operation table and the member order below,
so a mistake in the interface file shows up as a mismatch here.
"""

import os
import struct
import subprocess
import sys
import unittest

import Ice

REAL_SERVANT = bool(os.environ.get("TS_PEER_REAL_SERVANT"))

Ice.loadSlice(os.environ["TS_SLICE_FILE"])
import QVCLIAGENT  # noqa: E402  (made by loadSlice)

S, I, L, P = "string", "int", "LibInfo", "proxy"
IDEMPOTENT, NORMAL = Ice.OperationMode.Idempotent, Ice.OperationMode.Normal
MODES = (Ice.OperationMode.Normal, Ice.OperationMode.Nonmutating, Ice.OperationMode.Idempotent)

# Every operation in declaration order: name, mode, in-parameter types.
OPERATIONS = [
    ("GetAllLibInfo", IDEMPOTENT, [S]),
    ("GetLibInfo", IDEMPOTENT, [S, S, I, I]),
    ("GetGroupInfo", IDEMPOTENT, [S, S]),
    ("GetGroupLibInfo", IDEMPOTENT, [S, S]),
    ("SetGroupID", IDEMPOTENT, [S, S]),
    ("GetSpecLibInfo", IDEMPOTENT, [S, S]),
    ("GetSpecGroupLibInfo", IDEMPOTENT, [S, S]),
    ("AddLibInfo", IDEMPOTENT, [S, I, I, I, S, S, S]),
    ("AddSentLibInfo", IDEMPOTENT, [S, I, I, S]),
    ("AddTermLibInfo", IDEMPOTENT, [S, I, I, S]),
    ("BatchAddSent", NORMAL, [S, I, S]),
    ("AddSent", NORMAL, [S, I, S, S]),
    ("RemoveSent", NORMAL, [S, I, I, S]),
    ("UpdateSent", NORMAL, [S, I, I, S, S, S]),
    ("BatchAddTerm", NORMAL, [S, I, S]),
    ("AddTerm", NORMAL, [S, I, S, S]),
    ("RemoveTerm", NORMAL, [S, I, I, S]),
    ("UpdateTerm", NORMAL, [S, I, I, S, S, S]),
    ("SingleMatch", NORMAL, [S, S, S, I, I, I, I, S]),
    ("GeneralMatch", NORMAL, [S, S, S, I, I, I, I, S]),
    ("SpecialMatch", NORMAL, [S, S, I, I, I, I, S]),
    ("Login", NORMAL, [S, S]),
    ("CheckLibStatus", NORMAL, [I, I]),
    ("CheckLocalLibStatus", NORMAL, [I, I]),
    ("IsIndexFinished", NORMAL, [I]),
    ("Sync", NORMAL, [I, I]),
    ("DoSync", NORMAL, [I, I]),
    ("CallSync", NORMAL, []),
    ("RegisteCallBack", NORMAL, [S, P]),
    ("Logout", NORMAL, [S]),
    ("BaiduTrans", NORMAL, [S, S, I, I]),
    ("SetSelectedLibIDs", NORMAL, [S, S]),
    ("DelLibrary", NORMAL, [I]),
    ("ModifyLibrary", NORMAL, [L]),
    ("GetNickNames", NORMAL, [S]),
    ("GetStokenSid", NORMAL, [S]),
    ("GetAccessToken", NORMAL, [S]),
    ("CheckAccessToken", NORMAL, [S, S]),
    ("LoginByQvtoken", NORMAL, [S]),
    ("SetSharedSync", NORMAL, []),
    ("shutdown", NORMAL, []),
]

# LibInfo's members in wire order: "i" 32-bit, "q" 64-bit, "s" text.
LIBINFO = [
    ("LocalID", "i"), ("LibraryID", "s"), ("LibraryName", "s"), ("SrcLangID", "i"),
    ("TarLangID", "i"), ("Labels", "s"), ("Explain", "s"), ("OwnerType", "i"),
    ("OwnerID", "s"), ("CreatorID", "s"), ("CreateTime", "q"), ("LastModifyUserID", "s"),
    ("LastModifyTime", "q"), ("Shared", "i"), ("SharedTime", "q"), ("SharedHot", "i"),
    ("SharedScore", "i"), ("DeleteTime", "q"), ("RecoverTime", "q"), ("CollectTime", "q"),
    ("LibraryType", "i"), ("LibraryClass", "i"), ("Version", "i"), ("SyncStatus", "i"),
    ("Status", "i"), ("LastUpdateVersion", "i"), ("FailReason", "i"), ("FilePath", "s"),
    ("ManagerUserID", "s"), ("Count", "i"), ("CateName", "s"), ("PrivateMemo", "s"),
    ("IndexTime", "q"), ("GroupLibraryType", "i"),
]


def enc_size(n):
    return bytes([n]) if n < 255 else b"\xff" + struct.pack("<i", n)


def enc_string(text):
    data = text.encode("utf-8")
    return enc_size(len(data)) + data


def enc_value(kind, value):
    if kind == "s":
        return enc_string(value)
    return struct.pack("<" + kind, value)


def sample_libinfo(seed):
    """Distinct values per member, extremes of each type among them."""
    values = {}
    for n, (name, kind) in enumerate(LIBINFO):
        if kind == "s":
            values[name] = "%s-%d-库" % (name, seed) if n % 3 else ("" if n % 2 else "x" * 300)
        elif kind == "i":
            values[name] = [2**31 - 1, -2**31, seed + n][n % 3]
        else:
            values[name] = [2**63 - 1, -2**63, 1700000000000 + seed + n][n % 3]
    return values


def enc_libinfo(values):
    return b"".join(enc_value(kind, values[name]) for name, kind in LIBINFO)


def enc_params(types):
    parts = []
    for kind in types:
        if kind == S:
            parts.append(enc_string("u"))
        elif kind == I:
            parts.append(struct.pack("<i", 1))
        elif kind == L:
            parts.append(enc_libinfo(sample_libinfo(0)))
        else:  # a null proxy: an identity with empty name and category
            parts.append(b"\x00\x00")
    return b"".join(parts)


def encaps(payload):
    return struct.pack("<i", len(payload) + 6) + b"\x01\x01" + payload


def served(declared, mode):
    return mode == declared or (declared == IDEMPOTENT and mode == Ice.OperationMode.Nonmutating)


def ends_server(name):
    return REAL_SERVANT and name == "shutdown"


stub_only = unittest.skipIf(REAL_SERVANT, "answers of the stub servant")


class AgentInterfaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = subprocess.Popen([os.environ["TS_STUB_AGENT_SERVER"], "--Ice.Warn.Dispatch=0"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = cls.server.stdout.readline().decode().strip()
        if not line.startswith("port="):
            cls.server.kill()
            raise RuntimeError("server did not start: %r" % line)
        init = Ice.InitializationData()
        init.properties = Ice.createProperties()
        init.properties.setProperty("Ice.RetryIntervals", "-1")
        cls.ice = Ice.initialize(init)
        cls.base = cls.ice.stringToProxy("qvAgent:tcp -h 127.0.0.1 -p %s -t 5000" % line[5:])
        cls.agent = QVCLIAGENT.QVTessarinPrx.checkedCast(cls.base)

    @classmethod
    def tearDownClass(cls):
        cls.ice.destroy()
        cls.server.stdin.close()
        try:
            cls.server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            cls.server.kill()
            cls.server.wait()

    def test_type_ids(self):
        self.assertIsNotNone(self.agent)
        self.assertTrue(self.base.ice_isA("::QVCLIAGENT::QVTessarin"))
        self.assertTrue(self.base.ice_isA("::Ice::Object"))
        self.assertFalse(self.base.ice_isA("::QVCLIAGENT::CallbackReceiver"))
        self.assertEqual(self.base.ice_id(), "::QVCLIAGENT::QVTessarin")
        self.assertEqual(self.base.ice_ids(), ["::Ice::Object", "::QVCLIAGENT::QVTessarin"])
        self.base.ice_ping()

    def test_mode_grid(self):
        for name, declared, types in OPERATIONS:
            for mode in MODES:
                with self.subTest(operation=name, mode=str(mode)):
                    request = encaps(enc_params(types))
                    if served(declared, mode) and ends_server(name):
                        continue  # test_zz_shutdown_ends_the_server
                    if served(declared, mode):
                        ok, _ = self.base.ice_invoke(name, mode, request)
                        self.assertTrue(ok)
                    else:
                        with self.assertRaises(Ice.UnknownLocalException) as refused:
                            self.base.ice_invoke(name, mode, request)
                        self.assertIn("unexpected operation mode", refused.exception.unknown)

    def test_case_mismatched_names_do_not_exist(self):
        for name in ("getAllLibInfo", "GETALLLIBINFO", "Shutdown", "registeCallBack",
                     "RegisterCallBack", "ice_IsA", "NotifyLibinfoChanged", ""):
            with self.subTest(operation=name):
                with self.assertRaises(Ice.OperationNotExistException):
                    self.base.ice_invoke(name, NORMAL, encaps(b""))

    def test_empty_parameter_blocks(self):
        for name in ("SetSharedSync", "shutdown"):
            if ends_server(name):
                continue
            with self.subTest(operation=name):
                ok, out = self.base.ice_invoke(name, NORMAL, encaps(b""))
                self.assertTrue(ok)
                self.assertEqual(out, encaps(b""))
        ok, out = self.base.ice_invoke("CallSync", NORMAL, encaps(b""))
        self.assertTrue(ok)
        # The real servant is not usable without a stored user: -4010.
        self.assertEqual(out, encaps(struct.pack("<i", -4010 if REAL_SERVANT else 0)))
        self.assertIsNone(self.agent.SetSharedSync())

    @stub_only
    def test_outputs_follow_inputs_then_result(self):
        ok, out = self.base.ice_invoke("CheckLibStatus", NORMAL,
                                       encaps(struct.pack("<ii", 7, 9)))
        self.assertTrue(ok)
        self.assertEqual(out, encaps(struct.pack("<iii", 7, 9, 16)))
        self.assertEqual(self.agent.CheckLocalLibStatus(2, 3), (5.0, 2, 3))
        self.assertEqual(self.agent.IsIndexFinished(1), True)
        self.assertEqual(self.agent.IsIndexFinished(0), False)
        self.assertEqual(self.agent.Login("用户", "密码"), (0, "用户", "nick,密码"))

    @stub_only
    def test_libinfo_round_trip(self):
        # Written by hand in member order, read back through the interface file.
        values = sample_libinfo(7)
        ok, _ = self.base.ice_invoke("ModifyLibrary", NORMAL, encaps(enc_libinfo(values)))
        self.assertTrue(ok)
        result, info = self.agent.AddSentLibInfo("name", 1, 2, "u")
        self.assertEqual(result, 0)
        for name, _ in LIBINFO:
            self.assertEqual(getattr(info, name), values[name], name)
        # And the typed form both ways.
        typed = QVCLIAGENT.LibInfo(**sample_libinfo(11))
        self.assertEqual(self.agent.ModifyLibrary(typed), 0)
        self.assertEqual(self.agent.AddLibInfo("n", 1, 2, 3, "c", "e", "u"), (0, typed))
        # The reply carries the result after the record.
        ok, out = self.base.ice_invoke("AddTermLibInfo", IDEMPOTENT,
                                       encaps(enc_params([S, I, I, S])))
        self.assertTrue(ok)
        self.assertEqual(out, encaps(enc_libinfo(sample_libinfo(11)) + struct.pack("<i", 0)))


    @unittest.skipUnless(REAL_SERVANT, "the stub only counts shutdown")
    def test_zz_shutdown_ends_the_server(self):
        ok, out = self.base.ice_invoke("shutdown", NORMAL, encaps(b""))
        self.assertTrue(ok)
        self.assertEqual(out, encaps(b""))
        self.assertEqual(self.server.wait(timeout=60), 0)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
