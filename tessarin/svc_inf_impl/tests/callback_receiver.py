#!/usr/bin/python3
"""A client of the agent that registers a CallbackReceiver.

    callback_receiver.py <agent port> <user id or "-"> <mode>

It signs in (the user id from the reply, unless one is given), registers
its receiver for that user and prints "registered <result> <user>". Each
NotifyLibinfoChanged prints "notified <ids> <event>"; in the mode "hang" the
handler then never returns (for a minute). It ends when its input closes.
"""

import os
import sys
import time

import Ice

Ice.loadSlice(os.environ["TS_SLICE_FILE"])
import QVCLIAGENT  # noqa: E402  (made by loadSlice)


class Receiver(QVCLIAGENT.CallbackReceiver):
    def __init__(self, mode):
        self.mode = mode

    def NotifyLibinfoChanged(self, changedLibIds, evt, current=None):
        print("notified %s %d" % (changedLibIds, evt), flush=True)
        if self.mode == "hang":
            time.sleep(60)
        return 0


def main():
    port, user, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    init = Ice.InitializationData()
    init.properties = Ice.createProperties()
    init.properties.setProperty("Ice.RetryIntervals", "-1")
    with Ice.initialize(init) as ice:
        agent = QVCLIAGENT.QVTessarinPrx.checkedCast(
            ice.stringToProxy("qvAgent:tcp -h 127.0.0.1 -p %s -t 10000" % port))
        rc, signed_in, _ = agent.Login("name", "pw")
        if user == "-":
            user = signed_in
        adapter = ice.createObjectAdapterWithEndpoints("Receiver", "tcp -h 127.0.0.1")
        proxy = QVCLIAGENT.CallbackReceiverPrx.uncheckedCast(
            adapter.add(Receiver(mode), Ice.stringToIdentity("receiver")))
        adapter.activate()
        print("registered %d %s" % (agent.RegisteCallBack(user, proxy), user), flush=True)
        sys.stdin.read()
        os._exit(0)


if __name__ == "__main__":
    main()
