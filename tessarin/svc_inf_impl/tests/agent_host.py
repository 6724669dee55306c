"""Debian's Python Ice as a client of the real servant.

AgentHost starts the program named by $TS_AGENT_HOST (the servant with the
fake platform in one process, support/agent_host.cc), talks to the servant
over Ice with the interface loaded from $TS_SLICE_FILE, scripts the fake
platform and reads what it recorded through the host's command lines, and
reads the user's databases with Python's sqlite3.
"""

import json
import os
import sqlite3
import subprocess
import tempfile
import time
import unittest

import Ice

Ice.loadSlice(os.environ["TS_SLICE_FILE"])
import QVCLIAGENT  # noqa: E402  (made by loadSlice)

ENVELOPE_TAIL = ('"page_info":{"page_total":1,"has_next_page":false,"has_pre_page":false},'
                 '"result":true,"errno":0,"msg":"success"}')

# Codes of the agent that the tests name.
NOT_USABLE = -4010
USER_NOT_SIGNED_IN = -685
PERMISSION = -212
JSON_PARSE = -681
LIB_NOT_LOADED = -109
LIB_NOT_IN_MEMORY = -110
NAME_EXISTS = -102
LIB_MODIFY_FAILED = -106
LIB_DEL_FAILED = -108
EMPTY_TEXT = -202
SAME_TEXT = -203
NOTHING_ADDED = -205
NO_ENTRY = -211
SERVER_MODIFY_REFUSED = -217
SERVER_DEL_REFUSED = -218


def login_reply(user, token="tok-1", nickname="Nick"):
    return {"result": True, "errno": 0, "msg": "ok",
            "data": {"zelkid": user, "nickname": nickname, "token": token}}


def envelope(objects):
    """The reply envelope around already encoded "data" elements."""
    return '{"data":[' + ",".join(objects) + "]," + ENVELOPE_TAIL


def text(value):
    """A JSON string as the agent writes it (compact, UTF-8 kept)."""
    return json.dumps(value, ensure_ascii=False)


class AgentHost:
    def __init__(self):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([os.environ["TS_AGENT_HOST"], "--Ice.Warn.Dispatch=0"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.log)
        first = self.proc.stdout.readline().decode()
        if not first.startswith("{"):
            self.proc.kill()
            raise RuntimeError("agent host did not start: %r" % first)
        info = json.loads(first)
        self.work = info["work"]
        init = Ice.InitializationData()
        init.properties = Ice.createProperties()
        init.properties.setProperty("Ice.RetryIntervals", "-1")
        init.properties.setProperty("Ice.Warn.Connections", "0")
        self.ice = Ice.initialize(init)
        self.agent = QVCLIAGENT.QVTessarinPrx.checkedCast(self.ice.stringToProxy(
            "qvAgent:tcp -h 127.0.0.1 -p %d -t 60000" % info["port"]))
        self.user = None

    def close(self):
        self.ice.destroy()
        self.proc.stdin.close()
        self.proc.stdout.close()
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.final_log = self.log_text()
        self.log.close()
        return self.proc.returncode

    # --- the host's commands ---------------------------------------------

    def command(self, **cmd):
        self.proc.stdin.write((json.dumps(cmd) + "\n").encode())
        self.proc.stdin.flush()
        reply = json.loads(self.proc.stdout.readline().decode())
        if isinstance(reply, dict) and "error" in reply:
            raise RuntimeError("host: %s" % reply["error"])
        return reply

    def route(self, mod, act, reply, once=False, status=200):
        """The fake answers mod/act with the JSON value `reply`."""
        self.command(cmd="route", mod=mod, act=act, json=reply, once=once, status=status)

    def requests(self, mod, act):
        return [r["fields"] for r in self.command(cmd="requests", mod=mod, act=act)["requests"]]

    def wait_for_request(self, mod, act, where, seconds=30):
        """The first recorded request of mod/act whose fields pass `where`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for fields in self.requests(mod, act):
                if where(fields):
                    return fields
            time.sleep(0.1)
        return None

    def terms(self, text_, libs):
        """{term: [extra information strings]} that the flushed dictionary
        finds in `text_` for the libraries `libs`."""
        hits = self.command(cmd="terms", text=text_, libs=str(libs))["hits"]
        return {hit["term"]: hit["ext"] for hit in hits}

    def sents(self, query, libs, min_rate=30):
        """{entry local id: library local id} of the flushed sentence index."""
        reply = self.command(cmd="sents", query=query, libs=str(libs), min=min_rate)
        return {int(item["sent_id"]): int(item["lib_id"]) for item in reply["result"]}

    def restart(self):
        """The agent ends and starts again on the same work directory: the
        stored user is checked with the user centre and signed in again."""
        self.route("UserCenter", "get_user_baseinfo",
                   {"result": True, "errno": 0, "msg": "ok", "data": [{"nickname": "Nick"}]})
        self.command(cmd="restart")

    def term_folder(self):
        """The signed-in user's term dictionary folder."""
        return os.path.join(self.work, self.files["key"], "term_indexes")

    def log_text(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    # --- the agent's side -------------------------------------------------

    def sign_in(self, user="u1", token="tok-1"):
        self.route("UserCenter", "login", login_reply(user, token))
        rc, signed_in, _ = self.agent.Login("name", "pw")
        if rc != 0:
            raise RuntimeError("Login gave %d" % rc)
        self.user = signed_in
        self.files = self.command(cmd="user")
        return signed_in

    def sign_in_again(self):
        """Logout and Login: the environment restarts and reloads the
        libraries from the database."""
        self.agent.Logout(self.user)
        self.sign_in(self.user)

    def term_library(self, name, src=2, tgt=1):
        rc, info = self.agent.AddTermLibInfo(name, src, tgt, self.user)
        if rc != 0:
            raise RuntimeError("AddTermLibInfo gave %d" % rc)
        return info.LocalID

    def sent_library(self, name, src=2, tgt=1):
        rc, info = self.agent.AddSentLibInfo(name, src, tgt, self.user)
        if rc != 0:
            raise RuntimeError("AddSentLibInfo gave %d" % rc)
        return info.LocalID

    def rows(self, db, sql, params=()):
        """Rows of the user's database `db` ("library_db", "term_db",
        "sent_db") as dicts."""
        connection = sqlite3.connect(self.files[db], timeout=30)
        try:
            connection.row_factory = sqlite3.Row
            return [dict(row) for row in connection.execute(sql, params)]
        finally:
            connection.close()

    def execute(self, db, sql, params=()):
        connection = sqlite3.connect(self.files[db], timeout=30)
        try:
            with connection:
                connection.execute(sql, params)
        finally:
            connection.close()

    def entry(self, db, local_id):
        found = self.rows(db, "select * from SyncData where LocalID = ?", (local_id,))
        return found[0] if found else None


class AgentTestCase(unittest.TestCase):
    """One agent per test class, signed in as u1; it must end cleanly."""

    @classmethod
    def setUpClass(cls):
        cls.host = AgentHost()
        cls.user = cls.host.sign_in("u1")
        cls.agent = cls.host.agent

    @classmethod
    def tearDownClass(cls):
        assert_clean_exit(cls.host)


def assert_clean_exit(host):
    rc = host.close()
    if rc != 0:
        # A sanitizer's report, when there is one, is what tells why.
        log = host.final_log
        start = max(log.find("WARNING: ThreadSanitizer"), log.find("ERROR: AddressSanitizer"))
        raise AssertionError("agent host ended with %d:\n%s" % (
            rc, log[start:start + 20000] if start >= 0 else log[-5000:]))
