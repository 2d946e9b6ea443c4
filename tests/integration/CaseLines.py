# What the test scripts beside this file share: the one line per case that they report and the C++
# side compares with its table of expected values (tests/harness/CaseLines.h), a JSON object of the
# case's name and the observed fields; and the table of their scenarios, which the test names by the
# function's name. A text is reported as it is; any other value as Python shows it (repr), so that 1,
# '1' and b'1' stay apart.
import json


def report(case, **fields):
    line = {'case': case}
    for name, value in fields.items():
        line[name] = value if isinstance(value, str) else repr(value)
    print(json.dumps(line), flush=True)


SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function
