"""Sums the JUnit reports of CTest and pytest into one closing line: 'N passed, N failed'."""
import sys
import xml.etree.ElementTree as ElementTree


def count(paths):
    passed = failed = skipped = 0
    for path in paths:
        for case in ElementTree.parse(path).iter("testcase"):
            children = {child.tag for child in case}
            if children & {"failure", "error"} or case.get("status") == "fail":
                failed += 1
            elif "skipped" in children or case.get("status") in ("notrun", "disabled"):
                skipped += 1
            else:
                passed += 1
    return passed, failed, skipped


if __name__ == "__main__":
    passed, failed, skipped = count(sys.argv[1:])
    line = "%d passed, %d failed" % (passed, failed)
    if skipped:
        line += ", %d skipped" % skipped
    print(line)
    sys.exit(1 if failed or not passed else 0)
