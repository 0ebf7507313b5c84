#!/usr/bin/python3
"""A small client of Chromium's DevTools protocol for the browser tests.

devtools.py PORT pages               the number of open pages (tabs)
devtools.py PORT tabs                each page's visibility, by page id
devtools.py PORT eval EXPRESSION     the expression's value in the first
                                     page, as JSON
devtools.py PORT gesture EXPRESSION  the same, run as a user gesture
devtools.py PORT reload-with SCRIPT  reloads the first page with SCRIPT run
                                     before the page's own scripts
devtools.py PORT keys JSON           sends the first page the key events of
                                     the JSON list, each the parameters of
                                     Input.dispatchKeyEvent, in order
Exits with status 1 when the browser does not answer.
"""
import json
import sys
import urllib.request

import websocket


def pages(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as answer:
        return [t for t in json.load(answer) if t.get("type") == "page"]


def evaluate(port, expression, gesture, page=None):
    found = pages(port)
    if not found:
        raise RuntimeError("no page")
    page = page or found[0]
    connection = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=10, suppress_origin=True)
    try:
        connection.send(json.dumps({"id": 1, "method": "Runtime.evaluate", "params": {
            "expression": expression, "returnByValue": True, "awaitPromise": True, "userGesture": gesture,
            "includeCommandLineAPI": True}}))
        while True:
            message = json.loads(connection.recv())
            if message.get("id") == 1:
                break
    finally:
        connection.close()
    result = message.get("result", {})
    if "exceptionDetails" in result:
        raise RuntimeError(result["exceptionDetails"].get("text", "exception"))
    return result.get("result", {}).get("value")


def reload_with(port, script):
    page = pages(port)[0]
    # A reload may take long on a busy machine: the bound is generous.
    connection = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
    try:
        calls = [("Page.enable", {}), ("Page.addScriptToEvaluateOnNewDocument", {"source": script}),
                 ("Page.reload", {})]
        for number, (method, params) in enumerate(calls, 1):
            connection.send(json.dumps({"id": number, "method": method, "params": params}))
        # The script runs only while this session lasts: until the page has loaded.
        while json.loads(connection.recv()).get("method") != "Page.loadEventFired":
            pass
    finally:
        connection.close()


def send_keys(port, events):
    page = pages(port)[0]
    connection = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=10, suppress_origin=True)
    try:
        # Each is answered once the page has handled it.
        for number, params in enumerate(events, 1):
            connection.send(json.dumps({"id": number, "method": "Input.dispatchKeyEvent", "params": params}))
            while True:
                message = json.loads(connection.recv())
                if message.get("id") == number:
                    break
            if "error" in message:
                raise RuntimeError(message["error"].get("message", "error"))
    finally:
        connection.close()


def main():
    port, command = int(sys.argv[1]), sys.argv[2]
    try:
        if command == "pages":
            print(len(pages(port)))
        elif command == "reload-with":
            reload_with(port, sys.argv[3])
            print("true")
        elif command == "keys":
            send_keys(port, json.loads(sys.argv[3]))
            print("true")
        elif command == "tabs":
            tabs = sorted((p["id"], evaluate(port, "document.visibilityState", False, p)) for p in pages(port))
            print(json.dumps(tabs, separators=(",", ":")))
        else:
            print(json.dumps(evaluate(port, sys.argv[3], command == "gesture"), separators=(",", ":")))
    except Exception as error:  # the browser is gone or busy: the test says so
        print(error, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
