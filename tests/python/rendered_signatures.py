"""What pybind11's rendered __doc__ says of a bound function's overloads."""
import re


def rendered_overloads(function):
    """(argument names, docstring) of each overload, read from pybind11's rendered __doc__."""
    name = function.__name__
    signature = re.compile(r"^(?:\d+\. )?" + re.escape(name) + r"\((.*)\) -> .+$")
    overloads = []
    for line in function.__doc__.splitlines():
        match = signature.match(line)
        if match:
            names = re.findall(r"(?:^|, )(\w+): ", match.group(1))
            overloads.append([names[1:] if names[:1] == ["self"] else names, []])
        elif overloads and line and line != "Overloaded function.":
            overloads[-1][1].append(line)
    return [(names, "\n".join(doc)) for names, doc in overloads]
