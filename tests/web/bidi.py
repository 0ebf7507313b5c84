#!/usr/bin/python3
"""A small client of Firefox's WebDriver BiDi for the browser tests.

bidi.py URL eval EXPRESSION   the expression's value (awaited) in the first
                              tab, as JSON; URL is the ws:// address Firefox
                              prints ("WebDriver BiDi listening on ...")
Exits with status 1 when the browser does not answer.
"""
import json
import sys

import websocket


class Session:
    def __init__(self, url):
        self.connection = websocket.create_connection(url.rstrip("/") + "/session", timeout=20,
                                                      suppress_origin=True)
        self.number = 0
        self.call("session.new", {"capabilities": {}})

    def call(self, method, params):
        self.number += 1
        self.connection.send(json.dumps({"id": self.number, "method": method, "params": params}))
        while True:
            message = json.loads(self.connection.recv())
            if message.get("id") == self.number:
                break
        if message.get("type") == "error" or "error" in message:
            raise RuntimeError(message.get("message") or message.get("error"))
        return message.get("result", {})

    def close(self):
        try:
            self.call("session.end", {})
        finally:
            self.connection.close()


def evaluate(url, expression):
    session = Session(url)
    try:
        context = session.call("browsingContext.getTree", {})["contexts"][0]["context"]
        # The value comes back as JSON text, whatever its type.
        result = session.call("script.evaluate", {
            "expression": f"Promise.resolve({expression}).then((value) => JSON.stringify(value))",
            "target": {"context": context}, "awaitPromise": True, "resultOwnership": "none"})
    finally:
        session.close()
    if result.get("type") == "exception":
        raise RuntimeError(result.get("exceptionDetails", {}).get("text", "exception"))
    value = result.get("result", {}).get("value")
    return json.dumps(None) if value is None else value


def main():
    url, command = sys.argv[1], sys.argv[2]
    try:
        if command != "eval":
            raise RuntimeError("unknown command " + command)
        print(evaluate(url, sys.argv[3]))
    except Exception as error:  # the browser is gone or busy: the test says so
        print(error, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
