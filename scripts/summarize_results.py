"""Sums the JUnit reports of CTest and pytest into one closing line: 'N passed, N failed', then
', N skipped' and ', N deselected' when there are any. The Python suite reports the tests that it
deselected, for a missing build or an option, as the property 'deselected' of its test suite."""
import sys
import xml.etree.ElementTree as ElementTree


def count(paths):
    passed = failed = skipped = deselected = 0
    for path in paths:
        root = ElementTree.parse(path).getroot()
        for case in root.iter("testcase"):
            children = {child.tag for child in case}
            if children & {"failure", "error"} or case.get("status") == "fail":
                failed += 1
            elif "skipped" in children or case.get("status") in ("notrun", "disabled"):
                skipped += 1
            else:
                passed += 1
        for prop in root.iter("property"):
            if prop.get("name") == "deselected":
                deselected += int(prop.get("value"))
    return passed, failed, skipped, deselected


if __name__ == "__main__":
    passed, failed, skipped, deselected = count(sys.argv[1:])
    line = "%d passed, %d failed" % (passed, failed)
    if skipped:
        line += ", %d skipped" % skipped
    if deselected:
        line += ", %d deselected" % deselected
    print(line)
    sys.exit(1 if failed or not passed else 0)
