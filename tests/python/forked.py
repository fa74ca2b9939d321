"""Runs a call in a forked child, so that a crash or a hang is an outcome instead of the end of the
run. Used by scripts that the tests start in a fresh interpreter."""
import json
import os
import signal

HANG_SECONDS = 20


def _outcome_of(call):
    try:
        result = call()
    except BaseException as error:  # noqa: B902 - the outcome is reported, whatever it is
        return {"raised": type(error).__name__, "message": str(error)}
    return {"returned": repr(result)}


def run_forked(call):
    """The outcome of call() in a forked child: what it raised or returned, or how it died."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        signal.alarm(HANG_SECONDS)
        with os.fdopen(write_end, "w") as out:
            out.write(json.dumps(_outcome_of(call)))
        os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end) as report:
        text = report.read()
    _, status = os.waitpid(pid, 0)
    if os.WIFSIGNALED(status):
        return {"died": signal.Signals(os.WTERMSIG(status)).name}
    return json.loads(text) if text else {"died": "exit status %d" % os.WEXITSTATUS(status)}
